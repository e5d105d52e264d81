// Helpers shared by the raster conversions and the image file readers.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "escpos/raster_image.h"

namespace pos::escpos {

namespace raster_interno {

std::string Formata(const char* AFormat, long long AValue);
std::string Formata2(const char* AFormat, long long A, long long B);

// EPosImage for a width or height outside 1..kMaxImageDimension ("Largura
// do Bitmap [w] inválida", "Altura do Bitmap [h] inválida") or a pixel
// count above kMaxImagePixels.
void VerificaDimensoes(int64_t AWidth, int64_t AHeight);

// The rest of the stream from its current position; EPosImage when it is
// larger than kMaxImageFileBytes (found while reading, before more is kept).
AnsiString LerResto(std::istream& S);

inline uint32_t LE32(const AnsiString& S, size_t APos) {
  return static_cast<uint32_t>(static_cast<unsigned char>(S[APos])) |
         static_cast<uint32_t>(static_cast<unsigned char>(S[APos + 1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(S[APos + 2])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(S[APos + 3])) << 24;
}

inline uint16_t LE16(const AnsiString& S, size_t APos) {
  return static_cast<uint16_t>(static_cast<unsigned char>(S[APos]) |
                               static_cast<unsigned char>(S[APos + 1]) << 8);
}

// (30 R + 59 G + 11 B) / 100.
int Luminosidade(TPosColor AColor);

}  // namespace raster_interno

}  // namespace pos::escpos
