/*
 * Epson's command set, with the buzzer replaced by ESC B 1 3.
 */
#include "escpos/esc_gprinter.h"

namespace pos::escpos {

TEscGPrinter::TEscGPrinter(TPosPrinterEngine* AOwner) : TEscPosEpson(AOwner) {
  FModeloStr = "EscGPrinter";
  Cmd().Beep = AnsiString("\x1B\x42\x01\x03", 4);
}

}  // namespace pos::escpos
