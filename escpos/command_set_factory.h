// Creates the command set of a printer model. The engine calls it whenever
// its model changes and owns what it gets back.
#pragma once

#include <memory>

#include "escpos/command_set.h"
#include "escpos/pos_types.h"
#include "escpos/printer_engine.h"

namespace pos::escpos {

// A new command set for AModelo, owned by the caller, reading AEngine's
// state (AEngine must outlive it).
//  - ppTexto, and any value outside the model list, give the plain-text
//    base class with both column ratios 1.0 (no condensed or wide fonts);
//  - ppExterno gives nullptr: that command set is supplied from outside
//    and is never created (nor owned) by the engine.
std::unique_ptr<TPosPrinterClass> CriarComandosModelo(TPosPrinterModelo AModelo,
                                                      TPosPrinterEngine& AEngine);

}  // namespace pos::escpos
