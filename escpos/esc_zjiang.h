// Zjiang printers: Epson's command set with a full cut that is the partial
// one, its own buzzer, no page mode, QR codes through ESC Z, and only the
// single-key logo.
#pragma once

#include "escpos/esc_pos_epson.h"

namespace pos::escpos {

class TEscZJiang : public TEscPosEpson {
 public:
  explicit TEscZJiang(TPosPrinterEngine* AOwner);

  // ESC Z 0 level module, 2-byte length; data above 65535 bytes raises
  // EPosPrinterException.
  AnsiString ComandoQrCode(const AnsiString& ACodigo) override;
  // Only KeyCode1 = 1, KeyCode2 = 0; two-key logos therefore always fail.
  void VerificarKeyCodes() override;
};

}  // namespace pos::escpos
