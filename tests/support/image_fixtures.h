// Small image files made by the tests themselves: Windows bitmaps of every
// depth byte by byte, PNG through libpng and JPEG through libjpeg-turbo.
// Whoever includes this links PNG::PNG and JPEG::JPEG.
#pragma once

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace fixtures {

inline void PutLE(std::string& s, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A Windows bitmap from its parts: header fields, what follows the header
// (masks, palette) and the pixel bytes as stored. The pixel offset and the
// sizes are filled in unless given.
struct BmpFile {
  uint32_t dib = 40;  // 12: the old core header
  int32_t largura = 1;
  int32_t altura = 1;
  uint16_t planos = 1;
  uint16_t bpp = 24;
  uint32_t compressao = 0;
  uint32_t coresUsadas = 0;
  std::string aposCabecalho;  // masks and/or palette
  std::string pixels;
  int64_t inicioPixels = -1;  // -1: right after aposCabecalho

  std::string Bytes() const {
    std::string cab;
    if (dib == 12) {
      PutLE(cab, 12, 4);
      PutLE(cab, static_cast<uint32_t>(largura), 2);
      PutLE(cab, static_cast<uint32_t>(altura), 2);
      PutLE(cab, planos, 2);
      PutLE(cab, bpp, 2);
    } else {
      PutLE(cab, dib, 4);
      PutLE(cab, static_cast<uint32_t>(largura), 4);
      PutLE(cab, static_cast<uint32_t>(altura), 4);
      PutLE(cab, planos, 2);
      PutLE(cab, bpp, 2);
      PutLE(cab, compressao, 4);
      PutLE(cab, static_cast<uint32_t>(pixels.size()), 4);
      PutLE(cab, 2835, 4);
      PutLE(cab, 2835, 4);
      PutLE(cab, coresUsadas, 4);
      PutLE(cab, 0, 4);
      cab.resize(dib, '\0');
    }
    const uint32_t inicio =
        inicioPixels >= 0 ? static_cast<uint32_t>(inicioPixels) : 14 + static_cast<uint32_t>(cab.size() + aposCabecalho.size());
    std::string s = "BM";
    PutLE(s, 14 + static_cast<uint32_t>(cab.size() + aposCabecalho.size() + pixels.size()), 4);
    PutLE(s, 0, 4);
    PutLE(s, inicio, 4);
    return s + cab + aposCabecalho + pixels;
  }
};

// Palette entries B, G, R, 0 (or B, G, R for the core header).
inline std::string Paleta(const std::vector<uint32_t>& ACores, bool ACore = false) {
  std::string s;
  for (uint32_t c : ACores) {
    s.push_back(static_cast<char>(c & 0xFF));
    s.push_back(static_cast<char>((c >> 8) & 0xFF));
    s.push_back(static_cast<char>((c >> 16) & 0xFF));
    if (!ACore) s.push_back('\0');
  }
  return s;
}

// A PNG of the given pixels (format: PNG_FORMAT_RGBA, PNG_FORMAT_GRAY ...;
// a colour-mapped format takes its palette as R, G, B bytes).
inline std::string Png(uint32_t AWidth, uint32_t AHeight, uint32_t AFormat, const std::vector<uint8_t>& APixels,
                       const std::vector<uint8_t>& APaleta = {}) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = AWidth;
  img.height = AHeight;
  img.format = AFormat;
  img.colormap_entries = static_cast<png_uint_32>(APaleta.size() / 3);
  const void* paleta = APaleta.empty() ? nullptr : APaleta.data();
  png_alloc_size_t tamanho = 0;
  if (!png_image_write_to_memory(&img, nullptr, &tamanho, 0, APixels.data(), 0, paleta))
    throw std::runtime_error(img.message);
  std::string out(tamanho, '\0');
  if (!png_image_write_to_memory(&img, out.data(), &tamanho, 0, APixels.data(), 0, paleta))
    throw std::runtime_error(img.message);
  out.resize(tamanho);
  return out;
}

// A JPEG of 8-bit RGB (AComponentes 3) or grey (1) pixels.
inline std::string Jpeg(int AWidth, int AHeight, int AComponentes, const std::vector<uint8_t>& APixels,
                        bool AProgressivo = false) {
  jpeg_compress_struct c;
  jpeg_error_mgr erro;
  c.err = jpeg_std_error(&erro);
  jpeg_create_compress(&c);
  unsigned char* buffer = nullptr;
  unsigned long tamanho = 0;
  jpeg_mem_dest(&c, &buffer, &tamanho);
  c.image_width = static_cast<JDIMENSION>(AWidth);
  c.image_height = static_cast<JDIMENSION>(AHeight);
  c.input_components = AComponentes;
  c.in_color_space = AComponentes == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 95, TRUE);
  if (AProgressivo) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW linha = const_cast<JSAMPROW>(APixels.data() + c.next_scanline * static_cast<size_t>(AWidth * AComponentes));
    jpeg_write_scanlines(&c, &linha, 1);
  }
  jpeg_finish_compress(&c);
  std::string out(reinterpret_cast<char*>(buffer), tamanho);
  jpeg_destroy_compress(&c);
  std::free(buffer);
  return out;
}

// W x H grey pixels, the left half black and the right half white.
inline std::vector<uint8_t> MetadePreta(int AWidth, int AHeight, int AComponentes) {
  std::vector<uint8_t> px;
  for (int y = 0; y < AHeight; ++y)
    for (int x = 0; x < AWidth; ++x)
      for (int k = 0; k < AComponentes; ++k) px.push_back(x < AWidth / 2 ? 0 : 255);
  return px;
}

// The JPEG without its Huffman table segments (DHT markers).
inline std::string SemTabelasHuffman(const std::string& AJpeg) {
  std::string out = AJpeg.substr(0, 2);
  size_t i = 2;
  while (i + 4 <= AJpeg.size() && static_cast<unsigned char>(AJpeg[i]) == 0xFF) {
    const unsigned char m = static_cast<unsigned char>(AJpeg[i + 1]);
    const size_t len = (static_cast<unsigned char>(AJpeg[i + 2]) << 8) | static_cast<unsigned char>(AJpeg[i + 3]);
    if (m == 0xDA) break;  // scan data follows; the rest is copied as it is
    if (m != 0xC4) out += AJpeg.substr(i, 2 + len);
    i += 2 + len;
  }
  // Later scans of a progressive file carry their own tables between scans.
  std::string resto = AJpeg.substr(i);
  std::string limpo;
  size_t j = 0;
  while (j < resto.size()) {
    if (j + 4 <= resto.size() && static_cast<unsigned char>(resto[j]) == 0xFF &&
        static_cast<unsigned char>(resto[j + 1]) == 0xC4) {
      const size_t len = (static_cast<unsigned char>(resto[j + 2]) << 8) | static_cast<unsigned char>(resto[j + 3]);
      j += 2 + len;
      continue;
    }
    limpo.push_back(resto[j++]);
  }
  return out + limpo;
}

}  // namespace fixtures
