/*
 * Captures what an engine sends by swapping its OnEnviarStringDevice for a collector, then runs
 * one print on the NULL port. The previous handler is restored whether the print succeeds or
 * throws.
 */
#include "posprinter/pos_printer_encode.h"

#include <utility>

namespace pos::posprinter {

AnsiString CodificarParaBytes(TPosPrinter& AEngine, const std::string& ATexto) {
  AnsiString bytes;
  // std::exchange installs the collector and keeps the old handler, which both exit paths put back
  // before leaving.
  escpos::TGravarLog anterior =
      std::exchange(AEngine.OnEnviarStringDevice, [&bytes](const std::string& s, bool& Tratado) {
        bytes += s;
        Tratado = true;
      });
  try {
    AEngine.SetPorta("NULL");
    AEngine.Ativar();
    AEngine.Imprimir(ATexto, false, true, true, 1);
    AEngine.Desativar();
  } catch (...) {
    AEngine.OnEnviarStringDevice = std::move(anterior);
    try {
      AEngine.Desativar();
    } catch (...) {
      // the translation error is the one to report
    }
    throw;
  }
  AEngine.OnEnviarStringDevice = std::move(anterior);
  return bytes;
}

}  // namespace pos::posprinter
