// The picture of the paper: a job's bytes drawn as the printer would print
// them, one bit per dot, from the virtual printer's decoder events.
//
// The paper is the printable width (Colunas x 12 dots: 576 for 48 columns)
// with a blank margin of kMargemPapel dots on each side, where the drawer
// and the beep leave their marks. Font A cells are 12 x 24 dots, font B and
// condensed cells 9 x 17 (Terminus glyphs built into the program); double
// width and height scale the glyphs. Barcodes and QR codes are drawn with
// the module sizes the job set, images with their bits, stored logos as a
// framed box naming the key, cuts as a dashed line, unknown sequences as a
// hatched mark.
//
// Any job gives a picture: sequences cut off by the end of the job are
// hatched marks, and a picture longer than kAlturaMaximaPapel dots stops
// there (Cortada is set), so time and memory stay bounded by the job's size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/virtual_printer.h"

namespace pos::tools {

constexpr int kMargemPapel = 32;
constexpr int kAlturaMaximaPapel = 1 << 15;

struct TFiguraPapel {
  int Largura = 0;
  int Altura = 0;
  // Rows from the top, each ceil(Largura / 8) bytes, the most significant
  // bit leftmost; a set bit is a printed dot.
  std::vector<uint8_t> Bits;
  bool Cortada = false;

  int BytesLinha() const { return (Largura + 7) / 8; }
  bool Ponto(int x, int y) const {
    if (x < 0 || y < 0 || x >= Largura || y >= Altura) return false;
    return (Bits[static_cast<size_t>(y) * BytesLinha() + x / 8] >> (7 - x % 8)) & 1;
  }
};

TFiguraPapel DesenharJob(const AnsiString& AJob, const TPreviewOptions& AOptions);

// Writes the picture as a 1-bit grey PNG; throws std::runtime_error naming
// the file when it cannot be written.
void GravarPng(const TFiguraPapel& AFigura, const std::string& AArquivo);

}  // namespace pos::tools
