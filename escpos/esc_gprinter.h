// GPrinter printers: Epson's command set with its own buzzer.
#pragma once

#include "escpos/esc_pos_epson.h"

namespace pos::escpos {

class TEscGPrinter : public TEscPosEpson {
 public:
  explicit TEscGPrinter(TPosPrinterEngine* AOwner);
};

}  // namespace pos::escpos
