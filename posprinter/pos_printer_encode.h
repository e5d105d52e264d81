// Ticket text to printer bytes without a printer: what a fresh engine would
// send for Imprimir(text, false, true, true, 1), initialisation included.
#pragma once

#include <string>

#include "posprinter/pos_printer.h"

namespace pos::posprinter {

// Runs AEngine on the "NULL" port with its transmissions captured, and
// returns the bytes it would have sent. AEngine must be inactive; it is left
// inactive, its port set to "NULL" and its OnEnviarStringDevice as it was.
// Errors of the translation (EPosPrinterException, EPosImage) pass.
AnsiString CodificarParaBytes(TPosPrinter& AEngine, const std::string& ATexto);

}  // namespace pos::posprinter
