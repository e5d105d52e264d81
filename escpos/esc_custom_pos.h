// Custom printers: Epson's command set without page mode, buzzer,
// condensed or separate italic commands; italic goes into the ESC ! byte,
// QR codes use GS ( k with Custom's function numbers, images go out as
// ESC * column slices, and only the single-key logo exists (storing or
// erasing a logo is refused).
#pragma once

#include "escpos/esc_pos_epson.h"

namespace pos::escpos {

class TEscCustomPos : public TEscPosEpson {
 public:
  explicit TEscCustomPos(TPosPrinterEngine* AOwner);

  // Data above 65532 bytes raises EPosPrinterException.
  AnsiString ComandoQrCode(const AnsiString& ACodigo) override;
  AnsiString ComandoFonte(TPosTipoFonte TipoFonte, bool Ligar) override;
  // No page mode on this printer: empty.
  AnsiString ComandoConfiguraModoPagina() override;
  // Firmware, model (by its identification bytes) and cutter, through GS I.
  // Exchange errors propagate.
  std::string LerInfo() override;
  AnsiString ComandoImprimirImagemRasterStr(const AnsiString& RasterStr, int AWidth,
                                            int AHeight) override;
  // Both raise EPosPrinterException: not supported on this model.
  AnsiString ComandoGravarLogoRasterStr(const AnsiString& RasterStr, int AWidth,
                                        int AHeight) override;
  AnsiString ComandoApagarLogo() override;
  // Only KeyCode1 = 1, KeyCode2 = 0; as the two-key logo operations call
  // it, they always fail here.
  void VerificarKeyCodes() override;
};

}  // namespace pos::escpos
