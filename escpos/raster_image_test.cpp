#include "escpos/raster_image.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/expect_bytes.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace {

void PutLE(std::string& s, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A 1-bit bitmap file. Rows are given top first as "0"/"1" strings (the
// file's bits: 0 dark, 1 light); they are stored bottom-up, padded to 4 bytes.
struct MonoBmp {
  std::vector<std::string> linhas;
  int32_t largura = -1;  // -1: length of the first row
  int32_t altura = 0;    // 0: number of rows
  uint32_t tamanhoDados = 0xFFFFFFFF;  // all ones: the real size
  uint32_t inicioPixels = 62;
  uint16_t bpp = 1;

  std::string Bytes() const {
    const int w = largura >= 0 ? largura : static_cast<int>(linhas.empty() ? 0 : linhas[0].size());
    const uint32_t stride = ((static_cast<uint32_t>(linhas.empty() ? 0 : linhas[0].size()) + 31) / 32) * 4;
    std::string dados;
    for (auto it = linhas.rbegin(); it != linhas.rend(); ++it) {
      std::string row(stride, '\0');
      for (size_t x = 0; x < it->size(); ++x)
        if ((*it)[x] == '1') row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
      dados += row;
    }
    std::string s = "BM";
    PutLE(s, 62 + static_cast<uint32_t>(dados.size()), 4);
    PutLE(s, 0, 4);
    PutLE(s, inicioPixels, 4);
    PutLE(s, 40, 4);
    PutLE(s, static_cast<uint32_t>(w), 4);
    PutLE(s, static_cast<uint32_t>(altura != 0 ? altura : static_cast<int32_t>(linhas.size())), 4);
    PutLE(s, 1, 2);
    PutLE(s, bpp, 2);
    PutLE(s, 0, 4);
    PutLE(s, tamanhoDados == 0xFFFFFFFF ? static_cast<uint32_t>(dados.size()) : tamanhoDados, 4);
    PutLE(s, 2835, 4);
    PutLE(s, 2835, 4);
    PutLE(s, 2, 4);
    PutLE(s, 0, 4);
    PutLE(s, 0x000000, 4);  // palette: black, white
    PutLE(s, 0xFFFFFF, 4);
    return s + dados;
  }
};

struct Raster {
  int w = -1, h = -1;
  AnsiString bytes;
};

Raster ConverteMono(const std::string& arquivo, bool inverte = true) {
  std::istringstream in(arquivo);
  Raster r;
  BMPMonoToRasterStr(in, inverte, r.w, r.h, r.bytes);
  return r;
}

std::string MensagemDe(const std::function<void()>& f) {
  try {
    f();
  } catch (const EPosImage& e) {
    return e.what();
  }
  return "(sem erro)";
}

std::filesystem::path ArquivoTemp(const std::string& nome, const std::string& conteudo) {
  auto p = std::filesystem::temp_directory_path() / ("escposA_raster_" + nome);
  std::ofstream(p, std::ios::binary) << conteudo;
  return p;
}

}  // namespace

TEST(RasterMono, TenByTwoBitmapGivesTwoBytesPerRowWithBlankPadding) {
  MonoBmp bmp;
  bmp.linhas = {"0000000000",   // top row all dark
                "0101010101"};  // alternate
  Raster r = ConverteMono(bmp.Bytes());
  EXPECT_EQ(r.w, 16);
  EXPECT_EQ(r.h, 2);
  EXPECT_BYTES(r.bytes, Bytes({0xFF, 0xC0, 0xAA, 0x80}));
}

TEST(RasterMono, WithoutInversionPadBitsAreSet) {
  MonoBmp bmp;
  bmp.linhas = {"0000000000"};
  Raster r = ConverteMono(bmp.Bytes(), false);
  EXPECT_BYTES(r.bytes, Bytes({0x00, 0x3F}));
}

TEST(RasterMono, RefusesWhatIsNotAMonochromeBitmap) {
  MonoBmp bmp24;
  bmp24.linhas = {"0"};
  bmp24.bpp = 24;
  EXPECT_EQ(MensagemDe([&] { ConverteMono(bmp24.Bytes()); }), "Imagem não é BMP Monocromática");
  EXPECT_EQ(MensagemDe([&] { ConverteMono(std::string("GIF89a") + std::string(40, '\0')); }),
            "Imagem não é BMP Monocromática");
}

TEST(RasterMono, LyingHeadersGiveClearErrors) {
  struct Caso {
    const char* nome;
    std::function<void(MonoBmp&)> estraga;
    std::string mensagem;  // empty: any EPosImage
  };
  const std::vector<Caso> casos = {
      {"top-down (negative) height", [](MonoBmp& b) { b.altura = -2; }, "Altura do Bitmap [-2] inválida"},
      {"height of millions", [](MonoBmp& b) { b.altura = 5000000; }, "Altura do Bitmap [5000000] inválida"},
      {"width 0", [](MonoBmp& b) { b.largura = 0; }, "Largura do Bitmap [0] inválida"},
      {"width of millions", [](MonoBmp& b) { b.largura = 3000000; }, "Largura do Bitmap [3000000] inválida"},
      {"pixel offset past the end", [](MonoBmp& b) { b.inicioPixels = 100000; }, ""},
      {"pixel offset far past the end", [](MonoBmp& b) { b.inicioPixels = 0xFFFFFFF0u; }, ""},
      {"rows narrower than the width", [](MonoBmp& b) { b.largura = 200; }, ""},
      {"height larger than the data holds bits for", [](MonoBmp& b) { b.altura = 60000; }, ""},
  };
  for (const auto& c : casos) {
    MonoBmp bmp;
    bmp.linhas = {"0000000000", "0101010101"};
    c.estraga(bmp);
    const std::string msg = MensagemDe([&] { ConverteMono(bmp.Bytes()); });
    if (c.mensagem.empty())
      EXPECT_NE(msg, "(sem erro)") << c.nome;
    else
      EXPECT_EQ(msg, c.mensagem) << c.nome;
  }
}

TEST(RasterMono, TruncatedPixelDataReportsTheRowsItHas) {
  MonoBmp bmp;
  bmp.linhas = {"11111111", "00000000", "11111111", "00000000"};
  std::string arquivo = bmp.Bytes();
  arquivo.resize(arquivo.size() - 8);  // the two top rows (stored last) are gone
  Raster r = ConverteMono(arquivo);
  EXPECT_EQ(r.h, 2);
  EXPECT_BYTES(r.bytes, Bytes({0x00, 0xFF}));
}

TEST(RasterMono, SizeFieldZeroReadsToTheEndOfTheStream) {
  MonoBmp bmp;
  bmp.linhas = {"00000000", "11111111"};
  bmp.tamanhoDados = 0;
  Raster r = ConverteMono(bmp.Bytes());
  EXPECT_EQ(r.h, 2);
  EXPECT_BYTES(r.bytes, Bytes({0xFF, 0x00}));
}

TEST(RasterMono, StreamShorterThanTheHeaderIsAReadError) {
  EXPECT_THROW(ConverteMono("BM\x01"), EStreamRead);
  MonoBmp bmp;
  bmp.linhas = {"0"};
  EXPECT_THROW(ConverteMono(bmp.Bytes().substr(0, 32)), EStreamRead);
}

TEST(IsBMP, AnswersAndRestoresThePositionEvenOnFailure) {
  MonoBmp mono;
  mono.linhas = {"0"};
  MonoBmp cor = mono;
  cor.bpp = 24;
  std::istringstream a("xx" + mono.Bytes());
  a.seekg(2);
  EXPECT_TRUE(IsBMP(a, true));
  EXPECT_EQ(a.tellg(), 2);
  std::istringstream b(cor.Bytes());
  EXPECT_TRUE(IsBMP(b, false));
  EXPECT_FALSE(IsBMP(b, true));
  EXPECT_EQ(b.tellg(), 0);
  std::istringstream c("BM\x00\x00", std::ios::binary);
  c.seekg(1);
  EXPECT_THROW(IsBMP(c, true), EStreamRead);
  EXPECT_EQ(c.tellg(), 1);
  std::istringstream d("B");
  EXPECT_THROW(IsBMP(d), EStreamRead);
}

TEST(BitmapToRaster, ColourPixelsFollowTheLuminosityThreshold) {
  TPosBitmap bmp;
  bmp.SetSize(2, 1, pf24bit);
  bmp.SetPixel(0, 0, clPosWhite);
  bmp.SetPixel(1, 0, clPosBlack);
  int w = 0, h = 0;
  AnsiString r;
  BitmapToRasterStr(bmp, true, w, h, r, 127);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(h, 1);
  EXPECT_BYTES(r, Bytes({0x40}));

  // Luminosity up to the threshold prints: grey 0x7E7E7E against 0x828282.
  bmp.SetPixel(0, 0, 0x7E7E7E);
  bmp.SetPixel(1, 0, 0x828282);
  BitmapToRasterStr(bmp, true, w, h, r, 127);
  EXPECT_BYTES(r, Bytes({0x80}));
}

TEST(BitmapToRaster, NineWideRowsEndWithZeroPadding) {
  TPosBitmap bmp;
  bmp.SetSize(9, 2, pf24bit);
  for (int x = 0; x < 9; ++x) bmp.SetPixel(x, 1, clPosBlack);
  int w = 0, h = 0;
  AnsiString r;
  BitmapToRasterStr(bmp, true, w, h, r);
  EXPECT_EQ(w, 9);
  EXPECT_BYTES(r, Bytes({0x00, 0x00, 0xFF, 0x80}));
}

TEST(BitmapToRaster, OneBitBitmapGoesThroughTheMonochromeStream) {
  TPosBitmap bmp;
  bmp.SetSize(10, 1, pf1bit);
  bmp.SetPixel(0, 0, clPosBlack);
  bmp.SetPixel(9, 0, clPosBlack);
  int w = 0, h = 0;
  AnsiString r;
  BitmapToRasterStr(bmp, true, w, h, r);
  EXPECT_EQ(w, 16);
  EXPECT_EQ(h, 1);
  EXPECT_BYTES(r, Bytes({0x80, 0x40}));
}

TEST(RedGreenBlue, SplitsTheColourBytes) {
  uint8_t r, g, b;
  RedGreenBlue(0x123456, r, g, b);
  EXPECT_EQ(r, 0x56);
  EXPECT_EQ(g, 0x34);
  EXPECT_EQ(b, 0x12);
}

TEST(RasterAscII, RowsFollowTheWidthRoundedToBytes) {
  std::vector<std::string> art;
  RasterStrToAscII(Bytes({0x80, 0x01}), 16, false, art);
  EXPECT_EQ(art, (std::vector<std::string>{"1000000000000001"}));
  RasterStrToAscII(Bytes({0x80, 0x01}), 8, false, art);
  EXPECT_EQ(art, (std::vector<std::string>{"10000000", "00000001"}));
  RasterStrToAscII(Bytes({0x80, 0x01, 0xFF}), 10, true, art);  // third byte is a partial row
  EXPECT_EQ(art, (std::vector<std::string>{"0111111111111110"}));
  EXPECT_EQ(MensagemDe([&] { RasterStrToAscII("x", 0, false, art); }), "RasterStrToAscII: AWidth é obrigatório");
}

TEST(RasterAscII, ArtBackToRaster) {
  int w = -1, h = -1;
  AnsiString r;
  AscIIToRasterStr({"101"}, w, h, r);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 1);
  EXPECT_BYTES(r, Bytes({0xA0}));

  AscIIToRasterStr({}, w, h, r);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  EXPECT_TRUE(r.empty());

  // First line a whole byte wide: later lines are used as they are, and a
  // short one is read as a shorter number.
  AscIIToRasterStr({"11110000", "101", "111100001111"}, w, h, r);
  EXPECT_EQ(w, 8);
  EXPECT_BYTES(r, Bytes({0xF0, 0x05, 0xF0}));

  // Otherwise each line is cut or padded to the byte-rounded width.
  AscIIToRasterStr({"1", "111111111", ""}, w, h, r);
  EXPECT_BYTES(r, Bytes({0x80, 0xFF, 0x00}));
}

TEST(ColumnSlices, AsciiArtSlicesCarryLineOneInTheTopBit) {
  const std::vector<std::string> art = {"10000000", "01000000", "00100001"};
  int w = 0, h = 0;
  std::vector<AnsiString> fatias;
  AscIIToColumnStr(art, w, h, 0, fatias);
  EXPECT_EQ(w, 8);
  EXPECT_EQ(h, 3);
  ASSERT_EQ(fatias.size(), 1u);
  EXPECT_BYTES(fatias[0], Bytes({0x80, 0x40, 0x20, 0, 0, 0, 0, 0x20}));

  AscIIToColumnStr(art, w, h, 3, fatias);
  ASSERT_EQ(fatias.size(), 1u);
  EXPECT_BYTES(fatias[0], Bytes({0x80, 0, 0, 0x40, 0, 0, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0, 0}));
}

TEST(ColumnSlices, RasterSlicesEqualTheAsciiArtRoute) {
  // Different widths, heights and slice sizes, with a pseudo-random pattern.
  unsigned semente = 12345;
  for (int largura : {1, 7, 8, 13, 24}) {
    for (int altura : {1, 5, 8, 23, 24, 30}) {
      const int bpl = (largura + 7) / 8;
      AnsiString raster;
      for (int i = 0; i < bpl * altura; ++i) {
        semente = semente * 1103515245u + 12345u;
        raster.push_back(static_cast<char>(semente >> 16));
      }
      for (int porFatia : {0, 1, 3, 4}) {
        std::vector<std::string> art;
        RasterStrToAscII(raster, largura, false, art);
        int w = 0, h = 0;
        std::vector<AnsiString> esperado, obtido;
        AscIIToColumnStr(art, w, h, static_cast<uint8_t>(porFatia), esperado);
        RasterStrToColumnStr(raster, largura, obtido, static_cast<uint8_t>(porFatia));
        EXPECT_EQ(obtido, esperado) << largura << "x" << altura << " slice " << porFatia;
      }
    }
  }
}

TEST(TPosBitmap, OneBitSaveAndLoadKeepsBitsAndPalette) {
  TPosBitmap bmp;
  bmp.SetSize(3, 2, pf1bit);
  bmp.SetPixel(1, 0, clPosBlack);
  bmp.SetPixel(2, 1, clPosBlack);
  std::stringstream ss;
  bmp.SaveToStream(ss);
  ss.seekg(0);
  EXPECT_TRUE(IsBMP(ss, true));
  TPosBitmap lido;
  lido.LoadFromStream(ss);
  EXPECT_EQ(lido.PixelFormat(), pf1bit);
  EXPECT_EQ(lido.Width(), 3);
  EXPECT_EQ(lido.Height(), 2);
  EXPECT_EQ(lido.Pixel(1, 0), clPosBlack);
  EXPECT_EQ(lido.Pixel(0, 0), clPosWhite);
  EXPECT_EQ(lido.Pixel(2, 1), clPosBlack);
}

TEST(TPosBitmap, DecodesPngWithTransparencyOnWhite) {
  // 2x1 RGBA: opaque black, fully transparent black.
  const unsigned char px[] = {0, 0, 0, 255, 0, 0, 0, 0};
  std::string png;
  stbi_write_png_to_func(
      [](void* ctx, void* data, int size) { static_cast<std::string*>(ctx)->append(static_cast<char*>(data), size); },
      &png, 2, 1, 4, px, 8);
  TPosBitmap bmp;
  bmp.LoadFromMemory(png);
  EXPECT_EQ(bmp.PixelFormat(), pf24bit);
  EXPECT_EQ(bmp.Pixel(0, 0), clPosBlack);
  EXPECT_EQ(bmp.Pixel(1, 0), clPosWhite);
}

TEST(TPosBitmap, RefusesGarbageAndHugeImages) {
  TPosBitmap bmp;
  EXPECT_THROW(bmp.LoadFromMemory("not an image at all"), EPosImage);
  EXPECT_THROW(bmp.LoadFromMemory(""), EPosImage);
  // A PNG header announcing 100000 x 100000 pixels.
  std::string png = "\x89PNG\r\n\x1a\n";
  png += std::string("\x00\x00\x00\x0dIHDR", 8);
  png += std::string("\x00\x01\x86\xa0\x00\x01\x86\xa0\x08\x06\x00\x00\x00", 13);
  png += std::string(4, '\0');
  EXPECT_THROW(bmp.LoadFromMemory(png), EPosImage);
  // A monochrome bitmap whose pixel data is cut short.
  MonoBmp mono;
  mono.linhas = {"0101", "1010"};
  EXPECT_THROW(bmp.LoadFromMemory(mono.Bytes().substr(0, 64)), EPosImage);
  // Within each side's limit but over the pixel limit.
  EXPECT_THROW(bmp.SetSize(65535, 65535), EPosImage);
  EXPECT_THROW(bmp.LoadFromFile("/nonexistent/escposA.png"), EPosImage);
}

TEST(TPosBitmap, LoadsFromFile) {
  MonoBmp mono;
  mono.linhas = {"01", "10"};
  auto p = ArquivoTemp("mono.bmp", mono.Bytes());
  TPosBitmap bmp;
  bmp.LoadFromFile(p.string());
  EXPECT_EQ(bmp.PixelFormat(), pf1bit);
  EXPECT_EQ(bmp.Pixel(0, 0), clPosBlack);
  EXPECT_EQ(bmp.Pixel(1, 0), clPosWhite);
  EXPECT_EQ(bmp.Pixel(0, 1), clPosWhite);
  std::filesystem::remove(p);
}

TEST(RasterMono, MutatedAndTruncatedFilesNeverReadOutOfBounds) {
  MonoBmp bmp;
  bmp.linhas = {"0101010101010101010", "1111000011110000111", "0000000000000000000"};
  const std::string valido = bmp.Bytes();
  unsigned semente = 777;
  auto proximo = [&semente] {
    semente = semente * 1103515245u + 12345u;
    return semente >> 8;
  };
  for (int i = 0; i < 3000; ++i) {
    std::string arquivo = valido;
    const int mudancas = 1 + static_cast<int>(proximo() % 4);
    for (int m = 0; m < mudancas; ++m) arquivo[proximo() % 62] = static_cast<char>(proximo());
    if (proximo() % 3 == 0) arquivo.resize(proximo() % (arquivo.size() + 1));
    // Keep the signature and the 1-bit fields often enough to reach the pixel reading.
    if (proximo() % 2 == 0 && arquivo.size() >= 30) {
      arquivo[0] = 'B';
      arquivo[1] = 'M';
      arquivo.replace(26, 4, std::string("\x01\x00\x01\x00", 4));
    }
    try {
      Raster r = ConverteMono(arquivo);
      EXPECT_EQ(r.bytes.size(), static_cast<size_t>(r.w / 8) * static_cast<size_t>(r.h));
    } catch (const EPosImage&) {
    } catch (const EStreamRead&) {
    }
    TPosBitmap b;
    try {
      b.LoadFromMemory(arquivo);
    } catch (const EPosImage&) {
    }
  }
}
