// Datecs printers: Epson's command set with a plain BEL buzzer, QR codes
// through GS Q 6, information through ESC Z and ESC N, and only the
// single-key logo.
#pragma once

#include "escpos/esc_pos_epson.h"

namespace pos::escpos {

class TEscDatecs : public TEscPosEpson {
 public:
  explicit TEscDatecs(TPosPrinterEngine* AOwner);

  // Data above 65535 bytes raises EPosPrinterException.
  AnsiString ComandoQrCode(const AnsiString& ACodigo) override;
  // Model and firmware from ESC Z, serial number from ESC N (ignored when
  // that request fails). Other exchange errors propagate.
  std::string LerInfo() override;
  // Only KeyCode1 = 1, KeyCode2 = 0; two-key logos therefore always fail.
  void VerificarKeyCodes() override;
};

}  // namespace pos::escpos
