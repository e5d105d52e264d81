// Diebold command set: Epson's, with its own expanded-off and italic
// sequences, barcodes without Code 128 code-set prefixes, QR codes through
// ESC ( k and numbered logos (GS 0 9 n).
#pragma once

#include "escpos/esc_pos_epson.h"

namespace pos::escpos {

class TEscDiebold : public TEscPosEpson {
 public:
  explicit TEscDiebold(TPosPrinterEngine* AOwner);

  AnsiString ComandoCodBarras(const std::string& ATag, const AnsiString& ACodigo) override;
  // Alignment, module, level, data (2-byte length; data above 65532 bytes
  // raises EPosPrinterException) and print, each as ESC ( k.
  AnsiString ComandoQrCode(const AnsiString& ACodigo) override;
  // The manufacturer only: the printer answers no information request.
  std::string LerInfo() override;
  // Logo n 0..9, the two key codes read as a decimal number.
  AnsiString ComandoLogo() override;
};

}  // namespace pos::escpos
