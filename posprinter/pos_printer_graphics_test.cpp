// Barcode data clean-up, <bmp> and <mp_pos> blocks, page-mode helpers,
// height estimates and the direct image and logo operations.
#include <sstream>

#include "escpos/raster_image.h"
#include "posprinter/pos_printer.h"
#include "tests/support/pos_printer_fixtures.h"

namespace pos::posprinter {

namespace {

// Standard Base64 encoding for the tests. Each three bytes become four characters, and a tail of
// one byte is padded with "==" while a tail of two takes "=".
std::string Base64(const std::string& S) {
  static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string r;
  size_t i = 0;
  for (; i + 2 < S.size(); i += 3) {
    // Packs the three bytes into 24 bits, which are then read out as four 6-bit indices into k.
    const uint32_t v = (uint8_t(S[i]) << 16) | (uint8_t(S[i + 1]) << 8) | uint8_t(S[i + 2]);
    r += {k[v >> 18], k[(v >> 12) & 63], k[(v >> 6) & 63], k[v & 63]};
  }
  if (S.size() - i == 1) {
    const uint32_t v = uint8_t(S[i]) << 16;
    r += {k[v >> 18], k[(v >> 12) & 63], '=', '='};
  } else if (S.size() - i == 2) {
    const uint32_t v = (uint8_t(S[i]) << 16) | (uint8_t(S[i + 1]) << 8);
    r += {k[v >> 18], k[(v >> 12) & 63], k[(v >> 6) & 63], '='};
  }
  return r;
}

// An 8 x 1 monochrome bitmap whose leftmost pixel is black.
std::string BitmapUmPontoPreto(escpos::TPosPixelFormat AFormato = escpos::pf1bit) {
  // The bitmap is built and serialized by the image library; the 1-bit default serializes to 66
  // bytes, as the stream test's log line shows.
  escpos::TPosBitmap b;
  b.SetSize(8, 1, AFormato);
  b.SetPixel(0, 0, escpos::clPosBlack);
  std::ostringstream s;
  b.SaveToStream(s);
  return s.str();
}

// GS ( L print of an 8 x 1 raster whose first dot prints, then GS ( L print.
const std::string kImagemUmPonto = Bytes({0x1D, 0x28, 0x4C, 0x0B, 0x00, 0x30, 0x70, 0x30, 0x01, 0x01, 0x31, 0x08,
                                          0x00, 0x01, 0x00, 0x80, 0x1D, 0x28, 0x4C, 0x02, 0x00, 0x30, 0x32});

void Gravar(const std::string& ACaminho, const std::string& ADados) {
  // Binary mode writes the bitmap bytes with no newline translation.
  std::ofstream f(ACaminho, std::ios::binary);
  f << ADados;
}

}  // namespace

TEST(PosPrinterGraphics, BarcodeDataIsCleanedPerSymbology) {
  TPosPrinter e;
  struct Caso {
    const char* Tag;
    std::string Dados;
    std::string Esperado;
  } casos[] = {
      {"<ean13>", "789-100", "000000789100"},
      {"<ean13>", "12345678901234", "123456789012"},
      {"<ean8>", "12a3", "0000123"},
      {"<upca>", "1", "00000000001"},
      {"<upce>", "0-12-345", "012345"},
      {"<inter>", "12345", "012345"},
      {"<inter>", "1234", "1234"},
      {"<code39>", "Ab-1 $%*+./z", "A-1 $%*+./"},
      {"<codabar>", "a1:B$x+e", "a1:B$+"},
      {"<code93>", "abc\xC3\xA7" "1", "abc1"},
      {"<code128>", "a\x01\xFF", "a\x01\xFF"},
      {"<code128c>", "12x34", "1234"},
      {"<std>", "9a8", "98"},
      {"<code11>", "1-2", "12"},
      {"<msi>", "m5", "5"},
      {"<ean13>", "sem digitos", "000000000000"},
      {"<code128>", std::string(300, 'x'), std::string(255, 'x')},
  };
  // Each case runs on the same engine, since the clean-up depends only on the tag and the data.
  for (const auto& c : casos) EXPECT_BYTES(e.AjustarCodBarras(c.Dados, c.Tag), c.Esperado) << c.Tag << " " << c.Dados;
}

TEST(PosPrinterGraphics, BmpBlockTakesAsciiArtBase64OrAPath) {
  TPastaTemporaria pasta;
  TPosPrinter e;
  e.SetModelo(escpos::ppEscPosEpson);

  // Two lines of ten dots: a raster 10 wide (two bytes a row), 2 high.
  EXPECT_BYTES(e.DecodificarTagsFormatacao("<bmp> 1010101010\n0101010101 </bmp>"),
               Bytes({0x1D, 0x28, 0x4C, 0x0E, 0x00, 0x30, 0x70, 0x30, 0x01, 0x01, 0x31, 0x0A, 0x00, 0x02, 0x00,
                      0xAA, 0x80, 0x55, 0x40, 0x1D, 0x28, 0x4C, 0x02, 0x00, 0x30, 0x32}));

  // The same bitmap, given as Base64 and then as a file path, must produce identical bytes.
  const std::string bmp = BitmapUmPontoPreto();
  EXPECT_BYTES(e.DecodificarTagsFormatacao("<bmp>" + Base64(bmp) + "</bmp>"), kImagemUmPonto);

  const std::string arquivo = pasta.Arquivo("ponto.bmp");
  Gravar(arquivo, bmp);
  EXPECT_BYTES(e.DecodificarTagsFormatacao("<bmp>" + arquivo + "</bmp>"), kImagemUmPonto);

  // A whitespace-only block is trimmed to nothing, leaving just the text around it.
  EXPECT_EQ(e.DecodificarTagsFormatacao("a<bmp>  </bmp>b"), "ab");

  // Lines of 0 and 1 make a drawing however short they are: 2 x 2 dots.
  EXPECT_BYTES(e.DecodificarTagsFormatacao("<bmp>\n10\r\n01\n</bmp>"),
               Bytes({0x1D, 0x28, 0x4C, 0x0C, 0x00, 0x30, 0x70, 0x30, 0x01, 0x01, 0x31, 0x02, 0x00, 0x02, 0x00,
                      0x80, 0x40, 0x1D, 0x28, 0x4C, 0x02, 0x00, 0x30, 0x32}));
}

// Each limit must raise EPosImage with its own message, checked as a substring of what().
TEST(PosPrinterGraphics, DrawingsBeyondTheRasterLimitsAreRefusedUnbuilt) {
  TPosPrinter e;
  e.SetModelo(escpos::ppEscPosEpson);
  const struct {
    const char* nome;
    std::string desenho;
    std::string mensagem;
  } casos[] = {
      {"a first line wider than 65535 dots", std::string(65536, '1') + "\n1", "Desenho de 65536 pontos de largura"},
      {"more than 65535 lines", [] {
         // 65536 lines of a single dot, one more line than the limit allows.
         std::string d;
         for (int i = 0; i < 65536; ++i) d += "1\n";
         return d;
       }(), "Desenho de 65536 linhas"},
      // The shape that cost the square of the ticket's length: one long
      // line over thousands of short ones.
      {"32000 dots wide and 16001 lines", std::string(32000, '1') + [] {
         // 16000 extra lines under a 32000-dot first line give 16001 rows; each side is within its
         // own limit but the area is not.
         std::string d;
         for (int i = 0; i < 16000; ++i) d += "\n1";
         return d;
       }(), "Desenho de 32000 x 16001 pontos excede o limite"},
  };
  for (const auto& c : casos) {
    // Acceptance is a failure, and an exception of any type other than EPosImage escapes the catch
    // and fails the test as well.
    try {
      e.DecodificarTagsFormatacao("<bmp>" + c.desenho + "</bmp>");
      ADD_FAILURE() << c.nome << ": accepted";
    } catch (const escpos::EPosImage& x) {
      EXPECT_NE(std::string(x.what()).find(c.mensagem), std::string::npos) << c.nome << ": " << x.what();
    }
  }
}

TEST(PosPrinterGraphics, BmpBlockWithAMissingFileOrBrokenDataRaises) {
  TPosPrinter e;
  e.SetModelo(escpos::ppEscPosEpson);
  try {
    // The exact message carries the path as written in the block.
    e.DecodificarTagsFormatacao("<bmp>/nao/existe.bmp</bmp>");
    FAIL();
  } catch (const escpos::EPosPrinterException& x) {
    EXPECT_STREQ(x.what(), "Arquivo: /nao/existe.bmp não encontrado");
  }
  // Not Base64 (a "*" inside): taken as a file name, which does not exist.
  EXPECT_THROW(e.DecodificarTagsFormatacao("<bmp>QUJD*EFG</bmp>"), escpos::EPosPrinterException);
  // Valid Base64 that is no bitmap.
  EXPECT_ANY_THROW(e.DecodificarTagsFormatacao("<bmp>" + Base64("isto nao e um bitmap, nem perto disso") + "</bmp>"));
}

TEST(PosPrinterGraphics, PositionBlockReadsXAndY) {
  TPosPrinter e;
  e.SetModelo(escpos::ppEscPosEpson);
  struct Caso {
    const char* Conteudo;
    int X, Y;
  } casos[] = {{"10,20", 10, 20}, {"15", 15, 0}, {"a,b", 0, 0}, {" 7 , 8 ", 7, 8}, {",3", 0, 3}};
  for (const auto& c : casos) {
    // Expects ESC $ with X and then GS $ with Y, each as a low byte followed by a high byte. The "
    // 7 , 8 " case shows that spaces around the numbers are accepted.
    EXPECT_BYTES(e.ProcessarPosicionaXY(c.Conteudo),
                 Bytes({0x1B, 0x24, c.X & 0xFF, c.X >> 8, 0x1D, 0x24, c.Y & 0xFF, c.Y >> 8}))
        << c.Conteudo;
  }
}

TEST(PosPrinterGraphics, RegionDescriptionAndHeightEstimates) {
  TPosPrinter e;
  // With the default spacing of 0, the <mp_espaco> block carries 0.
  EXPECT_EQ(e.ConfigurarRegiaoModoPagina(0, 0, 400, 500, escpos::dirEsquerdaParaDireita),
            "<mp_direcao>0</mp_direcao><mp_esquerda>0</mp_esquerda><mp_topo>0</mp_topo>"
            "<mp_altura>400</mp_altura><mp_largura>500</mp_largura><mp_espaco>0</mp_espaco>"
            "</mp_configurar>");
  EXPECT_EQ(e.CalcularAlturaQRCodeAlfaNumM(std::string(19, 'A')), 248);
  EXPECT_EQ(e.CalcularAlturaQRCodeAlfaNumM(std::string(20, 'A')), 280);
  // 599 characters fall in the last version: (77 + 10) * 8 = 696.
  EXPECT_EQ(e.CalcularAlturaQRCodeAlfaNumM(std::string(599, 'A')), 696);
  try {
    e.CalcularAlturaQRCodeAlfaNumM(std::string(600, 'A'));
    FAIL();
  } catch (const escpos::EPosPrinterException& x) {
    EXPECT_STREQ(x.what(), "QRCode muito grande");
  }
  // Spacing 0 counts as 60 here: 3 * (60 + 2) = 186. Dividing those 186 dots by 0 + 2 gives 93
  // lines.
  EXPECT_EQ(e.CalcularAlturaTexto(3), 186);
  EXPECT_EQ(e.CalcularLinhasAltura(186), 93);
  EXPECT_EQ(e.CalcularLinhasAltura(5), 2);  // 2.5: halves go to the even neighbour
  EXPECT_EQ(e.CalcularLinhasAltura(7), 4);  // 3.5
  e.SetEspacoEntreLinhas(30);
  // At spacing 30 both estimates use 32 dots per line: 2 * 32 = 64, and 64 / 32 = 2.
  EXPECT_EQ(e.CalcularAlturaTexto(2), 64);
  EXPECT_EQ(e.CalcularLinhasAltura(64), 2);
}

TEST_F(EngineFixture, LogoOperationsKeepSettingsGivenAsNegative) {
  UsarEpsonNoArquivo();
  Engine.Ativar();
  // The -1 arguments keep the defaults checked below, and the print command sent carries key codes
  // 0x20, 0x20 and factors 2, 1.
  Engine.ImprimirLogo(-1, -1, 2, -1);
  EXPECT_EQ(Engine.ConfigLogo().KeyCode1, 32);
  EXPECT_EQ(Engine.ConfigLogo().KeyCode2, 32);
  EXPECT_EQ(Engine.ConfigLogo().FatorX, 2);
  EXPECT_EQ(Engine.ConfigLogo().FatorY, 1);
  // The erase command takes the new key codes, which are also kept in ConfigLogo.
  Engine.ApagarLogo(48, 49);
  EXPECT_EQ(Engine.ConfigLogo().KeyCode1, 48);
  EXPECT_EQ(Engine.ConfigLogo().KeyCode2, 49);
  EXPECT_BYTES(Enviado(), epson::Init850 + Bytes({0x1D, 0x28, 0x4C, 0x06, 0x00, 0x30, 0x45, 0x20, 0x20, 0x02, 0x01}) +
                              Bytes({0x1D, 0x28, 0x4C, 0x04, 0x00, 0x30, 0x42, 0x30, 0x31}));
  EXPECT_TRUE(LogContem("ImprimirLogo( -1, -1, 2, -1 )"));
  EXPECT_TRUE(LogContem("ApagarLogo( 48, 49 )"));
}

TEST_F(EngineFixture, ImageFileIsPrintedOnlyWhenItIsAMonochromeBitmap) {
  UsarEpsonNoArquivo();
  const std::string mono = Pasta.Arquivo("mono.bmp");
  const std::string cor = Pasta.Arquivo("cor.bmp");
  Gravar(mono, BitmapUmPontoPreto());
  Gravar(cor, BitmapUmPontoPreto(escpos::pf24bit));
  EXPECT_TRUE(Engine.ValidaLogoBmp(mono));
  // Surrounding spaces are trimmed, so the padded path still validates.
  EXPECT_TRUE(Engine.ValidaLogoBmp("  " + mono + " "));
  // A 24-bit bitmap is refused, so only the monochrome file passes.
  EXPECT_FALSE(Engine.ValidaLogoBmp(cor));
  EXPECT_FALSE(Engine.ValidaLogoBmp(Pasta.Arquivo("nada.bmp")));
  EXPECT_FALSE(Engine.ValidaLogoBmp("   "));

  Engine.Ativar();
  // The invalid file is logged and skipped without sending anything.
  Engine.ImprimirImagemArquivo(cor);
  EXPECT_TRUE(LogContem("ImprimirImagemArquivo( " + cor + " ) é inválido"));
  EXPECT_EQ(Enviado(), "");
  Engine.ImprimirImagemArquivo(mono);
  std::istringstream stream(BitmapUmPontoPreto());
  Engine.ImprimirImagemStream(stream);
  EXPECT_BYTES(Enviado(), epson::Init850 + kImagemUmPonto + kImagemUmPonto);
  // The stream path sends the same bytes as the file path, and its log reports the 66 bytes
  // measured before printing.
  EXPECT_TRUE(LogContem("ImprimirImagemStream( 66 bytes )"));
}

}  // namespace pos::posprinter
