// Star printers in ESC/POS emulation: Epson's command set with Star's
// buzzer, code-table prefix (FS .), drawer pulse (DLE DC4), real-time
// status (GS r) and information (GS I), and images as ESC * columns.
#pragma once

#include "escpos/esc_pos_epson.h"

namespace pos::escpos {

class TEscPosStar : public TEscPosEpson {
 public:
  explicit TEscPosStar(TPosPrinterEngine* AOwner);

  // Same bytes as Epson's.
  AnsiString ComandoQrCode(const AnsiString& ACodigo) override;
  // FS . (leave the multi-byte mode) then Epson's ESC t.
  AnsiString ComandoPaginaCodigo(TPosPaginaCodigo APagCodigo) override;
  // DLE DC4 1 s t; t counts the off-time in 31-unit steps.
  AnsiString ComandoGaveta(int NumGaveta = 1) override;
  // Activates the engine, then GS r 1 (paper) and GS r 2 (drawer). An empty
  // or failed answer adds stErroLeitura and ends the reading.
  void LerStatus(TPosPrinterStatus& AStatus) override;
  // GS I A, B, C, D (each up to NUL) and GS I 2. An empty firmware answer
  // ends the reading with empty text. Exchange errors propagate.
  std::string LerInfo() override;
  // ESC * column slices without line feeds.
  AnsiString ComandoImprimirImagemRasterStr(const AnsiString& RasterStr, int AWidth,
                                            int AHeight) override;
};

}  // namespace pos::escpos
