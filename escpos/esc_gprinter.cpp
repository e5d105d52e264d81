#include "escpos/esc_gprinter.h"

TEscGPrinter::TEscGPrinter(TPosPrinterEngine* AOwner) : TEscPosEpson(AOwner) {
  FModeloStr = "EscGPrinter";
  Cmd().Beep = AnsiString("\x1B\x42\x01\x03", 4);
}
