/*
 * Converts images between three forms used for raster printing. The forms are a one-bit or 24-bit
 * bitmap in memory (TPosBitmap), a raster string of rows packed eight dots per byte with the
 * leftmost dot in the high bit, and ASCII art of "0"/"1" lines. It also cuts a raster or a drawing
 * into column slices. A BMP file is read by loading the rest of the stream under a byte cap, then
 * taking rows from the end so the file's bottom-up order becomes top-down. A one-bit TPosBitmap
 * reaches the raster through its own BMP output, so both share that reader. Size limits are
 * checked before any buffer is built.
 */
#include "escpos/raster_image.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <istream>
#include <ostream>
#include <sstream>

#include "escpos/raster_image_internal.h"
#include "text/numbers.h"

namespace pos::escpos {

namespace raster_interno {

// AFormat must take exactly one long long (%lld). Output longer than the buffer is cut at 255
// characters.
std::string Formata(const char* AFormat, long long AValue) {
  char buf[256];
  std::snprintf(buf, sizeof buf, AFormat, AValue);
  return buf;
}

// Same as Formata, for a format that takes two long long values.
std::string Formata2(const char* AFormat, long long A, long long B) {
  char buf[256];
  std::snprintf(buf, sizeof buf, AFormat, A, B);
  return buf;
}

// Both sides are bounded before the product is formed in 64 bits, so the area test cannot
// overflow.
void VerificaDimensoes(int64_t AWidth, int64_t AHeight) {
  if (AWidth < 1 || AWidth > kMaxImageDimension)
    throw EPosImage(Formata("Largura do Bitmap [%lld] inválida", AWidth));
  if (AHeight < 1 || AHeight > kMaxImageDimension)
    throw EPosImage(Formata("Altura do Bitmap [%lld] inválida", AHeight));
  if (AWidth * AHeight > kMaxImagePixels)
    throw EPosImage(Formata2("Imagem de %lld x %lld pixels excede o limite de 16777216 pixels", AWidth, AHeight));
}

// Weights red, green and blue by 30, 59 and 11 percent, giving 0..255. White gives 255 and pure
// red (255,0,0) gives 7650/100 = 76.
int Luminosidade(TPosColor AColor) {
  uint8_t r, g, b;
  RedGreenBlue(AColor, r, g, b);
  return (30 * r + 59 * g + 11 * b) / 100;
}

// Reads from the current position to the end in 64 KiB chunks. It throws before appending the
// chunk that would push the total past kMaxImageFileBytes, so memory stays near the cap.
AnsiString LerResto(std::istream& S) {
  AnsiString data;
  char buf[65536];
  while (S) {
    S.read(buf, sizeof buf);
    std::streamsize n = S.gcount();
    if (n <= 0) break;
    if (static_cast<int64_t>(data.size()) + n > kMaxImageFileBytes)
      throw EPosImage(Formata("Imagem maior que o limite de %lld bytes", kMaxImageFileBytes));
    data.append(buf, static_cast<size_t>(n));
  }
  return data;
}

}  // namespace raster_interno

namespace {

using namespace raster_interno;

// Appends the low ABytes bytes of AValue, least significant first, as the BMP header fields need.
void PutLE(std::string& S, uint32_t AValue, int ABytes) { S += text::IntToLEStr(AValue, ABytes); }

[[noreturn]] void ErroLeitura() { throw EStreamRead("Erro de leitura do stream: fim dos dados"); }

// Reads exactly ACount bytes or restores APos and raises the read error.
std::string LerExato(std::istream& S, std::streamoff APos, size_t ACount) {
  std::string buf(ACount, '\0');
  S.read(buf.data(), static_cast<std::streamsize>(ACount));
  if (static_cast<size_t>(S.gcount()) != ACount) {
    // A short read sets failbit, and seekg does nothing on a failed stream, so the flags are
    // cleared first.
    S.clear();
    S.seekg(APos);
    ErroLeitura();
  }
  return buf;
}

// Groups of 8 "0"/"1" characters read as a base-2 number; anything but "1"
// clears its bit. A short group is read as the shorter number.
uint8_t BinarioParaByte(const std::string& S, size_t APos, size_t ACount) {
  unsigned v = 0;
  // The group is not padded: "101" at the end of S gives 5, not 160.
  for (size_t i = 0; i < ACount && APos + i < S.size(); ++i) v = (v << 1) | (S[APos + i] == '1' ? 1u : 0u);
  return static_cast<uint8_t>(v);
}

// Eight characters from APos, those past the end of S read as "0".
uint8_t BinarioPreenchido(const std::string& S, size_t APos) {
  unsigned v = 0;
  // Unlike BinarioParaByte, a short group is padded on the right: "101" at the end of S gives
  // 0b10100000 = 160.
  for (size_t i = 0; i < 8; ++i) v = (v << 1) | (APos + i < S.size() && S[APos + i] == '1' ? 1u : 0u);
  return static_cast<uint8_t>(v);
}

// ASCII art is as wide as its first line and every line takes that width
// rounded up to bytes, so a long first line over many short ones would cost
// the square of the text's length: refuse what no raster command can print
// before building anything.
void VerificaDesenho(const std::vector<std::string>& AArte) {
  // An empty drawing passes; callers return an empty result for it.
  if (AArte.empty()) return;
  const int64_t largura = static_cast<int64_t>(AArte.front().size());
  const int64_t altura = static_cast<int64_t>(AArte.size());
  if (largura > kMaxImageDimension)
    throw EPosImage(Formata("Desenho de %lld pontos de largura excede o limite de 65535 pontos", largura));
  if (altura > kMaxImageDimension)
    throw EPosImage(Formata("Desenho de %lld linhas excede o limite de 65535 linhas", altura));
  // The area is counted at the padded width: 9 dots wide and 2 lines high count as 16 x 2 = 32.
  const int64_t larguraCheia = (largura + 7) / 8 * 8;
  if (larguraCheia * altura > kMaxImagePixels)
    throw EPosImage(Formata2("Desenho de %lld x %lld pontos excede o limite de 16777216 pontos", larguraCheia, altura));
}

// Column slices of a bitmap Largura dots wide and Linhas (at least 1) high:
// each slice is BytesPerSlice bytes of 8 dots high (one slice of the whole
// height when 0 or more than the height), column after column, each
// column's bytes top first; rows below the image are blank. Pixel(linha,
// coluna) says whether a dot is black.
template <typename TPixel>
void FatiasDeColunas(size_t Largura, size_t Linhas, uint8_t BytesPerSlice,
                     std::vector<AnsiString>& ColumnSliceLines, TPixel Pixel) {
  size_t porFatia = BytesPerSlice;
  // Example: 20 rows with BytesPerSlice 0 give (20+7)/8 = 3 bytes per column, 24 dots, one slice.
  // With BytesPerSlice 1 they give 8-dot slices and alturaCheia 24, so three slices, the last
  // holding 4 blank rows.
  if (porFatia == 0 || porFatia > Linhas) porFatia = (Linhas + 7) / 8;
  const size_t pontos = porFatia * 8;
  const size_t alturaCheia = ((Linhas + pontos - 1) / pontos) * pontos;
  for (size_t s = 0; s < alturaCheia; s += pontos) {
    AnsiString fatia;
    fatia.reserve(Largura * porFatia);
    for (size_t c = 0; c < Largura; ++c) {
      for (size_t by = 0; by < porFatia; ++by) {
        unsigned v = 0;
        for (size_t r = 0; r < 8; ++r) {
          const size_t linha = s + by * 8 + r;
          // The top row of each 8-dot group lands in bit 7.
          v = (v << 1) | ((linha < Linhas && Pixel(linha, c)) ? 1u : 0u);
        }
        fatia.push_back(static_cast<char>(v));
      }
    }
    ColumnSliceLines.push_back(std::move(fatia));
  }
}

}  // namespace

// ---- TPosBitmap -----------------------------------------------------------------

void TPosBitmap::SetSize(int AWidth, int AHeight, TPosPixelFormat APixelFormat) {
  // Checked before any field changes, so a refused size leaves the bitmap as it was.
  VerificaDimensoes(AWidth, AHeight);
  FPixelFormat = APixelFormat;
  FWidth = AWidth;
  FHeight = AHeight;
  size_t n = static_cast<size_t>(AWidth) * static_cast<size_t>(AHeight);
  FIndexes.clear();
  FColors.clear();
  // A new one-bit bitmap has the palette black then white, with every dot at index 1 (white). A
  // 24-bit one has every dot white.
  if (APixelFormat == pf1bit) {
    FPalette[0] = clPosBlack;
    FPalette[1] = clPosWhite;
    FIndexes.assign(n, 1);
  } else {
    FColors.assign(n, clPosWhite);
  }
}

TPosColor TPosBitmap::Pixel(int X, int Y) const {
  // Reads outside the bitmap give white, and writes outside it are ignored, so callers need no
  // bounds checks.
  if (X < 0 || Y < 0 || X >= FWidth || Y >= FHeight) return clPosWhite;
  size_t i = static_cast<size_t>(Y) * static_cast<size_t>(FWidth) + static_cast<size_t>(X);
  if (FPixelFormat == pf1bit) return FPalette[FIndexes[i] & 1];
  return FColors[i];
}

void TPosBitmap::SetPixel(int X, int Y, TPosColor AColor) {
  if (X < 0 || Y < 0 || X >= FWidth || Y >= FHeight) return;
  size_t i = static_cast<size_t>(Y) * static_cast<size_t>(FWidth) + static_cast<size_t>(X);
  if (FPixelFormat == pf1bit) {
    // The nearer palette entry by luminosity wins; on a tie, index 0 is chosen.
    int l = Luminosidade(AColor);
    int d0 = std::abs(l - Luminosidade(FPalette[0]));
    int d1 = std::abs(l - Luminosidade(FPalette[1]));
    FIndexes[i] = d1 < d0 ? 1 : 0;
  } else {
    // The top byte of the colour is dropped, so only the 24 colour bits are stored.
    FColors[i] = AColor & 0xFFFFFF;
  }
}

void TPosBitmap::SetPalette(TPosColor AColor0, TPosColor AColor1) {
  FPalette[0] = AColor0 & 0xFFFFFF;
  FPalette[1] = AColor1 & 0xFFFFFF;
}

// Gives 0 for a 24-bit bitmap and for any point outside it.
int TPosBitmap::PixelIndex(int X, int Y) const {
  if (FPixelFormat != pf1bit || X < 0 || Y < 0 || X >= FWidth || Y >= FHeight) return 0;
  return FIndexes[static_cast<size_t>(Y) * static_cast<size_t>(FWidth) + static_cast<size_t>(X)];
}

void TPosBitmap::SetPixelIndex(int X, int Y, int AIndex) {
  if (FPixelFormat != pf1bit || X < 0 || Y < 0 || X >= FWidth || Y >= FHeight) return;
  FIndexes[static_cast<size_t>(Y) * static_cast<size_t>(FWidth) + static_cast<size_t>(X)] =
      static_cast<uint8_t>(AIndex & 1);
}

void TPosBitmap::SaveToStream(std::ostream& AStream) const {
  const bool mono = FPixelFormat == pf1bit;
  const uint32_t bpp = mono ? 1 : 24;
  // Each row is padded to a multiple of 4 bytes. Ten dots take (10+31)/32*4 = 4 bytes at one bit
  // per dot, and (240+31)/32*4 = 32 bytes at 24 bits.
  const uint32_t stride = ((static_cast<uint32_t>(FWidth) * bpp + 31) / 32) * 4;
  // Two palette entries of 4 bytes (blue, green, red, zero).
  const uint32_t paleta = mono ? 8 : 0;
  const uint32_t offset = 14 + 40 + paleta;
  const uint32_t tamanho = stride * static_cast<uint32_t>(FHeight);

  std::string out;
  out.reserve(offset + tamanho);
  out += "BM";
  PutLE(out, offset + tamanho, 4);
  PutLE(out, 0, 4);
  PutLE(out, offset, 4);
  PutLE(out, 40, 4);
  PutLE(out, static_cast<uint32_t>(FWidth), 4);
  PutLE(out, static_cast<uint32_t>(FHeight), 4);
  PutLE(out, 1, 2);
  PutLE(out, bpp, 2);
  PutLE(out, 0, 4);  // no compression
  PutLE(out, tamanho, 4);
  PutLE(out, 2835, 4);  // 72 dpi
  PutLE(out, 2835, 4);
  // The colours-used field: both palette entries for one bit, 0 for 24 bits.
  PutLE(out, mono ? 2 : 0, 4);
  PutLE(out, 0, 4);
  if (mono) {
    for (TPosColor c : FPalette) {
      uint8_t r, g, b;
      RedGreenBlue(c, r, g, b);
      out.push_back(static_cast<char>(b));
      out.push_back(static_cast<char>(g));
      out.push_back(static_cast<char>(r));
      out.push_back('\0');
    }
  }
  // Bottom-up rows, each padded to 4 bytes.
  for (int y = FHeight - 1; y >= 0; --y) {
    std::string row(stride, '\0');
    for (int x = 0; x < FWidth; ++x) {
      if (mono) {
        // The leftmost dot of each byte goes into bit 7; padding bits stay 0.
        if (PixelIndex(x, y)) row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
      } else {
        uint8_t r, g, b;
        RedGreenBlue(Pixel(x, y), r, g, b);
        row[x * 3] = static_cast<char>(b);
        row[x * 3 + 1] = static_cast<char>(g);
        row[x * 3 + 2] = static_cast<char>(r);
      }
    }
    out += row;
  }
  AStream.write(out.data(), static_cast<std::streamsize>(out.size()));
}

// ---- Conversions -----------------------------------------------------------------

bool IsBMP(std::istream& S, bool CheckIsMono) {
  // Leaves the stream where it started whether the answer is true or false. A stream with fewer
  // than 2 bytes, or too short for the mono fields, throws EStreamRead instead (LerExato restores
  // the position first).
  const std::streamoff pos = S.tellg();
  const std::string assinatura = LerExato(S, pos, 2);
  bool result = assinatura == "BM";
  if (result && CheckIsMono) {
    // Offsets 26 and 28 hold the planes and bits-per-pixel words; a mono BMP has 1 in both.
    S.seekg(pos + 26);
    const std::string campos = LerExato(S, pos, 4);
    result = LE16(campos, 0) == 1 && LE16(campos, 2) == 1;
  }
  S.clear();
  S.seekg(pos);
  return result;
}

void BMPMonoToRasterStr(std::istream& ABMPStream, bool InvertImg, int& AWidth, int& AHeight,
                        AnsiString& ARasterStr) {
  ARasterStr.clear();
  AWidth = 0;
  AHeight = 0;
  if (!IsBMP(ABMPStream, true)) throw EPosImage("Imagem não é BMP Monocromática");

  // Offsets count from where the bitmap starts in the stream.
  const AnsiString dados = LerResto(ABMPStream);
  // 38 bytes reach the end of the image-size field at offset 34.
  if (dados.size() < 38) ErroLeitura();
  const int64_t inicioPixels = LE32(dados, 10);
  int64_t tamanho = LE32(dados, 34);
  // Width and height are read as signed 32-bit values, so a negative height (a top-down BMP) fails
  // the range checks below.
  const int64_t w = static_cast<int32_t>(LE32(dados, 18));
  const int64_t h = static_cast<int32_t>(LE32(dados, 22));

  AHeight = static_cast<int>(h);
  if (h < 1 || h > kMaxImageDimension) throw EPosImage(Formata("Altura do Bitmap [%lld] inválida", h));
  if (w < 1 || w > kMaxImageDimension) throw EPosImage(Formata("Largura do Bitmap [%lld] inválida", w));
  VerificaDimensoes(w, h);

  // Example: w = 10 gives R = 2, AWidth = 16, padBits = 6 and mascara 0x3F, the low six bits of
  // each row's last byte.
  const int64_t bytesPorLinha = (w + 7) / 8;  // R
  AWidth = static_cast<int>(bytesPorLinha * 8);
  const int padBits = static_cast<int>(bytesPorLinha * 8 - w);
  const unsigned char mascara = static_cast<unsigned char>((1u << padBits) - 1u);

  const int64_t tamanhoStream = static_cast<int64_t>(dados.size());
  if (inicioPixels >= tamanhoStream)
    throw EPosImage(Formata2("Dados do Bitmap inválidos: pixels em %lld, além do fim (%lld bytes)",
                             inicioPixels, tamanhoStream));
  // A size field of 0 means the pixels run from their start to the end of the data.
  if (tamanho == 0) tamanho = tamanhoStream - inicioPixels;

  // Stored bytes per row (S), from the data size and the height; a size
  // that is not a whole number of bits per row is rounded up to S x h.
  const int64_t bits = tamanho * 8;
  const int64_t bitsPorLinha = bits / h;
  const int64_t linhaArmazenada = (bitsPorLinha + 7) / 8;
  if (bits % h != 0) tamanho = linhaArmazenada * h;
  // A stored row must hold at least the R bytes the width needs.
  if (linhaArmazenada < bytesPorLinha)
    throw EPosImage(Formata2("Dados do Bitmap inválidos: linhas de %lld bytes para %lld bytes de largura",
                             linhaArmazenada, bytesPorLinha));

  if (inicioPixels + tamanho > tamanhoStream)
    throw EPosImage(Formata2("Bitmap truncado: %lld bytes de pixels anunciados, %lld presentes", tamanho,
                             tamanhoStream - inicioPixels));

  // Rows from the end of the pixel data towards its start: the file's
  // bottom-up order becomes top-down.
  int64_t ultimo = inicioPixels + tamanho - 1;
  int64_t linhas = 0;
  // Reserves for at most h rows, or fewer when the pixel data holds fewer rows of S bytes.
  ARasterStr.reserve(static_cast<size_t>(std::min<int64_t>(h, (ultimo - inicioPixels) / linhaArmazenada + 1) *
                                         bytesPorLinha));
  while (ultimo >= inicioPixels) {
    // Each step moves back one stored row of S bytes. Only its first R bytes are copied, so row
    // padding in the file is skipped.
    const int64_t inicioLinha = ultimo - (linhaArmazenada - 1);
    if (inicioLinha < 0) throw EPosImage("Dados do Bitmap inválidos: linha antes do início do arquivo");
    for (int64_t i = 0; i < bytesPorLinha; ++i) {
      unsigned char b = static_cast<unsigned char>(dados[static_cast<size_t>(inicioLinha + i)]);
      // The pad bits past the width are set to 1 before any inversion.
      if (i == bytesPorLinha - 1) b |= mascara;
      if (InvertImg) b ^= 0xFF;
      ARasterStr.push_back(static_cast<char>(b));
    }
    ++linhas;
    ultimo = inicioLinha - 1;
  }
  // A size field that is not a whole number of rows gives fewer rows than
  // the header's height; the announced height always matches the raster.
  AHeight = static_cast<int>(linhas);
}

void BitmapToRasterStr(const TPosBitmap& ABmpSrc, bool InvertImg, int& AWidth, int& AHeight,
                       AnsiString& ARasterStr, uint8_t LuminosityThreshold) {
  ARasterStr.clear();
  AWidth = 0;
  AHeight = 0;
  // A one-bit bitmap goes through its own BMP output, so its palette order and row padding are
  // handled exactly as for a file.
  if (ABmpSrc.PixelFormat() == pf1bit) {
    std::stringstream ms;
    ABmpSrc.SaveToStream(ms);
    ms.seekg(0);
    BMPMonoToRasterStr(ms, InvertImg, AWidth, AHeight, ARasterStr);
    return;
  }
  AWidth = ABmpSrc.Width();
  AHeight = ABmpSrc.Height();
  const int bytesPorLinha = (AWidth + 7) / 8;
  ARasterStr.reserve(static_cast<size_t>(bytesPorLinha) * static_cast<size_t>(AHeight));
  for (int y = 0; y < AHeight; ++y) {
    unsigned acumulado = 0;
    int nBits = 0;
    for (int x = 0; x < AWidth; ++x) {
      // A dot gives 1 when its luminosity is strictly above the threshold, so lighter dots are 1
      // unless InvertImg flips them. With threshold 127, white (255) gives 1.
      bool bit = Luminosidade(ABmpSrc.Pixel(x, y)) > LuminosityThreshold;
      if (InvertImg) bit = !bit;
      acumulado = (acumulado << 1) | (bit ? 1u : 0u);
      if (++nBits == 8) {
        ARasterStr.push_back(static_cast<char>(acumulado));
        acumulado = 0;
        nBits = 0;
      }
    }
    // The last partial byte is shifted left, so its unused low bits are 0.
    if (nBits > 0) ARasterStr.push_back(static_cast<char>(acumulado << (8 - nBits)));
  }
}

void RedGreenBlue(TPosColor rgb, uint8_t& Red, uint8_t& Green, uint8_t& Blue) {
  // Red is the low byte and blue bits 16..23, so 0x0000FF is pure red.
  Red = static_cast<uint8_t>(rgb & 0xFF);
  Green = static_cast<uint8_t>((rgb >> 8) & 0xFF);
  Blue = static_cast<uint8_t>((rgb >> 16) & 0xFF);
}

void RasterStrToAscII(const AnsiString& ARasterStr, int AWidth, bool InvertImg,
                      std::vector<std::string>& AscIIArtLines) {
  AscIIArtLines.clear();
  if (AWidth < 1) throw EPosImage("RasterStrToAscII: AWidth é obrigatório");
  const size_t bytesPorLinha = (static_cast<size_t>(AWidth) + 7) / 8;
  // Rows are counted in whole bytes per row, so a partial row at the end of the raster is dropped.
  const size_t linhas = ARasterStr.size() / bytesPorLinha;
  AscIIArtLines.reserve(linhas);
  for (size_t l = 0; l < linhas; ++l) {
    std::string linha;
    linha.reserve(bytesPorLinha * 8);
    for (size_t i = 0; i < bytesPorLinha; ++i) {
      unsigned char b = static_cast<unsigned char>(ARasterStr[l * bytesPorLinha + i]);
      if (InvertImg) b ^= 0xFF;
      // Every line is the full byte width: AWidth 10 gives 16 characters per line.
      for (int bit = 7; bit >= 0; --bit) linha.push_back((b >> bit) & 1 ? '1' : '0');
    }
    AscIIArtLines.push_back(std::move(linha));
  }
}

void AscIIToRasterStr(const std::vector<std::string>& AscIIArtLines, int& AWidth, int& AHeight,
                      AnsiString& ARasterStr) {
  ARasterStr.clear();
  AWidth = 0;
  AHeight = 0;
  VerificaDesenho(AscIIArtLines);
  // An empty drawing leaves AWidth and AHeight at 0 and the raster empty.
  AHeight = static_cast<int>(AscIIArtLines.size());
  if (AscIIArtLines.empty()) return;
  AWidth = static_cast<int>(AscIIArtLines.front().size());
  const size_t larguraCheia = ((static_cast<size_t>(AWidth) + 7) / 8) * 8;
  // When the first line's width is a whole number of bytes, later lines are read unpadded
  // (BinarioParaByte). Otherwise they are padded with "0" (BinarioPreenchido).
  const bool inteira = static_cast<size_t>(AWidth) == larguraCheia;
  ARasterStr.reserve(larguraCheia / 8 * AscIIArtLines.size());
  for (const std::string& linha : AscIIArtLines) {
    // Read in place: a line padded with "0" to the full width gives whole
    // bytes; a first line of whole bytes leaves later lines as they are, so
    // a short one ends in a shorter number.
    for (size_t p = 0; p < larguraCheia; p += 8)
      ARasterStr.push_back(static_cast<char>(inteira ? BinarioParaByte(linha, p, 8) : BinarioPreenchido(linha, p)));
  }
}

void RasterStrToColumnStr(const AnsiString& ARasterStr, int AWidth,
                          std::vector<AnsiString>& ColumnSliceLines, uint8_t BytesPerSlice) {
  ColumnSliceLines.clear();
  if (AWidth < 1) throw EPosImage("RasterStrToAscII: AWidth é obrigatório");
  // The slices cover the width rounded up to whole bytes, so pad bits in each row become columns
  // too.
  const size_t bytesPorLinha = (static_cast<size_t>(AWidth) + 7) / 8;
  const size_t linhas = ARasterStr.size() / bytesPorLinha;
  // A raster shorter than one row gives no slices.
  if (linhas == 0) return;
  FatiasDeColunas(bytesPorLinha * 8, linhas, BytesPerSlice, ColumnSliceLines, [&](size_t linha, size_t c) {
    const unsigned char b = static_cast<unsigned char>(ARasterStr[linha * bytesPorLinha + c / 8]);
    return ((b >> (7 - c % 8)) & 1u) != 0;
  });
}

void AscIIToColumnStr(const std::vector<std::string>& AscIIArtLines, int& AWidth, int& AHeight,
                      uint8_t BytesPerSlice, std::vector<AnsiString>& ColumnSliceLines) {
  ColumnSliceLines.clear();
  AWidth = 0;
  AHeight = 0;
  VerificaDesenho(AscIIArtLines);
  AHeight = static_cast<int>(AscIIArtLines.size());
  if (AscIIArtLines.empty()) return;
  AWidth = static_cast<int>(AscIIArtLines.front().size());
  // The slices cover the first line's width rounded up to whole bytes.
  const size_t largura = ((static_cast<size_t>(AWidth) + 7) / 8) * 8;
  FatiasDeColunas(largura, AscIIArtLines.size(), BytesPerSlice, ColumnSliceLines, [&](size_t l, size_t c) {
    // A dot past the end of a short line, or any character but "1", is blank.
    return c < AscIIArtLines[l].size() && AscIIArtLines[l][c] == '1';
  });
}

}  // namespace pos::escpos
