/*
 * Tests the raster conversions and image readers of escpos/raster_image.h with gtest, building
 * every input file in memory. MonoBmp writes 1-bit Windows bitmaps byte by byte, and the image
 * fixtures supply bitmaps of other depths, PNG and JPEG data. Raster bytes are compared with
 * EXPECT_BYTES. MensagemDe turns an EPosImage into its message, so each refusal's wording is fixed
 * by the tests. Beyond worked conversions, the tests feed in headers that lie about sizes, every
 * truncated prefix of valid files, and a seeded mutation loop; each must end in the documented
 * exception type, never a read past the data.
 */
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
#include "tests/support/image_fixtures.h"

#include <zlib.h>

namespace pos::escpos {

namespace {

// Appends the low n bytes of v, least significant first, which is the byte order of every bitmap
// header field.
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
  // 62 is the 14-byte file header, the 40-byte info header and the two 4-byte palette entries that
  // Bytes writes; any other value points the reader elsewhere.
  uint32_t inicioPixels = 62;
  uint16_t bpp = 1;

  std::string Bytes() const {
    const int w = largura >= 0 ? largura : static_cast<int>(linhas.empty() ? 0 : linhas[0].size());
    // The stride comes from the first row's real length, not from largura, so a lying width leaves
    // the pixel data unchanged. Example: 10 dots gives (10 + 31) / 32 * 4 = 4 bytes per row.
    const uint32_t stride = ((static_cast<uint32_t>(linhas.empty() ? 0 : linhas[0].size()) + 31) / 32) * 4;
    std::string dados;
    // Rows are written last-to-first so the file is bottom-up, as a positive height declares.
    for (auto it = linhas.rbegin(); it != linhas.rend(); ++it) {
      std::string row(stride, '\0');
      for (size_t x = 0; x < it->size(); ++x)
        if ((*it)[x] == '1') row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
      dados += row;
    }
    std::string s = "BM";
    // The total file size is always computed from the real data, so only the fields the tests
    // change can lie.
    PutLE(s, 62 + static_cast<uint32_t>(dados.size()), 4);
    PutLE(s, 0, 4);
    PutLE(s, inicioPixels, 4);
    PutLE(s, 40, 4);
    PutLE(s, static_cast<uint32_t>(w), 4);
    // A negative altura goes in as its two's complement, which is how a top-down height is stored.
    PutLE(s, static_cast<uint32_t>(altura != 0 ? altura : static_cast<int32_t>(linhas.size())), 4);
    PutLE(s, 1, 2);
    PutLE(s, bpp, 2);
    PutLE(s, 0, 4);
    // The all-ones sentinel keeps 0 free, so a test can write a size field of zero.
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

// Inversion is on by default, so the file's dark bits (0) come out as printed dots.
Raster ConverteMono(const std::string& arquivo, bool inverte = true) {
  std::istringstream in(arquivo);
  Raster r;
  BMPMonoToRasterStr(in, inverte, r.w, r.h, r.bytes);
  return r;
}

// Only EPosImage is caught. An EStreamRead or any other exception leaves through here and fails
// the test, so an error of the wrong type still shows.
std::string MensagemDe(const std::function<void()>& f) {
  try {
    f();
  } catch (const EPosImage& e) {
    return e.what();
  }
  return "(sem erro)";
}

// Writes the content in binary so the bytes stay as given; the caller removes the file.
std::filesystem::path ArquivoTemp(const std::string& nome, const std::string& conteudo) {
  auto p = std::filesystem::temp_directory_path() / ("escposA_raster_" + nome);
  std::ofstream(p, std::ios::binary) << conteudo;
  return p;
}

}  // namespace

// Width 10 rounds to 16. Inverted, the dark top row gives 0xFF and then 0xC0 (two dots, six blank
// pad bits). The alternating row has dark dots at 0, 2, 4, 6 and 8, giving 0xAA and then 0x80.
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
  // Not inverted, the ten dark bits are 0, and the six pad bits of the second byte are 1: 00111111
  // = 0x3F.
  EXPECT_BYTES(r.bytes, Bytes({0x00, 0x3F}));
}

TEST(RasterMono, RefusesWhatIsNotAMonochromeBitmap) {
  MonoBmp bmp24;
  bmp24.linhas = {"0"};
  bmp24.bpp = 24;
  EXPECT_EQ(MensagemDe([&] { ConverteMono(bmp24.Bytes()); }), "Imagem não é BMP Monocromática");
  // A non-"BM" signature gets the same message as a wrong bit depth.
  EXPECT_EQ(MensagemDe([&] { ConverteMono(std::string("GIF89a") + std::string(40, '\0')); }),
            "Imagem não é BMP Monocromática");
}

TEST(RasterMono, LyingHeadersGiveClearErrors) {
  struct Caso {
    const char* nome;
    std::function<void(MonoBmp&)> estraga;
    std::string mensagem;  // empty: any EPosImage
  };
  // Each case breaks one field of a valid 10 x 2 file. The height of 60000 stays within every size
  // limit, and width 200 needs 28-byte rows where the file has 4, so only the check against the
  // bytes present can refuse them.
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
    // An EStreamRead here escapes MensagemDe and fails the test, so a lying header must raise
    // EPosImage.
    const std::string msg = MensagemDe([&] { ConverteMono(bmp.Bytes()); });
    if (c.mensagem.empty())
      EXPECT_NE(msg, "(sem erro)") << c.nome;
    else
      EXPECT_EQ(msg, c.mensagem) << c.nome;
  }
}

TEST(RasterMono, TruncatedPixelDataIsRefused) {
  MonoBmp bmp;
  // Four 8-dot rows with a 4-byte stride announce 16 bytes of pixels.
  bmp.linhas = {"11111111", "00000000", "11111111", "00000000"};
  std::string arquivo = bmp.Bytes();
  arquivo.resize(arquivo.size() - 8);  // the two top rows (stored last) are gone
  EXPECT_EQ(MensagemDe([&] { ConverteMono(arquivo); }),
            "Bitmap truncado: 16 bytes de pixels anunciados, 8 presentes");
}

// A size field of 0 makes the reader take the pixels up to the end of the stream. Inverted, the
// dark top row prints 0xFF and the light bottom row 0x00.
TEST(RasterMono, SizeFieldZeroReadsToTheEndOfTheStream) {
  MonoBmp bmp;
  bmp.linhas = {"00000000", "11111111"};
  bmp.tamanhoDados = 0;
  Raster r = ConverteMono(bmp.Bytes());
  EXPECT_EQ(r.h, 2);
  EXPECT_BYTES(r.bytes, Bytes({0xFF, 0x00}));
}

TEST(RasterMono, StreamShorterThanTheHeaderIsAReadError) {
  // Three bytes end inside the file header; the 32-byte prefix ends inside the 40-byte info
  // header, which finishes at byte 54.
  EXPECT_THROW(ConverteMono("BM\x01"), EStreamRead);
  MonoBmp bmp;
  bmp.linhas = {"0"};
  EXPECT_THROW(ConverteMono(bmp.Bytes().substr(0, 32)), EStreamRead);
}

// Every call must leave the stream where it found it, including the one that throws, so a caller
// can probe and then read from the same place.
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
  // A 24-bit file is a BMP but fails the monochrome check.
  EXPECT_FALSE(IsBMP(b, true));
  EXPECT_EQ(b.tellg(), 0);
  // Binary mode with an explicit length keeps the embedded zero bytes; from position 1 only three
  // bytes remain.
  std::istringstream c("BM\x00\x00", std::ios::binary);
  c.seekg(1);
  EXPECT_THROW(IsBMP(c, true), EStreamRead);
  EXPECT_EQ(c.tellg(), 1);
  std::istringstream d("B");
  EXPECT_THROW(IsBMP(d), EStreamRead);
}

// With inversion a dot prints when luminosity is at or below the threshold. White at x = 0 stays
// blank and black at x = 1 prints, giving 01000000 = 0x40. Then grey 126 prints and grey 130 does
// not, giving 0x80.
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

TEST(BitmapToRaster, GreyLevelsAroundTheThresholdUseIntegerLuminosity) {
  // (30 R + 59 G + 11 B) / 100: grey 128 is 128, not 127.99..., so it stays
  // blank at threshold 127.
  const struct {
    TPosColor cinza;
    bool imprime;
  } casos[] = {{0x7F7F7F, true}, {0x808080, false}, {0x818181, false}};
  // Worked through: 0x7F gives (30 + 59 + 11) * 127 / 100 = 127, which does not exceed 127 and
  // therefore prints inverted. 0x80 gives exactly 128 and stays blank.
  for (const auto& c : casos) {
    TPosBitmap bmp;
    bmp.SetSize(1, 1, pf24bit);
    bmp.SetPixel(0, 0, c.cinza);
    int w = 0, h = 0;
    AnsiString r;
    BitmapToRasterStr(bmp, true, w, h, r, 127);
    EXPECT_BYTES(r, std::string(1, c.imprime ? '\x80' : '\0')) << std::hex << c.cinza;
  }
}

// Colour bitmaps keep their true width of 9. The black bottom row fills 0xFF and one bit of the
// next byte, 0x80, with zero padding after it. The white top row gives two zero bytes.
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

// A 1-bit bitmap takes the monochrome file route, so its width rounds up to 16. Black at x = 9
// lands in bit 6 of the second byte, which gives 0x40.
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

// R = ceil(AWidth / 8) bytes make up one art line. With width 10 that is 2, so the third byte is
// an incomplete row and is dropped; inversion turns 0x80 and 0x01 into the 16 characters shown.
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

// Checks the reverse conversion. A 3-dot line fills the top bits of one byte, 0xA0, and empty art
// yields zero sizes and an empty raster.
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
  // "101" becomes 0x05, its value read right-aligned, and the 12-character line contributes only
  // its first 8 characters, 0xF0.
  EXPECT_BYTES(r, Bytes({0xF0, 0x05, 0xF0}));

  // Otherwise each line is cut or padded to the byte-rounded width.
  AscIIToRasterStr({"1", "111111111", ""}, w, h, r);
  // Width 1 rounds up to 8: "1" is padded to 0x80, the 9-dot line is cut to 0xFF, and the empty
  // line becomes 0x00.
  EXPECT_BYTES(r, Bytes({0x80, 0xFF, 0x00}));
}

// Three rows fit in one byte per column, top row in bit 7, so columns 0, 1, 2 and 7 read 0x80,
// 0x40, 0x20 and 0x20.
TEST(ColumnSlices, AsciiArtSlicesCarryLineOneInTheTopBit) {
  const std::vector<std::string> art = {"10000000", "01000000", "00100001"};
  int w = 0, h = 0;
  std::vector<AnsiString> fatias;
  AscIIToColumnStr(art, w, h, 0, fatias);
  EXPECT_EQ(w, 8);
  EXPECT_EQ(h, 3);
  ASSERT_EQ(fatias.size(), 1u);
  EXPECT_BYTES(fatias[0], Bytes({0x80, 0x40, 0x20, 0, 0, 0, 0, 0x20}));

  // Three bytes per slice cover 24 dot rows, more than the 3 rows of the art, so one slice
  // remains. Each column now takes 3 bytes with the rows below the art blank, 24 bytes in all;
  // column 7 starts at offset 21.
  AscIIToColumnStr(art, w, h, 3, fatias);
  ASSERT_EQ(fatias.size(), 1u);
  EXPECT_BYTES(fatias[0], Bytes({0x80, 0, 0, 0x40, 0, 0, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0, 0}));
}

TEST(ColumnSlices, RasterSlicesEqualTheAsciiArtRoute) {
  // Different widths, heights and slice sizes, with a pseudo-random pattern.
  unsigned semente = 12345;
  // The widths include ones that are not multiples of 8, and the heights ones that are not
  // multiples of 8 or 24, so partial bytes and partial slices are both covered.
  for (int largura : {1, 7, 8, 13, 24}) {
    for (int altura : {1, 5, 8, 23, 24, 30}) {
      const int bpl = (largura + 7) / 8;
      AnsiString raster;
      for (int i = 0; i < bpl * altura; ++i) {
        // A fixed-seed linear congruential generator, so any failure repeats with the same bytes.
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

// Saving then loading must keep the bitmap 1-bit, keep its size, and keep every pixel's colour.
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

namespace {

using fixtures::BmpFile;
using fixtures::Paleta;

// 2 x 2 pictures, the top-left pixel black and the others white, in every
// depth and header a bitmap may have. Rows are stored bottom-up unless the
// height is negative.
std::vector<std::pair<std::string, std::string>> BitmapsDeDoisPorDois() {
  std::vector<std::pair<std::string, std::string>> casos;
  auto pad = [](std::string linha) {
    linha.resize((linha.size() + 3) / 4 * 4, '\0');
    return linha;
  };
  BmpFile b;
  b.largura = 2;
  b.altura = 2;

  // Palette index 0 is black and 1 is white. Rows are bottom-up, so the first padded row, 0xC0, is
  // the white bottom row, and 0x40 puts black only in the top-left pixel.
  b.bpp = 1;
  b.aposCabecalho = Paleta({0x000000, 0xFFFFFF});
  b.pixels = pad("\xC0") + pad("\x40");
  casos.push_back({"1 bit", b.Bytes()});

  // The 4- and 8-bit cases reuse the two-colour palette, and coresUsadas declares its length.
  b.bpp = 4;
  b.coresUsadas = 2;
  b.pixels = pad("\x11") + pad("\x01");
  casos.push_back({"4 bits, 2 colours", b.Bytes()});

  b.bpp = 8;
  b.pixels = pad(std::string("\x01\x01", 2)) + pad(std::string("\x00\x01", 2));
  casos.push_back({"8 bits, 2 colours", b.Bytes()});

  // From here on the pixels carry colours directly, so the palette and colour count are cleared.
  b.coresUsadas = 0;
  b.bpp = 24;
  b.aposCabecalho.clear();
  const std::string branco3(3, '\xFF'), preto3(3, '\0');
  b.pixels = pad(branco3 + branco3) + pad(preto3 + branco3);
  casos.push_back({"24 bits", b.Bytes()});

  // A negative height stores the rows top first, so the black row comes first.
  BmpFile topo = b;
  topo.altura = -2;
  topo.pixels = pad(preto3 + branco3) + pad(branco3 + branco3);
  casos.push_back({"24 bits top-down", topo.Bytes()});

  BmpFile core = b;
  core.dib = 12;
  casos.push_back({"24 bits, core header", core.Bytes()});

  // These 2-byte pixels use the default 5-5-5 layout with no masks.
  b.bpp = 16;
  const std::string branco16("\xFF\x7F", 2), preto16(2, '\0');
  b.pixels = pad(branco16 + branco16) + pad(preto16 + branco16);
  casos.push_back({"16 bits 5-5-5", b.Bytes()});

  // Compression 3 supplies explicit masks, so the reader must take them from the three words after
  // the header.
  BmpFile b565 = b;
  b565.compressao = 3;
  std::string mascaras;
  fixtures::PutLE(mascaras, 0xF800, 4);
  fixtures::PutLE(mascaras, 0x07E0, 4);
  fixtures::PutLE(mascaras, 0x001F, 4);
  b565.aposCabecalho = mascaras;
  const std::string branco565("\xFF\xFF", 2);
  b565.pixels = pad(branco565 + branco565) + pad(preto16 + branco565);
  casos.push_back({"16 bits 5-6-5 masks", b565.Bytes()});

  // Each 32-bit row is 8 bytes, already a multiple of 4, so it needs no padding. The alpha byte is
  // 0 throughout, yet every pixel must still come out as shown.
  b.bpp = 32;
  const std::string branco4("\xFF\xFF\xFF\x00", 4), preto4(4, '\0');
  b.pixels = branco4 + branco4 + preto4 + branco4;
  casos.push_back({"32 bits, alpha all zero", b.Bytes()});

  // Alpha masks: the top-right pixel is black but fully transparent.
  BmpFile alfa = b;
  // With an alpha mask, the last pixel written, the top-right one, is black with alpha 0, so laid
  // on white it must read white.
  alfa.compressao = 6;
  mascaras.clear();
  for (uint32_t m : {0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u}) fixtures::PutLE(mascaras, m, 4);
  alfa.aposCabecalho = mascaras;
  const std::string brancoOpaco(4, '\xFF'), pretoOpaco("\0\0\0\xFF", 4);
  alfa.pixels = brancoOpaco + brancoOpaco + pretoOpaco + preto4;
  casos.push_back({"32 bits with an alpha mask", alfa.Bytes()});
  return casos;
}

}  // namespace

TEST(TPosBitmap, ReadsBitmapsOfEveryDepthAndLayout) {
  for (const auto& [nome, arquivo] : BitmapsDeDoisPorDois()) {
    TPosBitmap bmp;
    ASSERT_NO_THROW(bmp.LoadFromMemory(arquivo)) << nome;
    // Only the 1-bit file stays 1-bit; every other depth is loaded as 24-bit.
    EXPECT_EQ(bmp.PixelFormat(), nome == "1 bit" ? pf1bit : pf24bit) << nome;
    ASSERT_EQ(bmp.Width(), 2) << nome;
    ASSERT_EQ(bmp.Height(), 2) << nome;
    EXPECT_EQ(bmp.Pixel(0, 0), clPosBlack) << nome;
    EXPECT_EQ(bmp.Pixel(1, 0), clPosWhite) << nome;
    EXPECT_EQ(bmp.Pixel(0, 1), clPosWhite) << nome;
    EXPECT_EQ(bmp.Pixel(1, 1), clPosWhite) << nome;
  }
}

TEST(TPosBitmap, ReadsPngAndJpegWithTransparencyOnWhite) {
  // RGBA: opaque black, transparent black, then two opaque whites.
  const std::vector<uint8_t> rgba = {0, 0, 0, 255, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255};
  TPosBitmap bmp;
  // The transparent black pixel at (1, 0) must be laid on white.
  bmp.LoadFromMemory(fixtures::Png(2, 2, PNG_FORMAT_RGBA, rgba));
  EXPECT_EQ(bmp.PixelFormat(), pf24bit);
  EXPECT_EQ(bmp.Pixel(0, 0), clPosBlack);
  EXPECT_EQ(bmp.Pixel(1, 0), clPosWhite);
  EXPECT_EQ(bmp.Pixel(0, 1), clPosWhite);
  bmp.LoadFromMemory(fixtures::Png(2, 1, PNG_FORMAT_GRAY, {0, 255}));
  EXPECT_EQ(bmp.Pixel(0, 0), clPosBlack);
  EXPECT_EQ(bmp.Pixel(1, 0), clPosWhite);

  // JPEG is lossy: the halves are only nearly black and white.
  const struct {
    const char* nome;
    int componentes;
    bool progressivo;
  } jpegs[] = {{"baseline RGB", 3, false}, {"progressive RGB", 3, true}, {"grey", 1, false}};
  for (const auto& j : jpegs) {
    // Inverted, the left eight dots of each row print and the right eight do not. That tolerates
    // the lossy grey levels as long as they stay on the correct side of the threshold.
    bmp.LoadFromMemory(fixtures::Jpeg(16, 8, j.componentes, fixtures::MetadePreta(16, 8, j.componentes), j.progressivo));
    ASSERT_EQ(bmp.Width(), 16) << j.nome;
    ASSERT_EQ(bmp.Height(), 8) << j.nome;
    int w = 0, h = 0;
    AnsiString raster;
    BitmapToRasterStr(bmp, true, w, h, raster);
    std::string esperado;
    for (int y = 0; y < 8; ++y) esperado += std::string("\xFF\x00", 2);  // the black half prints
    EXPECT_BYTES(raster, esperado) << j.nome;
  }
}

TEST(TPosBitmap, CutShortFilesOfEveryFormatAreRefused) {
  // Every proper prefix of a valid file is refused with EPosImage: no
  // reader may take missing bytes for pixels or decode garbage as a picture.
  std::vector<std::pair<std::string, std::string>> arquivos = BitmapsDeDoisPorDois();
  arquivos.push_back({"PNG", fixtures::Png(3, 2, PNG_FORMAT_RGB, std::vector<uint8_t>(18, 0x80))});
  arquivos.push_back({"JPEG", fixtures::Jpeg(16, 8, 3, fixtures::MetadePreta(16, 8, 3))});
  arquivos.push_back({"progressive JPEG", fixtures::Jpeg(16, 8, 3, fixtures::MetadePreta(16, 8, 3), true)});
  for (const auto& [nome, arquivo] : arquivos) {
    // A PNG whose image data is complete decodes without its end chunk.
    const size_t fim = nome == "PNG" ? arquivo.find("IEND") - 4 : arquivo.size();
    for (size_t n = 0; n < fim; ++n) {
      TPosBitmap bmp;
      EXPECT_THROW(bmp.LoadFromMemory(arquivo.substr(0, n)), EPosImage) << nome << " cut to " << n << " bytes";
      // A failed load must leave the bitmap empty.
      EXPECT_EQ(bmp.Width(), 0);
    }
  }
}

// Each header claims a large image while supplying little data, so the refusal must come from
// comparing sizes before the pixel buffer is allocated.
TEST(TPosBitmap, LyingAndOversizedHeadersAreRefusedBeforeAllocating) {
  auto cabecalho24 = [](int32_t w, int32_t h) {
    BmpFile b;
    b.largura = w;
    b.altura = h;
    return b.Bytes();
  };
  BmpFile quatroBits;
  quatroBits.bpp = 4;
  // 194 x 64035 is 12 422 790 pixels, under the pixel limit, so only the check of the rows' bytes
  // against the data can refuse it.
  quatroBits.largura = 194;
  quatroBits.altura = 64035;
  quatroBits.aposCabecalho = Paleta(std::vector<uint32_t>(16, 0));
  BmpFile semPaleta;
  semPaleta.bpp = 8;
  BmpFile rle;
  rle.bpp = 8;
  rle.compressao = 1;
  rle.aposCabecalho = Paleta(std::vector<uint32_t>(256, 0));
  rle.pixels = std::string(4, '\0');
  BmpFile planos = rle;
  planos.compressao = 0;
  planos.planos = 3;

  // A PNG whose header announces 100000 x 100000 pixels, followed by the
  // start of its image data: only the size is wrong.
  auto bloco = [](const std::string& tipo, const std::string& dados) {
    std::string c;
    for (int i = 3; i >= 0; --i) c.push_back(static_cast<char>(dados.size() >> (8 * i)));
    c += tipo + dados;
    const uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(c.data() + 4), static_cast<uInt>(c.size() - 4)));
    for (int i = 3; i >= 0; --i) c.push_back(static_cast<char>(crc >> (8 * i)));
    return c;
  };
  const std::string pngEnorme =
      "\x89PNG\r\n\x1a\n" +
      bloco("IHDR", std::string("\x00\x01\x86\xa0\x00\x01\x86\xa0\x08\x06\x00\x00\x00", 13)) + bloco("IDAT", "");

  // A JPEG whose frame header claims 65500 x 65500 pixels.
  std::string jpegEnorme = fixtures::Jpeg(8, 8, 1, std::vector<uint8_t>(64, 0));
  const size_t sof = jpegEnorme.find("\xFF\xC0");
  // After the SOF0 marker come a 2-byte length and a 1-byte precision, so offsets 5 and 7 are the
  // height and width fields.
  for (size_t k : {sof + 5, sof + 7}) {
    jpegEnorme[k] = static_cast<char>(0xFF);
    jpegEnorme[k + 1] = static_cast<char>(0xDC);
  }

  const struct {
    const char* nome;
    std::string arquivo;
    std::string mensagem;  // a part of the message
  } casos[] = {
      {"54-byte 24-bit header announcing 4000 x 4000", cabecalho24(4000, 4000), "BMP truncado: 48000000 bytes"},
      {"4-bit header announcing 194 x 64035", quatroBits.Bytes(), "BMP truncado"},
      {"8-bit header without its palette", semPaleta.Bytes(), "paleta de 256 cores incompleta"},
      {"width over 65535", cabecalho24(65536, 1), "Largura do Bitmap [65536]"},
      {"height over 65535", cabecalho24(1, -70000), "Altura do Bitmap [70000]"},
      {"over the pixel limit", cabecalho24(4097, 4096), "excede o limite de 16777216 pixels"},
      {"run-length compression", rle.Bytes(), "compressão 1 não suportada"},
      {"three colour planes", planos.Bytes(), "3 planos"},
      {"header of 20 bytes", std::string("BM") + std::string(12, '\0') + std::string("\x14\0\0\0", 4), "cabeçalho de 20"},
      {"PNG of 100000 x 100000", pngEnorme, "Largura do Bitmap [100000]"},
      {"JPEG of 65500 x 65500", jpegEnorme, "65500 x 65500 pixels excede o limite"},
      {"the 9-byte JPEG", Bytes({0xFF, 0xD8, 0xFF, 0xC4, 0xD8, 0x00, 0x00, 0xFF, 0xFF}), "JPEG inválido"},
      {"GIF", "GIF89a" + std::string(20, '\0'), "formato não reconhecido"},
      {"empty", "", "arquivo vazio"},
  };
  // Only part of each message is required; the failure output prints the whole message.
  for (const auto& c : casos) {
    TPosBitmap bmp;
    const std::string msg = MensagemDe([&] { bmp.LoadFromMemory(c.arquivo); });
    EXPECT_NE(msg.find(c.mensagem), std::string::npos) << c.nome << ": " << msg;
  }
  TPosBitmap bmp;
  // Each side is within the limit, but their product exceeds the pixel limit.
  EXPECT_THROW(bmp.SetSize(65535, 65535), EPosImage);
}

// Both outcomes are accepted; the test only checks that decoding ends cleanly, either with a
// 16-pixel-wide image or with a "JPEG inválido" error.
TEST(TPosBitmap, JpegScansWithUndefinedHuffmanTablesAreRefusedOrDecodedSafely) {
  // Without its Huffman tables the decoder either falls back on the
  // standard ones or refuses; under the sanitizers it must do so cleanly.
  for (bool progressivo : {false, true}) {
    const std::string semTabelas =
        fixtures::SemTabelasHuffman(fixtures::Jpeg(16, 16, 3, fixtures::MetadePreta(16, 16, 3), progressivo));
    TPosBitmap bmp;
    try {
      bmp.LoadFromMemory(semTabelas);
      EXPECT_EQ(bmp.Width(), 16);
    } catch (const EPosImage& e) {
      EXPECT_NE(std::string(e.what()).find("JPEG inválido"), std::string::npos) << e.what();
    }
  }
}

TEST(TPosBitmap, FileErrorsNameTheFile) {
  const auto p = ArquivoTemp("cortado.png", fixtures::Png(2, 1, PNG_FORMAT_GRAY, {0, 255}).substr(0, 40));
  TPosBitmap bmp;
  const std::string msg = MensagemDe([&] { bmp.LoadFromFile(p.string()); });
  // rfind at position 0 tests that the message begins with the file name prefix.
  EXPECT_EQ(msg.rfind("Imagem " + p.string() + ": PNG inválido", 0), 0u) << msg;
  std::filesystem::remove(p);
  EXPECT_EQ(MensagemDe([&] { bmp.LoadFromFile("/nonexistent/escposA.png"); }),
            "Imagem /nonexistent/escposA.png: não foi possível abrir o arquivo");
}

// In the top row "01", the file's 0 bit is dark, so (0, 0) loads as black.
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
    // Changes fall within the first 62 bytes, the headers and palette, where the sizes and offsets
    // live.
    for (int m = 0; m < mudancas; ++m) arquivo[proximo() % 62] = static_cast<char>(proximo());
    if (proximo() % 3 == 0) arquivo.resize(proximo() % (arquivo.size() + 1));
    // Keep the signature and the 1-bit fields often enough to reach the pixel reading.
    if (proximo() % 2 == 0 && arquivo.size() >= 30) {
      arquivo[0] = 'B';
      arquivo[1] = 'M';
      // Offset 26 holds the planes field and offset 28 the bits per pixel, both set to 1 so the
      // mutated file passes the monochrome check.
      arquivo.replace(26, 4, std::string("\x01\x00\x01\x00", 4));
    }
    try {
      Raster r = ConverteMono(arquivo);
      // Any raster produced must hold exactly w / 8 bytes per row for h rows.
      EXPECT_EQ(r.bytes.size(), static_cast<size_t>(r.w / 8) * static_cast<size_t>(r.h));
    } catch (const EPosImage&) {
    } catch (const EStreamRead&) {
    }
    // The general loader catches only EPosImage, so an EStreamRead or a crash here fails the test.
    TPosBitmap b;
    try {
      b.LoadFromMemory(arquivo);
    } catch (const EPosImage&) {
    }
  }
}

}  // namespace pos::escpos
