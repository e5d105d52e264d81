#include "escpos/raster_image.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <istream>
#include <ostream>
#include <sstream>

// The decoder is compiled here and nowhere else. Only the formats we accept
// are built, from memory (no stdio), with our own size limit.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_MAX_DIMENSIONS 65535
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#include <stb_image.h>
#pragma GCC diagnostic pop

namespace {

std::string Formata(const char* AFormat, long long AValue) {
  char buf[256];
  std::snprintf(buf, sizeof buf, AFormat, AValue);
  return buf;
}

std::string Formata2(const char* AFormat, long long A, long long B) {
  char buf[256];
  std::snprintf(buf, sizeof buf, AFormat, A, B);
  return buf;
}

uint32_t LE32(const AnsiString& S, size_t APos) {
  return static_cast<uint32_t>(static_cast<unsigned char>(S[APos])) |
         static_cast<uint32_t>(static_cast<unsigned char>(S[APos + 1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(S[APos + 2])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(S[APos + 3])) << 24;
}

uint16_t LE16(const AnsiString& S, size_t APos) {
  return static_cast<uint16_t>(static_cast<unsigned char>(S[APos]) |
                               static_cast<unsigned char>(S[APos + 1]) << 8);
}

void PutLE(std::string& S, uint32_t AValue, int ABytes) {
  for (int i = 0; i < ABytes; ++i) S.push_back(static_cast<char>((AValue >> (8 * i)) & 0xFF));
}

[[noreturn]] void ErroLeitura() { throw EStreamRead("Erro de leitura do stream: fim dos dados"); }

// Reads exactly ACount bytes or restores APos and raises the read error.
std::string LerExato(std::istream& S, std::streamoff APos, size_t ACount) {
  std::string buf(ACount, '\0');
  S.read(buf.data(), static_cast<std::streamsize>(ACount));
  if (static_cast<size_t>(S.gcount()) != ACount) {
    S.clear();
    S.seekg(APos);
    ErroLeitura();
  }
  return buf;
}

// The rest of the stream from its current position, refusing streams
// larger than the image file limit.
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

void VerificaDimensoes(int64_t AWidth, int64_t AHeight) {
  if (AWidth < 1 || AWidth > kMaxImageDimension)
    throw EPosImage(Formata("Largura do Bitmap [%lld] inválida", AWidth));
  if (AHeight < 1 || AHeight > kMaxImageDimension)
    throw EPosImage(Formata("Altura do Bitmap [%lld] inválida", AHeight));
  if (AWidth * AHeight > kMaxImagePixels)
    throw EPosImage(Formata2("Imagem de %lld x %lld pixels excede o tamanho máximo", AWidth, AHeight));
}

int Luminosidade(TPosColor AColor) {
  uint8_t r, g, b;
  RedGreenBlue(AColor, r, g, b);
  return static_cast<int>(0.3 * r + 0.59 * g + 0.11 * b);
}

// Groups of 8 "0"/"1" characters read as a base-2 number; anything but "1"
// clears its bit. A short group is read as the shorter number.
uint8_t BinarioParaByte(const std::string& S, size_t APos, size_t ACount) {
  unsigned v = 0;
  for (size_t i = 0; i < ACount && APos + i < S.size(); ++i) v = (v << 1) | (S[APos + i] == '1' ? 1u : 0u);
  return static_cast<uint8_t>(v);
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
  VerificaDimensoes(AWidth, AHeight);
  FPixelFormat = APixelFormat;
  FWidth = AWidth;
  FHeight = AHeight;
  size_t n = static_cast<size_t>(AWidth) * static_cast<size_t>(AHeight);
  FIndexes.clear();
  FColors.clear();
  if (APixelFormat == pf1bit) {
    FPalette[0] = clPosBlack;
    FPalette[1] = clPosWhite;
    FIndexes.assign(n, 1);
  } else {
    FColors.assign(n, clPosWhite);
  }
}

TPosColor TPosBitmap::Pixel(int X, int Y) const {
  if (X < 0 || Y < 0 || X >= FWidth || Y >= FHeight) return clPosWhite;
  size_t i = static_cast<size_t>(Y) * static_cast<size_t>(FWidth) + static_cast<size_t>(X);
  if (FPixelFormat == pf1bit) return FPalette[FIndexes[i] & 1];
  return FColors[i];
}

void TPosBitmap::SetPixel(int X, int Y, TPosColor AColor) {
  if (X < 0 || Y < 0 || X >= FWidth || Y >= FHeight) return;
  size_t i = static_cast<size_t>(Y) * static_cast<size_t>(FWidth) + static_cast<size_t>(X);
  if (FPixelFormat == pf1bit) {
    int l = Luminosidade(AColor);
    int d0 = std::abs(l - Luminosidade(FPalette[0]));
    int d1 = std::abs(l - Luminosidade(FPalette[1]));
    FIndexes[i] = d1 < d0 ? 1 : 0;
  } else {
    FColors[i] = AColor & 0xFFFFFF;
  }
}

void TPosBitmap::SetPalette(TPosColor AColor0, TPosColor AColor1) {
  FPalette[0] = AColor0 & 0xFFFFFF;
  FPalette[1] = AColor1 & 0xFFFFFF;
}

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
  const uint32_t stride = ((static_cast<uint32_t>(FWidth) * bpp + 31) / 32) * 4;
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

void TPosBitmap::LoadBMP1Bit(const AnsiString& AData) {
  if (AData.size() < 54) throw EPosImage("Bitmap truncado: cabeçalho incompleto");
  const uint32_t offset = LE32(AData, 10);
  const uint32_t dib = LE32(AData, 14);
  const int64_t w = static_cast<int32_t>(LE32(AData, 18));
  const int64_t hBruto = static_cast<int32_t>(LE32(AData, 22));
  const bool topoParaBaixo = hBruto < 0;
  const int64_t h = topoParaBaixo ? -hBruto : hBruto;
  VerificaDimensoes(w, h);

  TPosColor paleta[2] = {clPosBlack, clPosWhite};
  const uint64_t pos = 14 + static_cast<uint64_t>(dib);
  if (pos + 8 <= AData.size()) {
    for (int i = 0; i < 2; ++i) {
      size_t p = static_cast<size_t>(pos) + static_cast<size_t>(i) * 4;
      paleta[i] = static_cast<TPosColor>(static_cast<unsigned char>(AData[p + 2])) |
                  static_cast<TPosColor>(static_cast<unsigned char>(AData[p + 1])) << 8 |
                  static_cast<TPosColor>(static_cast<unsigned char>(AData[p])) << 16;
    }
  }
  const uint64_t stride = ((static_cast<uint64_t>(w) + 31) / 32) * 4;
  if (static_cast<uint64_t>(offset) + stride * static_cast<uint64_t>(h) > AData.size())
    throw EPosImage("Bitmap truncado: dados dos pixels incompletos");

  SetSize(static_cast<int>(w), static_cast<int>(h), pf1bit);
  SetPalette(paleta[0], paleta[1]);
  for (int64_t linha = 0; linha < h; ++linha) {
    const int64_t y = topoParaBaixo ? linha : h - 1 - linha;
    const size_t inicio = static_cast<size_t>(offset + static_cast<uint64_t>(linha) * stride);
    for (int64_t x = 0; x < w; ++x) {
      unsigned char b = static_cast<unsigned char>(AData[inicio + static_cast<size_t>(x / 8)]);
      SetPixelIndex(static_cast<int>(x), static_cast<int>(y), (b >> (7 - x % 8)) & 1);
    }
  }
}

void TPosBitmap::LoadDecoded(const AnsiString& AData) {
  const auto* buf = reinterpret_cast<const stbi_uc*>(AData.data());
  const int len = static_cast<int>(AData.size());
  int w = 0, h = 0, comp = 0;
  if (!stbi_info_from_memory(buf, len, &w, &h, &comp))
    throw EPosImage(std::string("Formato de imagem não suportado: ") + stbi_failure_reason());
  VerificaDimensoes(w, h);
  stbi_uc* px = stbi_load_from_memory(buf, len, &w, &h, &comp, 4);
  if (!px) throw EPosImage(std::string("Imagem inválida: ") + stbi_failure_reason());
  try {
    SetSize(w, h, pf24bit);
  } catch (...) {
    stbi_image_free(px);
    throw;
  }
  // Transparent pixels are laid on white paper.
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const stbi_uc* p = px + (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4;
      unsigned a = p[3];
      auto sobreBranco = [a](unsigned c) { return (c * a + 255u * (255u - a) + 127u) / 255u; };
      TPosColor cor = sobreBranco(p[0]) | sobreBranco(p[1]) << 8 | sobreBranco(p[2]) << 16;
      FColors[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = cor;
    }
  }
  stbi_image_free(px);
}

void TPosBitmap::LoadFromMemory(const AnsiString& AData) {
  if (static_cast<int64_t>(AData.size()) > kMaxImageFileBytes)
    throw EPosImage(Formata("Imagem maior que o limite de %lld bytes", kMaxImageFileBytes));
  const bool bmp1Bit = AData.size() >= 34 && AData[0] == 'B' && AData[1] == 'M' &&
                       LE32(AData, 14) >= 40 && LE16(AData, 26) == 1 && LE16(AData, 28) == 1 &&
                       LE32(AData, 30) == 0;
  if (bmp1Bit)
    LoadBMP1Bit(AData);
  else
    LoadDecoded(AData);
}

void TPosBitmap::LoadFromStream(std::istream& AStream) { LoadFromMemory(LerResto(AStream)); }

void TPosBitmap::LoadFromFile(const std::string& AFileName) {
  std::ifstream f(AFileName, std::ios::binary);
  if (!f) throw EPosImage("Não foi possível abrir a imagem: " + AFileName);
  LoadFromStream(f);
}

// ---- Conversions -----------------------------------------------------------------

bool IsBMP(std::istream& S, bool CheckIsMono) {
  const std::streamoff pos = S.tellg();
  const std::string assinatura = LerExato(S, pos, 2);
  bool result = assinatura == "BM";
  if (result && CheckIsMono) {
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
  if (dados.size() < 38) ErroLeitura();
  const int64_t inicioPixels = LE32(dados, 10);
  int64_t tamanho = LE32(dados, 34);
  const int64_t w = static_cast<int32_t>(LE32(dados, 18));
  const int64_t h = static_cast<int32_t>(LE32(dados, 22));

  AHeight = static_cast<int>(h);
  if (h < 1 || h > kMaxImageDimension) throw EPosImage(Formata("Altura do Bitmap [%lld] inválida", h));
  if (w < 1 || w > kMaxImageDimension) throw EPosImage(Formata("Largura do Bitmap [%lld] inválida", w));

  const int64_t bytesPorLinha = (w + 7) / 8;  // R
  AWidth = static_cast<int>(bytesPorLinha * 8);
  const int padBits = static_cast<int>(bytesPorLinha * 8 - w);
  const unsigned char mascara = static_cast<unsigned char>((1u << padBits) - 1u);

  const int64_t tamanhoStream = static_cast<int64_t>(dados.size());
  if (inicioPixels >= tamanhoStream)
    throw EPosImage(Formata2("Dados do Bitmap inválidos: pixels em %lld, além do fim (%lld bytes)",
                             inicioPixels, tamanhoStream));
  if (tamanho == 0) tamanho = tamanhoStream - inicioPixels;

  // Stored bytes per row (S), from the data size and the height; a size
  // that is not a whole number of bits per row is rounded up to S x h.
  const int64_t bits = tamanho * 8;
  const int64_t bitsPorLinha = bits / h;
  const int64_t linhaArmazenada = (bitsPorLinha + 7) / 8;
  if (bits % h != 0) tamanho = linhaArmazenada * h;
  if (linhaArmazenada < bytesPorLinha)
    throw EPosImage(Formata2("Dados do Bitmap inválidos: linhas de %lld bytes para %lld bytes de largura",
                             linhaArmazenada, bytesPorLinha));

  // Rows from the end of the pixel data towards its start: the file's
  // bottom-up order becomes top-down.
  int64_t ultimo = std::min(inicioPixels + tamanho - 1, tamanhoStream - 1);
  int64_t linhas = 0;
  ARasterStr.reserve(static_cast<size_t>(std::min<int64_t>(h, (ultimo - inicioPixels) / linhaArmazenada + 1) *
                                         bytesPorLinha));
  while (ultimo >= inicioPixels) {
    const int64_t inicioLinha = ultimo - (linhaArmazenada - 1);
    if (inicioLinha < 0) throw EPosImage("Dados do Bitmap inválidos: linha antes do início do arquivo");
    for (int64_t i = 0; i < bytesPorLinha; ++i) {
      unsigned char b = static_cast<unsigned char>(dados[static_cast<size_t>(inicioLinha + i)]);
      if (i == bytesPorLinha - 1) b |= mascara;
      if (InvertImg) b ^= 0xFF;
      ARasterStr.push_back(static_cast<char>(b));
    }
    ++linhas;
    ultimo = inicioLinha - 1;
  }
  // A file that ends before its pixel data does reports the rows it has, so
  // that the announced height always matches the raster sent.
  AHeight = static_cast<int>(linhas);
}

void BitmapToRasterStr(const TPosBitmap& ABmpSrc, bool InvertImg, int& AWidth, int& AHeight,
                       AnsiString& ARasterStr, uint8_t LuminosityThreshold) {
  ARasterStr.clear();
  AWidth = 0;
  AHeight = 0;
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
      bool bit = Luminosidade(ABmpSrc.Pixel(x, y)) > LuminosityThreshold;
      if (InvertImg) bit = !bit;
      acumulado = (acumulado << 1) | (bit ? 1u : 0u);
      if (++nBits == 8) {
        ARasterStr.push_back(static_cast<char>(acumulado));
        acumulado = 0;
        nBits = 0;
      }
    }
    if (nBits > 0) ARasterStr.push_back(static_cast<char>(acumulado << (8 - nBits)));
  }
}

void RedGreenBlue(TPosColor rgb, uint8_t& Red, uint8_t& Green, uint8_t& Blue) {
  Red = static_cast<uint8_t>(rgb & 0xFF);
  Green = static_cast<uint8_t>((rgb >> 8) & 0xFF);
  Blue = static_cast<uint8_t>((rgb >> 16) & 0xFF);
}

void RasterStrToAscII(const AnsiString& ARasterStr, int AWidth, bool InvertImg,
                      std::vector<std::string>& AscIIArtLines) {
  AscIIArtLines.clear();
  if (AWidth < 1) throw EPosImage("RasterStrToAscII: AWidth é obrigatório");
  const size_t bytesPorLinha = (static_cast<size_t>(AWidth) + 7) / 8;
  const size_t linhas = ARasterStr.size() / bytesPorLinha;
  AscIIArtLines.reserve(linhas);
  for (size_t l = 0; l < linhas; ++l) {
    std::string linha;
    linha.reserve(bytesPorLinha * 8);
    for (size_t i = 0; i < bytesPorLinha; ++i) {
      unsigned char b = static_cast<unsigned char>(ARasterStr[l * bytesPorLinha + i]);
      if (InvertImg) b ^= 0xFF;
      for (int bit = 7; bit >= 0; --bit) linha.push_back((b >> bit) & 1 ? '1' : '0');
    }
    AscIIArtLines.push_back(std::move(linha));
  }
}

void AscIIToRasterStr(const std::vector<std::string>& AscIIArtLines, int& AWidth, int& AHeight,
                      AnsiString& ARasterStr) {
  ARasterStr.clear();
  AWidth = 0;
  AHeight = static_cast<int>(AscIIArtLines.size());
  if (AscIIArtLines.empty()) return;
  AWidth = static_cast<int>(AscIIArtLines.front().size());
  const size_t larguraCheia = ((static_cast<size_t>(AWidth) + 7) / 8) * 8;
  for (const std::string& original : AscIIArtLines) {
    std::string linha = original;
    if (static_cast<size_t>(AWidth) != larguraCheia) linha.resize(larguraCheia, '0');
    for (size_t p = 0; p < larguraCheia; p += 8) ARasterStr.push_back(static_cast<char>(BinarioParaByte(linha, p, 8)));
  }
}

void RasterStrToColumnStr(const AnsiString& ARasterStr, int AWidth,
                          std::vector<AnsiString>& ColumnSliceLines, uint8_t BytesPerSlice) {
  ColumnSliceLines.clear();
  if (AWidth < 1) throw EPosImage("RasterStrToAscII: AWidth é obrigatório");
  const size_t bytesPorLinha = (static_cast<size_t>(AWidth) + 7) / 8;
  const size_t linhas = ARasterStr.size() / bytesPorLinha;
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
  AHeight = static_cast<int>(AscIIArtLines.size());
  if (AscIIArtLines.empty()) return;
  AWidth = static_cast<int>(AscIIArtLines.front().size());
  const size_t largura = ((static_cast<size_t>(AWidth) + 7) / 8) * 8;
  FatiasDeColunas(largura, AscIIArtLines.size(), BytesPerSlice, ColumnSliceLines, [&](size_t l, size_t c) {
    return c < AscIIArtLines[l].size() && AscIIArtLines[l][c] == '1';
  });
}
