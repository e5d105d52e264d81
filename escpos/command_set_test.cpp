/*
 * Google Test cases for the base command set TPosPrinterClass and its configuration records. They
 * cover clearing the sequence table, record defaults and QR clamping, and a fresh base that emits
 * only passed-through text and feeds. They also cover line spacing, the font on/off table, the
 * info list, and turning image files and streams into raster data. TTestEngine plays the engine,
 * and TEcoImagem echoes what the image helpers pass on.
 */
#include "escpos/command_set.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "escpos/raster_image.h"
#include "tests/support/expect_bytes.h"
#include "tests/support/scripted_engine.h"

namespace pos::escpos {

namespace {

// A base command set whose image operations echo their arguments, to see
// what the image helpers hand on.
class TEcoImagem : public TPosPrinterClass {
 public:
  using TPosPrinterClass::TPosPrinterClass;
  // Echoes width, height and raster so a test can compare the whole string with what the helper
  // decoded. For example, 8, 1 and "\x80" give "IMG 8x1:\x80".
  AnsiString ComandoImprimirImagemRasterStr(const AnsiString& R, int W, int H) override {
    return "IMG " + std::to_string(W) + "x" + std::to_string(H) + ":" + R;
  }
  AnsiString ComandoGravarLogoRasterStr(const AnsiString& R, int W, int H) override {
    return "LOGO " + std::to_string(W) + "x" + std::to_string(H) + ":" + R;
  }
};

// A 1-bit bitmap of width 8 and one row with only the leftmost pixel dark.
std::string BmpUmPontoEscuro() {
  // Eight pixels in one row fill exactly one raster byte. Only pixel 0 is dark, so the expected
  // raster is the single byte 0x80.
  TPosBitmap bmp;
  bmp.SetSize(8, 1, pf1bit);
  bmp.SetPixel(0, 0, clPosBlack);
  std::stringstream ss;
  bmp.SaveToStream(ss);
  return ss.str();
}

}  // namespace

// Clear empties every sequence but resets line feed to 0x0A and page feed to 0x0C. It even
// replaces a line feed that was set to "\r\n".
TEST(TPosComandos, ClearLeavesOnlyLineAndPageFeed) {
  TPosComandos c;
  c.Zera = "x";
  c.Beep = "y";
  c.PuloDeLinha = "\r\n";
  c.Clear();
  EXPECT_BYTES(c.PuloDeLinha, Bytes({0x0A}));
  EXPECT_BYTES(c.PuloDePagina, Bytes({0x0C}));
  EXPECT_TRUE(c.Zera.empty());
  EXPECT_TRUE(c.Beep.empty());
  EXPECT_TRUE(c.ImprimePagina.empty());
}

// Checks the defaults of the drawer, logo, page-mode and column-ratio records.
TEST(ConfigRecords, DefaultsAndQrClamping) {
  TConfigGaveta g;
  EXPECT_EQ(g.TempoON, 50);
  EXPECT_EQ(g.TempoOFF, 200);
  EXPECT_FALSE(g.SinalInvertido);
  TConfigLogo l;
  EXPECT_EQ(l.KeyCode1, 32);
  EXPECT_EQ(l.KeyCode2, 32);
  EXPECT_EQ(l.FatorX, 1);
  EXPECT_EQ(l.FatorY, 1);
  TConfigModoPagina mp;
  EXPECT_EQ(mp.Direcao, dirEsquerdaParaDireita);
  TPosRazaoColunaFonte razao;
  EXPECT_DOUBLE_EQ(razao.Condensada, 0.75);
  EXPECT_DOUBLE_EQ(razao.Expandida, 2.0);

  // The QR setters clamp their input. Module width ends in 1..16 (0 gives 1, 99 gives 16). A
  // negative error level gives 0, while 3 is kept. SetTipo(7) leaves 2 and SetTipo(0) gives 1.
  TConfigQRCode q;
  EXPECT_EQ(q.Tipo(), 2);
  EXPECT_EQ(q.LarguraModulo(), 4);
  EXPECT_EQ(q.ErrorLevel(), 0);
  q.SetLarguraModulo(0);
  EXPECT_EQ(q.LarguraModulo(), 1);
  q.SetLarguraModulo(99);
  EXPECT_EQ(q.LarguraModulo(), 16);
  q.SetErrorLevel(-5);
  EXPECT_EQ(q.ErrorLevel(), 0);
  q.SetErrorLevel(3);
  EXPECT_EQ(q.ErrorLevel(), 3);
  q.SetTipo(7);
  EXPECT_EQ(q.Tipo(), 2);
  q.SetTipo(0);
  EXPECT_EQ(q.Tipo(), 1);
}

// A fresh base is named "Texto", has no unsupported tags and an empty info list, and builds every
// model-specific command as empty.
TEST(TPosPrinterClass, FreshBaseBuildsNothingButTextAndFeeds) {
  TTestEngine engine;
  TPosPrinterClass base(&engine);
  EXPECT_EQ(base.ModeloStr(), "Texto");
  EXPECT_EQ(base.PosPrinter(), &engine);
  EXPECT_TRUE(base.TagsNaoSuportadas().empty());
  EXPECT_EQ(base.Info().Count(), 0);

  EXPECT_TRUE(base.ComandoPaginaCodigo(pc850).empty());
  EXPECT_TRUE(base.ComandoGaveta(1).empty());
  for (int f = ftNormal; f <= ftAlturaDupla; ++f) {
    EXPECT_TRUE(base.ComandoFonte(static_cast<TPosTipoFonte>(f), true).empty());
    EXPECT_TRUE(base.ComandoFonte(static_cast<TPosTipoFonte>(f), false).empty());
  }
  EXPECT_TRUE(base.ComandoConfiguraModoPagina().empty());
  EXPECT_TRUE(base.ComandoPosicionaModoPagina({10, 20}).empty());
  EXPECT_TRUE(base.ComandoCarregaCheque(true, 5).empty());
  EXPECT_TRUE(base.ComandoEjetarCheque().empty());
  EXPECT_TRUE(base.ComandoLerCMC7(5).empty());
  EXPECT_TRUE(base.LeituraCheque().empty());
  EXPECT_TRUE(base.ComandoImprimirImagemRasterStr("\xFF", 8, 1).empty());
  EXPECT_TRUE(base.ComandoLogo().empty());
  EXPECT_TRUE(base.ComandoGravarLogoRasterStr("\xFF", 8, 1).empty());
  EXPECT_TRUE(base.ComandoApagarLogo().empty());
  EXPECT_TRUE(base.ComandoInicializa().empty());
  EXPECT_TRUE(base.LerInfo().empty());

  // Barcode and QR data pass through unchanged, zero byte included. Skipping n lines gives n pairs
  // of space and line feed, and nothing for 0 or a negative count.
  EXPECT_BYTES(base.ComandoCodBarras("<ean13>", "123"), "123");
  EXPECT_BYTES(base.ComandoQrCode(Bytes({0x00, 0x41})), Bytes({0x00, 0x41}));
  EXPECT_BYTES(base.ComandoPuloLinhas(3), Bytes({0x20, 0x0A, 0x20, 0x0A, 0x20, 0x0A}));
  EXPECT_TRUE(base.ComandoPuloLinhas(0).empty());
  EXPECT_TRUE(base.ComandoPuloLinhas(-2).empty());

  // The base status read neither changes the given set nor exchanges anything with the engine (no
  // entries in Trocas).
  TPosPrinterStatus st{stPoucoPapel};
  base.LerStatus(st);
  EXPECT_EQ(st, TPosPrinterStatus{stPoucoPapel});
  EXPECT_TRUE(engine.Trocas.empty());

  // The decode hooks leave the text as it was, and neither tag translator claims a tag.
  AnsiString texto = "abc";
  base.AntesDecodificar(texto);
  base.DepoisDecodificar(texto);
  EXPECT_EQ(texto, "abc");
  AnsiString saida;
  EXPECT_FALSE(base.TraduzirTag("<n>", saida));
  EXPECT_FALSE(base.TraduzirTagBloco("<ean13>", "1", saida));
}

// Line spacing 0 gives the default sequence. A nonzero value is appended as one byte (30 becomes
// 0x1E), but only once EspacoEntreLinhas is set; otherwise the result is empty.
TEST(TPosPrinterClass, LineSpacingAndInitialisation) {
  TTestEngine engine;
  TPosPrinterClass base(&engine);
  base.Cmd().EspacoEntreLinhasPadrao = Bytes({0x1B, 0x32});
  EXPECT_BYTES(base.ComandoEspacoEntreLinhas(0), Bytes({0x1B, 0x32}));
  EXPECT_TRUE(base.ComandoEspacoEntreLinhas(30).empty());
  base.Cmd().EspacoEntreLinhas = Bytes({0x1B, 0x33});
  EXPECT_BYTES(base.ComandoEspacoEntreLinhas(30), Bytes({0x1B, 0x33, 0x1E}));
  // Initialisation takes the spacing from the engine: 40 becomes the byte 0x28 after the spacing
  // sequence. With Zera unset, nothing precedes it.
  engine.Espaco = 40;
  EXPECT_BYTES(base.ComandoInicializa(), Bytes({0x1B, 0x33, 0x28}));
}

// Each font type maps to one fixed pair of sequences. ftFonteB sends FonteB when turned on and
// FonteA when turned off, and ftNormal yields an empty string both ways here.
TEST(TPosPrinterClass, FontTableUsesTheFixedSequences) {
  TTestEngine engine;
  TPosPrinterClass base(&engine);
  TPosComandos& c = base.Cmd();
  c.LigaCondensado = "C+"; c.DesligaCondensado = "C-";
  c.LigaExpandido = "E+"; c.DesligaExpandido = "E-";
  c.LigaNegrito = "N+"; c.DesligaNegrito = "N-";
  c.LigaSublinhado = "S+"; c.DesligaSublinhado = "S-";
  c.LigaInvertido = "I+"; c.DesligaInvertido = "I-";
  c.LigaItalico = "T+"; c.DesligaItalico = "T-";
  c.FonteB = "FB"; c.FonteA = "FA";
  c.LigaAlturaDupla = "A+"; c.DesligaAlturaDupla = "A-";
  const struct { TPosTipoFonte f; const char* on; const char* off; } tabela[] = {
      {ftNormal, "", ""},           {ftCondensado, "C+", "C-"}, {ftExpandido, "E+", "E-"},
      {ftNegrito, "N+", "N-"},      {ftSublinhado, "S+", "S-"}, {ftInvertido, "I+", "I-"},
      {ftItalico, "T+", "T-"},      {ftFonteB, "FB", "FA"},     {ftAlturaDupla, "A+", "A-"}};
  for (const auto& row : tabela) {
    EXPECT_EQ(base.ComandoFonte(row.f, true), row.on) << row.f;
    EXPECT_EQ(base.ComandoFonte(row.f, false), row.off) << row.f;
  }
}

// AddInfo trims blanks and a trailing zero byte, drops one leading '_' or ':' ("::X" keeps ":X"),
// and leaves out blank values. It replaces an existing key in place (Modelo stays first), finds
// keys regardless of case, and writes booleans as 1 and 0.
TEST(TPosPrinterClass, AddInfoTrimsDropsOnePrefixAndReplaces) {
  TTestEngine engine;
  TPosPrinterClass base(&engine);
  base.AddInfo("Modelo", "  _ABC-1  ");
  EXPECT_EQ(base.Info().Text(), "Modelo=ABC-1\n");
  base.AddInfo("Serial", "   ");
  EXPECT_FALSE(base.Info().Contains("Serial"));
  base.AddInfo("Firmware", AnsiString(":1.02\0", 6));  // a reply with its terminator
  EXPECT_EQ(base.Info().Value("Firmware"), "1.02");
  base.AddInfo("Modelo", "::X");
  EXPECT_EQ(base.Info().Value("modelo"), ":X");
  base.AddInfo("Guilhotina", true);
  base.AddInfo("Cheque", false);
  EXPECT_EQ(base.Info().Text(), "Modelo=:X\nFirmware=1.02\nGuilhotina=1\nCheque=0\n");
}

// A blank name resets width, height and raster without error. A missing file raises
// EPosPrinterException, and the message quotes the name with its leading blank. A one-dark-pixel
// BMP gives 8 x 1 and 0x80, and other content raises EPosImage.
TEST(TPosPrinterClass, ImageFileToRaster) {
  TTestEngine engine;
  TPosPrinterClass base(&engine);
  int w = 7, h = 7;
  AnsiString r = "x";
  base.ArquivoImagemToRasterStr("   ", w, h, r);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  EXPECT_TRUE(r.empty());

  try {
    base.ArquivoImagemToRasterStr(" /nonexistent/logo.bmp", w, h, r);
    ADD_FAILURE() << "no error";
  } catch (const EPosPrinterException& e) {
    EXPECT_STREQ(e.what(), "Arquivo:  /nonexistent/logo.bmp não encontrado");
  }

  // A fixed name in the temporary directory, overwritten by each step and removed at the end.
  const auto p = std::filesystem::temp_directory_path() / "escposA_cmdset_logo.bmp";
  std::ofstream(p, std::ios::binary) << BmpUmPontoEscuro();
  base.ArquivoImagemToRasterStr(p.string(), w, h, r);
  EXPECT_EQ(w, 8);
  EXPECT_EQ(h, 1);
  EXPECT_BYTES(r, Bytes({0x80}));

  std::ofstream(p, std::ios::binary | std::ios::trunc) << "not an image";
  EXPECT_THROW(base.ArquivoImagemToRasterStr(p.string(), w, h, r), EPosImage);
  std::filesystem::remove(p);
}

// The stream and file helpers decode the bitmap and hand raster, width and height to the model's
// virtual raster methods. An empty file name hands on 0 x 0 and an empty raster instead of
// failing. A non-BMP stream raises EPosImage before the model is called.
TEST(TPosPrinterClass, ImageHelpersHandTheRasterToTheModel) {
  TTestEngine engine;
  TEcoImagem eco(&engine);
  std::istringstream s1(BmpUmPontoEscuro());
  EXPECT_BYTES(eco.ComandoImprimirImagemStream(s1), "IMG 8x1:\x80");
  std::istringstream s2(BmpUmPontoEscuro());
  EXPECT_BYTES(eco.ComandoGravarLogoStream(s2), "LOGO 8x1:\x80");
  EXPECT_BYTES(eco.ComandoImprimirImagemArquivo(""), "IMG 0x0:");
  EXPECT_BYTES(eco.ComandoGravarLogoArquivo(""), "LOGO 0x0:");
  std::istringstream naoBmp("PNG.........................................");
  EXPECT_THROW(eco.ComandoImprimirImagemStream(naoBmp), EPosImage);
}

}  // namespace pos::escpos
