#include "tools/paper_picture.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "escpos/printer_models.h"

namespace pos::tools {

namespace {

std::string Executar(const std::string& AComando) {
  std::string out;
  if (FILE* p = popen(AComando.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

std::string Temporario(const std::string& ANome) {
  return ::testing::TempDir() + "/picture_" + std::to_string(getpid()) + "_" + ANome;
}

// The engine's bytes for a tagged text on model AModelo.
AnsiString Codificar(const std::string& AModelo, const std::string& ATexto) {
  const std::string txt = Temporario("in.txt");
  std::ofstream(txt) << ATexto;
  return Executar(std::string(POSPRINT_BIN) + " encode --codepage utf8 --model '" + AModelo + "' " + txt);
}

std::string Escanear(const TFiguraPapel& AFigura) {
  const std::string png = Temporario("scan.png");
  GravarPng(AFigura, png);
  // Binary: the data's bytes as they are, without a guess at their charset.
  return Executar("zbarimg -q --raw -Sbinary " + png + " 2>/dev/null");
}

int Tinta(const TFiguraPapel& F, int y0, int y1, int& xMin, int& xMax) {
  int n = 0;
  xMin = F.Largura;
  xMax = -1;
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < F.Largura; ++x)
      if (F.Ponto(x, y)) {
        ++n;
        xMin = std::min(xMin, x);
        xMax = std::max(xMax, x);
      }
  return n;
}

}  // namespace

// Each symbol the engine emits, on each model whose symbol bytes differ,
// drawn and then read back by a barcode scanner: the picture carries the
// data the ticket asked for.
TEST(PaperPicture, EverySymbolTheEngineEmitsScansBackToItsData) {
  struct TCaso {
    const char* Tag;
    const char* Dados;
    const char* Lido;  // what the scanner reads (check digits added)
  };
  const TCaso casos[] = {
      {"ean13", "789012345678", "7890123456784"}, {"ean8", "1234567", "12345670"},
      {"upca", "01234567890", "012345678905"},    {"code39", "ABC-123", "ABC-123"},
      {"code93", "ABC-123", "ABC-123"},           {"code128", "Pedido 42", "Pedido 42"},
      {"codabar", "A12345B", "A12345B"},          {"inter", "12345678", "12345678"},
      {"qrcode", "https://example.com/pedido/42?x=S\xC3\xA3o", "https://example.com/pedido/42?x=S\xC3\xA3o"},
  };
  const char* modelos[] = {"EPSON", "BEMATECH", "DARUMA", "VOX",  "DIEBOLD", "CUSTOM",
                           "STAR",  "ZJIANG",   "GPRINTER", "DATECS", "SUNMI"};
  TPreviewOptions o;
  for (const char* modelo : modelos) {
    const std::optional<escpos::TPosPrinterModelo> m = escpos::ModeloPorArgumento(modelo);
    ASSERT_TRUE(m) << modelo;
    o.Modelo = *m;
    for (const TCaso& c : casos) {
      const std::string tag = c.Tag;
      const AnsiString job = Codificar(modelo, "<" + tag + ">" + c.Dados + "</" + tag + ">\n");
      if (job.empty()) continue;  // the model has no such symbol
      std::string lido = Escanear(DesenharJob(job, o));
      while (!lido.empty() && lido.back() == '\n') lido.pop_back();
      // Scanners report UPC-A as EAN-13 with a leading zero.
      if (tag == "upca" && lido.size() == 13 && lido[0] == '0') lido.erase(0, 1);
      EXPECT_EQ(lido, c.Lido) << modelo << " <" << tag << ">: " << RenderPreview(job, o);
    }
  }
}

TEST(PaperPicture, SizesAndPixelFacts) {
  TPreviewOptions o;
  const int largura = 576 + 2 * kMargemPapel;
  {
    // A centred "I": its ink is centred on the paper within one cell.
    const TFiguraPapel f = DesenharJob("\x1B" "a\x01I\n", o);
    EXPECT_EQ(f.Largura, largura);
    int x0, x1;
    ASSERT_GT(Tinta(f, 0, f.Altura, x0, x1), 0);
    EXPECT_LE(std::abs((x0 + x1) / 2 - largura / 2), 12);
  }
  {
    // Double width doubles the ink's width.
    const TFiguraPapel f1 = DesenharJob("HH\n", o);
    const TFiguraPapel f2 = DesenharJob("\x1D!\x10HH\n", o);
    int a0, a1, b0, b1;
    Tinta(f1, 0, f1.Altura, a0, a1);
    Tinta(f2, 0, f2.Altura, b0, b1);
    EXPECT_NEAR(b1 - b0 + 1, 2 * (a1 - a0 + 1), 2);
  }
  {
    // Inverted text: its cell is mostly black.
    const TFiguraPapel f = DesenharJob("\x1D" "B\x01 \n", o);
    int x0, x1;
    EXPECT_EQ(Tinta(f, 0, f.Altura, x0, x1), 12 * 24);
  }
  {
    // Upside down: a left-aligned line's ink moves to the right end, and
    // the picture is the normal one turned by 180 degrees within the line.
    const TFiguraPapel normal = DesenharJob("AB\n", o);
    const TFiguraPapel girada = DesenharJob("\x1B{\x01" "AB\n", o);
    ASSERT_EQ(normal.Altura, girada.Altura);
    const int topo = 8, altura = 24;  // the first line's rows
    for (int y = 0; y < altura; ++y)
      for (int x = 0; x < 576; ++x)
        ASSERT_EQ(girada.Ponto(kMargemPapel + x, topo + y),
                  normal.Ponto(kMargemPapel + 575 - x, topo + altura - 1 - y))
            << x << "," << y;
  }
  {
    // A raster image's pixels are its bitmap: GS v 0, 2 bytes by 3 rows.
    const AnsiString bits("\xF0\x0F\xAA\x55\x81\x18", 6);
    const TFiguraPapel f = DesenharJob(AnsiString("\x1Dv0\x00\x02\x00\x03\x00", 8) + bits, o);
    int y0 = -1;
    for (int y = 0; y < f.Altura && y0 < 0; ++y)
      for (int x = 0; x < f.Largura; ++x)
        if (f.Ponto(x, y)) {
          y0 = y;
          break;
        }
    ASSERT_GE(y0, 0);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 16; ++x)
        EXPECT_EQ(f.Ponto(kMargemPapel + x, y0 + y),
                  ((static_cast<unsigned char>(bits[y * 2 + x / 8]) >> (7 - x % 8)) & 1) != 0)
            << x << "," << y;
  }
}

// Truncated sequences, images bigger than the bytes sent, a 10 MB job: a
// picture, bounded in height, never a crash.
TEST(PaperPicture, BadInputGivesABoundedPicture) {
  TPreviewOptions o;
  const AnsiString casos[] = {
      AnsiString("\x1Dv0\x00\xFF\xFF\xFF\xFF\x01\x02", 10),  // image bigger than the job
      AnsiString("\x1D(k\x05\x00\x31P0ab", 10),              // QR data cut off
      AnsiString("\x1Dk\x02" "123", 6),                       // barcode without its NUL
      AnsiString("\x1B*\x21\x40\x00\x01", 6),                 // column image cut off
      AnsiString("\x1D(L\x0A\x00\x30\x70\x30\x01\x01\x31\xFF\x7F\xFF\x7F", 16),  // huge stored graphics
  };
  for (const AnsiString& c : casos) {
    const TFiguraPapel f = DesenharJob(c, o);
    EXPECT_GT(f.Altura, 0);
    EXPECT_LE(f.Altura, kAlturaMaximaPapel);
  }
  // 10 MB: a megabyte of text, then two raster images of 576 x 65535 dots
  // (text alone would only make the sanitizer build slow, not the test
  // stronger).
  const AnsiString imagem = AnsiString("\x1Dv0\x00\x48\x00\xFF\xFF", 8) + AnsiString(72 * 65535, '\x55');
  const AnsiString job = AnsiString((1 << 20) + 4096, 'x') + "\n" + imagem + imagem;
  ASSERT_GE(job.size(), 10u << 20);
  const TFiguraPapel grande = DesenharJob(job, o);
  EXPECT_EQ(grande.Altura, kAlturaMaximaPapel);
  EXPECT_TRUE(grande.Cortada);
}

// posprint preview --png: the picture, or a clear error naming the file.
TEST(PaperPicture, PreviewPngWritesThePictureOrSaysWhyNot) {
  const std::string job = Temporario("job.bin");
  std::ofstream(job, std::ios::binary) << "ABC\n\x1DV\x01";
  const std::string png = Temporario("job.png");
  EXPECT_EQ(Executar(std::string(POSPRINT_BIN) + " preview --png " + png + " " + job + " 2>&1; echo rc=$?"), "rc=0\n");
  std::ifstream f(png, std::ios::binary);
  std::string cab(8, '\0');
  f.read(cab.data(), 8);
  EXPECT_EQ(cab, "\x89PNG\r\n\x1A\n");
  const std::string erro =
      Executar(std::string(POSPRINT_BIN) + " preview --png /nonexistent/dir/x.png " + job + " 2>&1; echo rc=$?");
  EXPECT_NE(erro.find("/nonexistent/dir/x.png: No such file or directory"), std::string::npos) << erro;
  EXPECT_NE(erro.find("rc=1"), std::string::npos) << erro;
}

}  // namespace pos::tools
