/*
 * Builds the command set for a printer model: each listed escape-language model gets its own class
 * bound to the engine's address. ppExterno gets nothing. ppTexto, and any unmatched value, fall
 * through to a plain-text base class.
 */
#include "escpos/command_set_factory.h"

#include "escpos/esc_bematech.h"
#include "escpos/esc_custom_pos.h"
#include "escpos/esc_daruma.h"
#include "escpos/esc_datecs.h"
#include "escpos/esc_diebold.h"
#include "escpos/esc_epson_p2.h"
#include "escpos/esc_gprinter.h"
#include "escpos/esc_pos_epson.h"
#include "escpos/esc_pos_star.h"
#include "escpos/esc_sunmi.h"
#include "escpos/esc_vox.h"
#include "escpos/esc_zjiang.h"

namespace pos::escpos {

std::unique_ptr<TPosPrinterClass> CriarComandosModelo(TPosPrinterModelo AModelo,
                                                      TPosPrinterEngine& AEngine) {
  // Every constructor takes the engine by pointer, so the reference is turned into an address once
  // here. The engine must outlive what is returned.
  TPosPrinterEngine* e = &AEngine;
  switch (AModelo) {
    case ppEscPosEpson: return std::make_unique<TEscPosEpson>(e);
    case ppEscBematech: return std::make_unique<TEscBematech>(e);
    case ppEscDaruma: return std::make_unique<TEscDaruma>(e);
    case ppEscVox: return std::make_unique<TEscVox>(e);
    case ppEscDiebold: return std::make_unique<TEscDiebold>(e);
    case ppEscEpsonP2: return std::make_unique<TEscEpsonP2>(e);
    case ppCustomPos: return std::make_unique<TEscCustomPos>(e);
    case ppEscPosStar: return std::make_unique<TEscPosStar>(e);
    case ppEscZJiang: return std::make_unique<TEscZJiang>(e);
    case ppEscGPrinter: return std::make_unique<TEscGPrinter>(e);
    case ppEscDatecs: return std::make_unique<TEscDatecs>(e);
    case ppEscSunmi: return std::make_unique<TEscSunmi>(e);
    case ppExterno: return nullptr;
    // Leaving the switch makes plain text share the fallback below with any value the cases do not
    // match.
    case ppTexto: break;
  }
  // Plain text: one column width for every font.
  auto texto = std::make_unique<TPosPrinterClass>(e);
  // Replaces the record defaults of 0.75 and 2.0 that the tests expect, so neither ratio changes
  // the column count.
  texto->RazaoColunaFonte().Condensada = 1.0;
  texto->RazaoColunaFonte().Expandida = 1.0;
  return texto;
}

}  // namespace pos::escpos
