// Epson dot-matrix printers in ESC/P 2: a sequence table of their own and
// the plain-text behaviour everywhere else. They have no barcodes, QR codes,
// justification, cutter, buzzer or drawer commands, so those tags print
// their content as text or nothing.
#pragma once

#include "escpos/command_set.h"

namespace pos::escpos {

class TEscEpsonP2 : public TPosPrinterClass {
 public:
  explicit TEscEpsonP2(TPosPrinterEngine* AOwner);
};

}  // namespace pos::escpos
