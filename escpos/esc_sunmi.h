// Sunmi printers: Epson's command set without condensed commands (font B
// stands in for them), with its own buzzer and reset, font B in the ESC !
// byte, the FS . code-table prefix, QR codes without a model step, images
// as ESC * columns and no stored logos.
#pragma once

#include "escpos/esc_pos_epson.h"

namespace pos::escpos {

class TEscSunmi : public TEscPosEpson {
 public:
  explicit TEscSunmi(TPosPrinterEngine* AOwner);

  // Data above 65532 bytes raises EPosPrinterException.
  AnsiString ComandoQrCode(const AnsiString& ACodigo) override;
  AnsiString ComandoFonte(TPosTipoFonte TipoFonte, bool Ligar) override;
  AnsiString ComandoPaginaCodigo(TPosPaginaCodigo APagCodigo) override;
  // GS I A, B, C, D (each up to NUL); the cutter is known from the maker
  // and model names. An empty firmware answer ends the reading with empty
  // text. Exchange errors propagate.
  std::string LerInfo() override;
  // ESC * column slices without line feeds.
  AnsiString ComandoImprimirImagemRasterStr(const AnsiString& RasterStr, int AWidth,
                                            int AHeight) override;
  // No stored logos on this printer: all three empty.
  AnsiString ComandoLogo() override;
  AnsiString ComandoGravarLogoRasterStr(const AnsiString& RasterStr, int AWidth,
                                        int AHeight) override;
  AnsiString ComandoApagarLogo() override;
};

}  // namespace pos::escpos
