// Vox command set: the Bematech sequences, with Vox's own drawer, QR code
// and one-byte status.
#pragma once

#include "escpos/esc_bematech.h"

namespace pos::escpos {

class TEscVox : public TEscBematech {
 public:
  explicit TEscVox(TPosPrinterEngine* AOwner);

  // GS o (size and model), then GS k 11 with the level, "A," and the data
  // ended by a zero byte: the printer needs no length field. Data holding
  // a zero byte raises EPosPrinterException.
  AnsiString ComandoQrCode(const AnsiString& ACodigo) override;
  // ESC v n t for every drawer, t = the longer pulse.
  AnsiString ComandoGaveta(int NumGaveta = 1) override;
  // ENQ: one status byte. An empty or failed answer adds stErroLeitura.
  void LerStatus(TPosPrinterStatus& AStatus) override;
};

}  // namespace pos::escpos
