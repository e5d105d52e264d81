/*
 * Checks the byte sequences the Epson ESC/POS model builds, and how it reads status and
 * information back, by driving a TEscPosEpson over a scripted test engine. Most tests fill the
 * engine's settings, call one command builder and compare the whole result byte for byte. Some
 * tests call the free barcode and image helpers directly. The read tests queue replies or failures
 * on the engine, then check the flags and text produced and the exchanges recorded in
 * engine.Trocas, such as their command, byte count, timeout and terminator flag. Each engine's
 * queue is used up in order, so the reply order in a test must match the request order of the
 * method under test.
 */
#include "escpos/esc_pos_epson.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "escpos/raster_image.h"
#include "tests/support/expect_bytes.h"
#include "tests/support/scripted_engine.h"

namespace pos::escpos {

namespace {

// Fixture that pairs one scripted engine with the model under test, so each TEST_F starts from the
// engine's default settings.
class EscPosEpsonTest : public ::testing::Test {
 protected:
  TTestEngine engine;
  // epson keeps a pointer to engine, and members are built in declaration order, so engine must
  // stay declared first to exist before epson and outlive it.
  TEscPosEpson epson{&engine};
};

// Builds a run of n copies of c, used to make long barcode, QR and raster data.
AnsiString Repete(char c, size_t n) { return AnsiString(n, c); }

// Runs f and returns the message of the EPosPrinterException it throws, or "(sem erro)" when it
// returns normally; exceptions of any other type pass through to the test.
std::string Mensagem(const std::function<void()>& f) {
  try {
    f();
  } catch (const EPosPrinterException& e) {
    return e.what();
  }
  return "(sem erro)";
}

}  // namespace

// Each fixed sequence is compared as hex so a failure prints readable bytes, and the row name is
// streamed to tell which entry broke; the italic sequences are expected empty on this model.
TEST_F(EscPosEpsonTest, FixedSequencesAndUnsupportedTags) {
  const TPosComandos& c = epson.Cmd();
  const struct { const char* nome; const AnsiString& atual; AnsiString esperado; } tabela[] = {
      {"Zera", c.Zera, Bytes({0x1B, 0x40})},
      {"PuloDeLinha", c.PuloDeLinha, Bytes({0x0A})},
      {"PuloDePagina", c.PuloDePagina, Bytes({0x0C})},
      {"EspacoEntreLinhasPadrao", c.EspacoEntreLinhasPadrao, Bytes({0x1B, 0x32})},
      {"EspacoEntreLinhas", c.EspacoEntreLinhas, Bytes({0x1B, 0x33})},
      {"FonteNormal", c.FonteNormal, Bytes({0x1B, 0x21, 0x00})},
      {"FonteA", c.FonteA, Bytes({0x1B, 0x4D, 0x00})},
      {"FonteB", c.FonteB, Bytes({0x1B, 0x4D, 0x01})},
      {"LigaNegrito", c.LigaNegrito, Bytes({0x1B, 0x45, 0x01})},
      {"DesligaNegrito", c.DesligaNegrito, Bytes({0x1B, 0x45, 0x00})},
      {"LigaExpandido", c.LigaExpandido, Bytes({0x1D, 0x21, 0x10})},
      {"DesligaExpandido", c.DesligaExpandido, Bytes({0x1D, 0x21, 0x00})},
      {"LigaAlturaDupla", c.LigaAlturaDupla, Bytes({0x1D, 0x21, 0x01})},
      {"DesligaAlturaDupla", c.DesligaAlturaDupla, Bytes({0x1D, 0x21, 0x00})},
      {"LigaSublinhado", c.LigaSublinhado, Bytes({0x1B, 0x2D, 0x01})},
      {"DesligaSublinhado", c.DesligaSublinhado, Bytes({0x1B, 0x2D, 0x00})},
      {"LigaInvertido", c.LigaInvertido, Bytes({0x1D, 0x42, 0x01})},
      {"DesligaInvertido", c.DesligaInvertido, Bytes({0x1D, 0x42, 0x00})},
      {"LigaCondensado", c.LigaCondensado, Bytes({0x0F})},
      {"DesligaCondensado", c.DesligaCondensado, Bytes({0x12})},
      {"AlinhadoEsquerda", c.AlinhadoEsquerda, Bytes({0x1B, 0x61, 0x00})},
      {"AlinhadoCentro", c.AlinhadoCentro, Bytes({0x1B, 0x61, 0x01})},
      {"AlinhadoDireita", c.AlinhadoDireita, Bytes({0x1B, 0x61, 0x02})},
      {"CorteTotal", c.CorteTotal, Bytes({0x1D, 0x56, 0x00})},
      {"CorteParcial", c.CorteParcial, Bytes({0x1D, 0x56, 0x01})},
      {"Beep", c.Beep, Bytes({0x1B, 0x28, 0x41, 0x05, 0x00, 0x61, 0x64, 0x01, 0x32, 0x32})},
      {"LigaModoPagina", c.LigaModoPagina, Bytes({0x1B, 0x4C})},
      {"DesligaModoPagina", c.DesligaModoPagina, Bytes({0x1B, 0x53})},
      {"ImprimePagina", c.ImprimePagina, Bytes({0x1B, 0x0C})},
      {"LigaItalico", c.LigaItalico, ""},
      {"DesligaItalico", c.DesligaItalico, ""},
  };
  for (const auto& row : tabela) EXPECT_EQ(ToHex(row.atual), ToHex(row.esperado)) << row.nome;
  EXPECT_EQ(epson.ModeloStr(), "EscPosEpson");
  EXPECT_EQ(epson.TagsNaoSuportadas(), (std::vector<std::string>{"<msi>", "<i>", "</i>"}));
  EXPECT_DOUBLE_EQ(epson.RazaoColunaFonte().Condensada, 0.75);
  EXPECT_DOUBLE_EQ(epson.RazaoColunaFonte().Expandida, 2.0);
}

TEST(EpsonBarcode, CommandBytes) {
  // Header used when height and width are 0 and digits are hidden: 0 selects the defaults 0x02 for
  // width and 0x32 for height, and hidden digits give 0x00 in the third command; GS k follows,
  // then the symbology byte and the length byte.
  const AnsiString cabecalhoPadrao = Bytes({0x1D, 0x77, 0x02, 0x1D, 0x68, 0x32, 0x1D, 0x48, 0x00, 0x1D, 0x6B});
  const struct {
    const char* caso;
    std::string tag;
    AnsiString codigo;
    bool mostrar;
    int altura, largura;
    AnsiString esperado;
  } tabela[] = {
      {"ean13 with digits shown", "<ean13>", "7891234567895", true, 0, 0,
       Bytes({0x1D, 0x77, 0x02, 0x1D, 0x68, 0x32, 0x1D, 0x48, 0x02, 0x1D, 0x6B, 0x43, 0x0D}) + "7891234567895"},
      {"code128c packs digit pairs behind {C", "<code128c>", "12345", false, 0, 0,
       cabecalhoPadrao + Bytes({0x49, 0x05, 0x7B, 0x43, 0x01, 0x17, 0x2D})},
      {"code128c keeps only digits", "<code128c>", "12a34", false, 0, 0,
       cabecalhoPadrao + Bytes({0x49, 0x04, 0x7B, 0x43, 0x0C, 0x22})},
      {"code128 gets {B", "<code128>", "AB", false, 0, 0, cabecalhoPadrao + Bytes({0x49, 0x04}) + "{BAB"},
      {"code128b gets {B", "<code128b>", "AB", false, 0, 0, cabecalhoPadrao + Bytes({0x49, 0x04}) + "{BAB"},
      {"code128a gets {A", "<code128a>", "AB", false, 0, 0, cabecalhoPadrao + Bytes({0x49, 0x04}) + "{AAB"},
      {"code128 already prefixed", "<code128>", "{AXY", false, 0, 0, cabecalhoPadrao + Bytes({0x49, 0x04}) + "{AXY"},
      {"upca", "<upca>", "1", false, 0, 0, cabecalhoPadrao + "A\x01" "1"},
      {"upce", "<upce>", "1", false, 0, 0, cabecalhoPadrao + "B\x01" "1"},
      {"ean8", "<ean8>", "1", false, 0, 0, cabecalhoPadrao + "D\x01" "1"},
      {"code39", "<code39>", "1", false, 0, 0, cabecalhoPadrao + "E\x01" "1"},
      {"inter", "<inter>", "1", false, 0, 0, cabecalhoPadrao + "F\x01" "1"},
      {"codabar", "<codabar>", "1", false, 0, 0, cabecalhoPadrao + "G\x01" "1"},
      {"code93", "<code93>", "1", false, 0, 0, cabecalhoPadrao + "H\x01" "1"},
      {"msi", "<msi>", "1", false, 0, 0, cabecalhoPadrao + "R\x01" "1"},
      {"width 9 clamps to 4, height 300 to 255", "<ean8>", "1", false, 300, 9,
       Bytes({0x1D, 0x77, 0x04, 0x1D, 0x68, 0xFF, 0x1D, 0x48, 0x00, 0x1D, 0x6B, 0x44, 0x01}) + "1"},
      {"negative width and height clamp to 1", "<ean8>", "1", false, -3, -1,
       Bytes({0x1D, 0x77, 0x01, 0x1D, 0x68, 0x01, 0x1D, 0x48, 0x00, 0x1D, 0x6B, 0x44, 0x01}) + "1"},
      {"std is printed as text", "<std>", "12345", true, 0, 0, "12345"},
      {"code11 is printed as text", "<code11>", "12345", true, 0, 0, "12345"},
      {"empty code still a command", "<ean13>", "", false, 0, 0, cabecalhoPadrao + Bytes({0x43, 0x00})},
  };
  // Each row passes tag, data, show-digits flag, height and width straight to the free function.
  // Shown digits turn the GS H byte into 0x02. For "12345" under Code 128 C the leading odd digit
  // is sent alone, then pairs: 0x01, 0x17 (23), 0x2D (45), so the length is 2 + 3 = 5. Non-digits
  // are dropped, so "12a34" packs to 12 and 34. Width is kept within 1 to 4 and height within 1 to
  // 255, while <std> and <code11> return the data as plain text.
  for (const auto& row : tabela)
    EXPECT_EQ(ToHex(ComandoCodBarrasEscPosEpson(row.tag, row.codigo, row.mostrar, row.altura, row.largura)),
              ToHex(row.esperado))
        << row.caso;
}

TEST(EpsonBarcode, DataTooLongForTheLengthByteIsRefused) {
  // substr(11, 2) skips the 11-byte header and takes the symbology byte and the length byte: 255
  // bytes of data still fit in the one-byte length, 256 raise EPosPrinterException.
  EXPECT_EQ(ToHex(ComandoCodBarrasEscPosEpson("<code39>", Repete('1', 255), false, 0, 0).substr(11, 2)),
            ToHex(Bytes({0x45, 0xFF})));
  EXPECT_THROW(ComandoCodBarrasEscPosEpson("<code39>", Repete('1', 256), false, 0, 0), EPosPrinterException);
  // Any bytes are data, zero and 0xFF included.
  const AnsiString binario = Bytes({0x00, 0xFF, 0x7B, 0x0A});
  // The data passes through untouched, including 0x7B, so only Code 128 treats "{" as a prefix.
  EXPECT_EQ(ToHex(ComandoCodBarrasEscPosEpson("<code93>", binario, false, 0, 0).substr(11)),
            ToHex(Bytes({0x48, 0x04}) + binario));
}

// Code 128 data is cut so that the code-set prefix and the data fit the
// one-byte length: the barcode prints with the data's head.
TEST(EpsonBarcode, LongCode128IsCutToFitTheLengthByte) {
  // Twelve bytes this time: the header ends with the Code 128 symbology byte 0x49, and the length
  // byte is appended per row.
  const AnsiString cab = Bytes({0x1D, 0x77, 0x02, 0x1D, 0x68, 0x32, 0x1D, 0x48, 0x00, 0x1D, 0x6B, 0x49});
  const struct {
    const char* caso;
    std::string tag;
    AnsiString codigo;
    AnsiString dados;  // what follows the length byte
  } tabela[] = {
      {"253 bytes fit with the prefix", "<code128>", Repete('A', 253), "{B" + Repete('A', 253)},
      {"254 bytes lose one", "<code128>", Repete('A', 254), "{B" + Repete('A', 253)},
      {"255 bytes lose two", "<code128>", Repete('A', 255), "{B" + Repete('A', 253)},
      {"300 bytes keep their first 253", "<code128>", Repete('A', 300), "{B" + Repete('A', 253)},
      {"subset A the same", "<code128a>", Repete('a', 300), "{A" + Repete('a', 253)},
      {"data with its own prefix keeps 255", "<code128>", "{C" + Repete('\x05', 298),
       "{C" + Repete('\x05', 253)},
      {"an escaped brace is not split", "<code128>", Repete('A', 252) + "{{B",
       "{B" + Repete('A', 252)},
      {"Code 128 C: 506 digits pack into 253 bytes", "<code128c>", Repete('9', 506),
       "{C" + Repete('\x63', 253)},
      {"Code 128 C: 600 digits keep their first 253 pairs", "<code128c>", Repete('9', 600),
       "{C" + Repete('\x63', 253)},
  };
  for (const auto& row : tabela) {
    SCOPED_TRACE(row.caso);
    const AnsiString r = ComandoCodBarrasEscPosEpson(row.tag, row.codigo, false, 0, 0);
    // The expected length byte is the size of the expected data, so prefix plus data may never
    // exceed 255. With "{B" added, 253 data bytes remain. When the data already starts with "{C"
    // the total is cut to 255. In the escaped-brace row, cutting after 253 bytes would split "{{",
    // so only 252 bytes are kept. Under Code 128 C, 506 nines pack into 253 pairs of 99 (0x63).
    EXPECT_BYTES(r, cab + AnsiString(1, static_cast<char>(row.dados.size())) + row.dados);
  }
  // Printers without the prefix take 255 bytes.
  EXPECT_BYTES(ComandoCodBarrasEscPosNo128ABC("<code128>", Repete('A', 300), false, 0, 0),
               cab + "\xFF" + Repete('A', 255));
}

TEST(EpsonBarcode, No128ABCSendsCode128WithoutPrefix) {
  const AnsiString cab = Bytes({0x1D, 0x77, 0x02, 0x1D, 0x68, 0x32, 0x1D, 0x48, 0x00, 0x1D, 0x6B, 0x49});
  // Without the prefix, Code 128 C digits are sent as typed, not packed into pairs, and every Code
  // 128 tag gets the same symbology byte.
  EXPECT_BYTES(ComandoCodBarrasEscPosNo128ABC("<code128c>", "12345", false, 0, 0), cab + "\x05" "12345");
  EXPECT_BYTES(ComandoCodBarrasEscPosNo128ABC("<code128a>", "AB", false, 0, 0), cab + "\x02" "AB");
  EXPECT_BYTES(ComandoCodBarrasEscPosNo128ABC("<code128>", "AB", false, 0, 0), cab + "\x02" "AB");
  // A code-set selection in the data is dropped and the length follows.
  EXPECT_BYTES(ComandoCodBarrasEscPosNo128ABC("<code128>", "{AXY", false, 0, 0), cab + "\x02" "XY");
  // A height of 123 is the byte "{": it must not be taken for the prefix.
  const AnsiString r = ComandoCodBarrasEscPosNo128ABC("<code128>", "AB", false, 123, 0);
  // The height byte 0x7B sits in the header before GS k, and it must come out unchanged; only the
  // data is checked for a code-set prefix.
  EXPECT_BYTES(r, Bytes({0x1D, 0x77, 0x02, 0x1D, 0x68, 0x7B, 0x1D, 0x48, 0x00, 0x1D, 0x6B, 0x49, 0x02}) + "AB");
  // 255 bytes fit once there is no prefix.
  EXPECT_NO_THROW(ComandoCodBarrasEscPosNo128ABC("<code128>", Repete('A', 255), false, 0, 0));
  // Other symbologies are Epson's.
  EXPECT_BYTES(ComandoCodBarrasEscPosNo128ABC("<ean8>", "1", false, 0, 0),
               ComandoCodBarrasEscPosEpson("<ean8>", "1", false, 0, 0));
}

// The model's own ComandoCodBarras takes show-digits, height and line width from engine.Barras: 3
// becomes 0x03, 80 becomes 0x50 and true becomes 0x02, and the seven digits give length 0x07.
TEST_F(EscPosEpsonTest, BarcodeReadsTheEngineSettings) {
  engine.Barras.MostrarCodigo = true;
  engine.Barras.Altura = 80;
  engine.Barras.LarguraLinha = 3;
  EXPECT_BYTES(epson.ComandoCodBarras("<ean8>", "1234567"),
               Bytes({0x1D, 0x77, 0x03, 0x1D, 0x68, 0x50, 0x1D, 0x48, 0x02, 0x1D, 0x6B, 0x44, 0x07}) + "1234567");
}

TEST_F(EscPosEpsonTest, QrCodeFunctions) {
  // With default settings five GS ( k functions follow each other; the data function's length is
  // the data size plus 3, so "abc" gives 0x06 0x00.
  EXPECT_BYTES(epson.ComandoQrCode("abc"),
               Bytes({0x1D, 0x28, 0x6B, 0x04, 0x00, 0x31, 0x41, 0x32, 0x00,
                      0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x43, 0x04,
                      0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x45, 0x30,
                      0x1D, 0x28, 0x6B, 0x06, 0x00, 0x31, 0x50, 0x30, 0x61, 0x62, 0x63,
                      0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x30}));
  // Type 1 shows as 0x31, module width 16 as 0x10 and error level 3 as 0x33, where the defaults
  // above were 0x32, 0x04 and 0x30.
  engine.QRCode.SetTipo(1);
  engine.QRCode.SetLarguraModulo(16);
  engine.QRCode.SetErrorLevel(3);
  const AnsiString r = epson.ComandoQrCode(Repete('x', 300));
  EXPECT_BYTES(r.substr(0, 25), Bytes({0x1D, 0x28, 0x6B, 0x04, 0x00, 0x31, 0x41, 0x31, 0x00,
                                       0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x43, 0x10,
                                       0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x45, 0x33}));
  // The data length is little-endian: 300 + 3 = 303 = 0x012F gives 0x2F 0x01. Hence 65532 bytes
  // reach the 0xFFFF limit and 65533 are refused.
  EXPECT_BYTES(r.substr(25, 5), Bytes({0x1D, 0x28, 0x6B, 0x2F, 0x01}));  // 303
  EXPECT_NO_THROW(epson.ComandoQrCode(Repete('x', 65532)));
  EXPECT_THROW(epson.ComandoQrCode(Repete('x', 65533)), EPosPrinterException);
}

TEST_F(EscPosEpsonTest, CodePages) {
  const struct { TPosPaginaCodigo p; AnsiString esperado; } tabela[] = {
      {pcNone, ""}, {pc437, Bytes({0x1B, 0x74, 0})}, {pc850, Bytes({0x1B, 0x74, 2})},
      {pc852, Bytes({0x1B, 0x74, 18})}, {pc860, Bytes({0x1B, 0x74, 3})}, {pcUTF8, ""},
      {pc1252, Bytes({0x1B, 0x74, 16})}};
  // pcNone and pcUTF8 give no command, and every other page yields ESC t plus its table number.
  for (const auto& row : tabela) EXPECT_EQ(ToHex(epson.ComandoPaginaCodigo(row.p)), ToHex(row.esperado)) << row.p;
  engine.Espaco = 0;
  engine.Pagina = pc860;
  // With Espaco 0, initialisation selects the default line spacing (ESC 2) and then appends the
  // command for engine.Pagina.
  EXPECT_BYTES(epson.ComandoInicializa(), Bytes({0x1B, 0x32, 0x1B, 0x74, 3}));
}

TEST_F(EscPosEpsonTest, CashDrawer) {
  // Drawer 1 selects pin 0x00 and drawer 2 pin 0x01. The last two bytes are engine.Gaveta's on and
  // off times, which default to 0x32 and 0xC8.
  EXPECT_BYTES(epson.ComandoGaveta(1), Bytes({0x1B, 0x70, 0x00, 0x32, 0xC8}));
  EXPECT_BYTES(epson.ComandoGaveta(2), Bytes({0x1B, 0x70, 0x01, 0x32, 0xC8}));
  engine.Gaveta.TempoON = 0;
  engine.Gaveta.TempoOFF = 255;
  // Drawer 0 falls on the same pin as drawer 1, and the times are sent as set, from 0 up to 255.
  EXPECT_BYTES(epson.ComandoGaveta(0), Bytes({0x1B, 0x70, 0x00, 0x00, 0xFF}));
}

TEST_F(EscPosEpsonTest, FontRebuildsThePrintModeByte) {
  struct Caso {
    const char* caso;
    TPosFonte antes;
    TPosTipoFonte f;
    bool ligar;
    AnsiString esperado;
  };
  // ESC ! carries one bit per style: condensed 0x01, bold 0x08, double height 0x10, expanded 0x20
  // and underline 0x80, so all five give 0xB9. Reverse is not part of that byte and is appended as
  // GS B. Fonts A and B use ESC M instead.
  const Caso tabela[] = {
      {"bold on while expanded", {ftExpandido}, ftNegrito, true, Bytes({0x1B, 0x21, 0x28})},
      {"bold off while expanded", {ftExpandido, ftNegrito}, ftNegrito, false, Bytes({0x1B, 0x21, 0x20})},
      {"condensed", {}, ftCondensado, true, Bytes({0x1B, 0x21, 0x01})},
      {"double height", {}, ftAlturaDupla, true, Bytes({0x1B, 0x21, 0x10})},
      {"underline", {}, ftSublinhado, true, Bytes({0x1B, 0x21, 0x80})},
      {"all of the byte", {ftCondensado, ftNegrito, ftAlturaDupla, ftExpandido}, ftSublinhado, true,
       Bytes({0x1B, 0x21, 0xB9})},
      {"reverse on is appended", {ftInvertido}, ftNegrito, true, Bytes({0x1B, 0x21, 0x08, 0x1D, 0x42, 0x01})},
      {"italic adds nothing on this model", {ftItalico}, ftNegrito, true, Bytes({0x1B, 0x21, 0x08})},
      {"reverse itself is the fixed sequence", {}, ftInvertido, true, Bytes({0x1D, 0x42, 0x01})},
      {"font B", {}, ftFonteB, true, Bytes({0x1B, 0x4D, 0x01})},
      {"font A", {ftFonteB}, ftFonteB, false, Bytes({0x1B, 0x4D, 0x00})},
      {"italic itself is empty", {}, ftItalico, true, ""},
      {"normal is empty", {ftNegrito}, ftNormal, true, ""},
  };
  // ComandoFonte combines the engine's current set with the requested change but must not write it
  // back, hence the second check that engine.Fonte is unchanged.
  for (const auto& row : tabela) {
    engine.Fonte = row.antes;
    EXPECT_EQ(ToHex(epson.ComandoFonte(row.f, row.ligar)), ToHex(row.esperado)) << row.caso;
    EXPECT_EQ(engine.Fonte, row.antes) << "the engine keeps its own set";
  }
}

TEST_F(EscPosEpsonTest, LegacyLogoCommands) {
  // KeyCode2 0 selects the legacy FS p path, and KeyCode1 49 ('1') becomes 0x01 through
  // AjustarKeyCodeUnico.
  engine.Logo.KeyCode1 = 49;
  engine.Logo.KeyCode2 = 0;
  EXPECT_BYTES(epson.ComandoLogo(), Bytes({0x1C, 0x70, 0x01, 0x00}));
  engine.Logo.FatorX = 2;
  engine.Logo.FatorY = 2;
  // The last byte takes 0x01 when FatorX is above 1 and 0x02 when FatorY is: 2 and 2 give 0x03, 2
  // and 1 give 0x01, and the defaults give 0x00.
  EXPECT_BYTES(epson.ComandoLogo(), Bytes({0x1C, 0x70, 0x01, 0x03}));
  engine.Logo.FatorY = 1;
  EXPECT_BYTES(epson.ComandoLogo(), Bytes({0x1C, 0x70, 0x01, 0x01}));

  // In legacy mode erasing is a store of one blank image through FS q, with eight zero data bytes.
  EXPECT_BYTES(epson.ComandoApagarLogo(), Bytes({0x1C, 0x71, 0x01, 0x01, 0x00, 0x01, 0x00}) + AnsiString(8, '\0'));

  // A 16 x 3 image: 16 columns of one byte each, padded to 16 x 1 x 8.
  const AnsiString raster = Bytes({0x80, 0x01, 0x80, 0x01, 0xFF, 0xFF});
  const AnsiString r = epson.ComandoGravarLogoRasterStr(raster, 16, 3);
  // Columns are bytes with the top row in bit 0x80. Column 0 and column 15 have dots in all three
  // rows (0xE0), and the columns between only in the last row (0x20).
  AnsiString colunas = Bytes({0xE0, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
                              0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0xE0});
  EXPECT_BYTES(r, Bytes({0x1C, 0x71, 0x01, 0x10, 0x00, 0x01, 0x00}) + colunas + AnsiString(16 * 8 - 16, '\0'));

  engine.Logo.KeyCode1 = 32;
  // Legacy storage only takes position 1, so KeyCode1 32 is refused with this message.
  EXPECT_EQ(Mensagem([&] { epson.ComandoApagarLogo(); }),
            "PosPrinter gravando Logo em modo Legado (FS q), somente aceita a posição \"1\"");
  engine.Logo.KeyCode1 = 1;  // the value 1 itself is accepted too
  EXPECT_NO_THROW(epson.ComandoApagarLogo());
  // AjustarKeyCodeUnico maps the characters '0' to '9' to their numeric value and returns any
  // other character as it is.
  EXPECT_EQ(AjustarKeyCodeUnico('0'), 0);
  EXPECT_EQ(AjustarKeyCodeUnico('9'), 9);
  EXPECT_EQ(AjustarKeyCodeUnico('A'), 'A');
}

TEST_F(EscPosEpsonTest, TwoKeyLogoCommands) {
  // With the default keys 0x20 0x20 the two-key GS ( L forms are used for print, erase and store.
  EXPECT_BYTES(epson.ComandoLogo(), Bytes({0x1D, 0x28, 0x4C, 0x06, 0x00, 0x30, 0x45, 0x20, 0x20, 0x01, 0x01}));
  EXPECT_BYTES(epson.ComandoApagarLogo(), Bytes({0x1D, 0x28, 0x4C, 0x04, 0x00, 0x30, 0x42, 0x20, 0x20}));
  // The stored block's length 0x0E is 12 bytes of parameters plus the 2 raster bytes; width 8 and
  // height 2 follow as little-endian words.
  EXPECT_BYTES(epson.ComandoGravarLogoRasterStr(Bytes({0xAA, 0x55}), 8, 2),
               Bytes({0x1D, 0x28, 0x4C, 0x0E, 0x00, 0x30, 0x43, 0x30, 0x20, 0x20, 0x01, 0x08, 0x00, 0x02, 0x00,
                      0x31, 0xAA, 0x55, 0x01}));

  const struct { uint8_t k1, k2; const char* msg; } invalidos[] = {
      {31, 32, "KeyCode1 deve estar entre 32 a 126"},
      {127, 32, "KeyCode1 deve estar entre 32 a 126"},
      {32, 127, "KeyCode2 deve estar entre 32 a 126"},
      {32, 1, "KeyCode2 deve estar entre 32 a 126"},
  };
  // Keys must lie within 32 to 126. All three logo commands check them before building anything,
  // and KeyCode1 is reported first.
  for (const auto& c : invalidos) {
    engine.Logo.KeyCode1 = c.k1;
    engine.Logo.KeyCode2 = c.k2;
    EXPECT_EQ(Mensagem([&] { epson.ComandoLogo(); }), c.msg);
    EXPECT_EQ(Mensagem([&] { epson.ComandoApagarLogo(); }), c.msg);
    EXPECT_EQ(Mensagem([&] { epson.ComandoGravarLogoRasterStr("\x01", 8, 1); }), c.msg);
  }
}

TEST_F(EscPosEpsonTest, GraphicsBlockLengthFormChangesAbove65535) {
  // Stored logo block: 12 bytes around the raster.
  AnsiString r = epson.ComandoGravarLogoRasterStr(Repete('\x11', 65535 - 12), 8, 65535 - 12);
  // 65535 - 12 raster bytes plus the 12 around them fill the two-byte length exactly: 0xFFFF.
  EXPECT_BYTES(r.substr(0, 5), Bytes({0x1D, 0x28, 0x4C, 0xFF, 0xFF}));
  EXPECT_EQ(r.size(), 5u + 65535u);
  r = epson.ComandoGravarLogoRasterStr(Repete('\x11', 65536 - 12), 8, 65536 - 12);
  // One byte more switches to GS 8 L with a four-byte length, 0x00010000.
  EXPECT_BYTES(r.substr(0, 7), Bytes({0x1D, 0x38, 0x4C, 0x00, 0x00, 0x01, 0x00}));
  EXPECT_EQ(r.size(), 7u + 65536u);

  // Printed image block: 10 bytes before the raster, then the print call.
  const AnsiString imprime = Bytes({0x1D, 0x28, 0x4C, 0x02, 0x00, 0x30, 0x32});
  r = epson.ComandoImprimirImagemRasterStr(Repete('\x22', 65525), 8, 65525);
  // 65525 + 10 = 65535, so the printed block still uses the short form, and its width and height
  // words are 0x0008 and 0xFFF5.
  EXPECT_BYTES(r.substr(0, 15), Bytes({0x1D, 0x28, 0x4C, 0xFF, 0xFF, 0x30, 0x70, 0x30, 0x01, 0x01, 0x31, 0x08,
                                       0x00, 0xF5, 0xFF}));
  EXPECT_BYTES(r.substr(r.size() - 7), imprime);
  // Width 16 is 2 bytes a row: 2 × 32763 = 65526, plus 10 makes 65536, so the long form is used;
  // the 7-byte print call is added on top.
  r = epson.ComandoImprimirImagemRasterStr(Repete('\x22', 65526), 16, 32763);
  EXPECT_BYTES(r.substr(0, 7), Bytes({0x1D, 0x38, 0x4C, 0x00, 0x00, 0x01, 0x00}));
  EXPECT_EQ(r.size(), 7u + 65536u + 7u);

  // Sizes that do not fit their 2-byte fields are refused.
  EXPECT_THROW(epson.ComandoImprimirImagemRasterStr("", 70000, 1), EPosPrinterException);
  EXPECT_THROW(epson.ComandoGravarLogoRasterStr("", 8, -1), EPosPrinterException);
}

TEST_F(EscPosEpsonTest, RasterImageAsColumnSlicesWhenKeyCode2IsZero) {
  // KeyCode2 0 makes the model print images as 24-dot column slices, and Espaco is the spacing
  // restored afterwards.
  engine.Logo.KeyCode2 = 0;
  engine.Espaco = 30;
  // 8 x 2: first row leftmost dot, second row rightmost dot.
  const AnsiString r = epson.ComandoImprimirImagemRasterStr(Bytes({0x80, 0x01}), 8, 2);
  AnsiString fatia;
  for (int c = 0; c < 8; ++c) {
    // Each column is three bytes for its 24 dots. Row 0's leftmost dot sets bit 0x80 of column 0,
    // row 1's rightmost dot sets bit 0x40 of column 7, and the other two bytes stay empty.
    unsigned char topo = c == 0 ? 0x80 : (c == 7 ? 0x40 : 0x00);
    fatia += AnsiString(1, static_cast<char>(topo)) + AnsiString(2, '\0');
  }
  // The spacing is set for the slices, each slice is ESC * 0x21 with an 8-column little-endian
  // width, a line feed follows it, and spacing then returns to 30 (0x1E).
  EXPECT_BYTES(r, Bytes({0x1B, 0x33, 0x10, 0x1B, 0x2A, 0x21, 0x08, 0x00}) + fatia + Bytes({0x0A, 0x1B, 0x33, 0x1E}));

  // Without line feeds, 30 rows take two slices; spacing goes back to the default.
  engine.Espaco = 0;
  const AnsiString r2 = ComandoImprimirImagemColumnStr(epson, AnsiString(30, '\xFF'), 8, 30, false);
  // 30 rows need two 24-dot slices, so the size is 3 for the spacing command, 2 × (5 + 8 × 3) for
  // the slices, and 2 for ESC 2 at the end.
  EXPECT_EQ(r2.size(), 3u + 2 * (5u + 24u) + 2u);
  EXPECT_BYTES(r2.substr(r2.size() - 2), Bytes({0x1B, 0x32}));

  // A width that is not whole bytes announces the columns actually sent.
  const AnsiString r3 = ComandoImprimirImagemColumnStr(epson, AnsiString(6, '\xFF'), 10, 3, false);
  EXPECT_BYTES(r3.substr(3, 5), Bytes({0x1B, 0x2A, 0x21, 0x10, 0x00}));
  // Width 10 is stored as 2 bytes a row, so 16 columns are announced (0x10 0x00) and sent, 3 bytes
  // each.
  EXPECT_EQ(r3.size(), 3u + 5u + 16u * 3u + 2u);
}

TEST_F(EscPosEpsonTest, ImageStreamPrintsThroughTheModel) {
  TPosBitmap bmp;
  // One 8 × 1 image with only the rightmost pixel black gives the single raster byte 0x01.
  bmp.SetSize(8, 1, pf1bit);
  bmp.SetPixel(7, 0, clPosBlack);
  std::stringstream ss;
  bmp.SaveToStream(ss);
  // The stream must be rewound after saving, otherwise the model reads from its end.
  ss.seekg(0);
  // The result is a GS ( L image block of 10 + 1 = 0x0B bytes, followed by the print call.
  EXPECT_BYTES(epson.ComandoImprimirImagemStream(ss),
               Bytes({0x1D, 0x28, 0x4C, 0x0B, 0x00, 0x30, 0x70, 0x30, 0x01, 0x01, 0x31, 0x08, 0x00, 0x01, 0x00, 0x01,
                      0x1D, 0x28, 0x4C, 0x02, 0x00, 0x30, 0x32}));
}

TEST_F(EscPosEpsonTest, PageMode) {
  engine.ModoPagina.Direcao = dirTopoParaBaixo;
  engine.ModoPagina.EspacoEntreLinhas = 24;
  engine.ModoPagina.Esquerda = 10;
  engine.ModoPagina.Topo = 300;
  engine.ModoPagina.Largura = 512;
  engine.ModoPagina.Altura = 1;
  EXPECT_BYTES(epson.ComandoConfiguraModoPagina(),
               Bytes({0x1B, 0x54, 0x03, 0x1B, 0x33, 0x18, 0x1B, 0x57, 0x0A, 0x00, 0x2C, 0x01, 0x00, 0x02, 0x01, 0x00}));
  const struct { TPosDirecao d; int n; } direcoes[] = {
      {dirEsquerdaParaDireita, 0}, {dirTopoParaBaixo, 3}, {dirDireitaParaEsquerda, 2}, {dirBaixoParaTopo, 1}};
  // With spacing 0 the default ESC 2 follows the direction byte, which is why substr(0, 5) covers
  // both.
  engine.ModoPagina.EspacoEntreLinhas = 0;
  for (const auto& d : direcoes) {
    engine.ModoPagina.Direcao = d.d;
    EXPECT_BYTES(epson.ComandoConfiguraModoPagina().substr(0, 5), Bytes({0x1B, 0x54, d.n, 0x1B, 0x32}));
  }
  // A position sends ESC $ for the horizontal 10 and GS $ for the vertical 20, each as a
  // little-endian word.
  EXPECT_BYTES(epson.ComandoPosicionaModoPagina({10, 20}), Bytes({0x1B, 0x24, 0x0A, 0x00, 0x1D, 0x24, 0x14, 0x00}));
}

TEST_F(EscPosEpsonTest, ChequeSequences) {
  // A wait of 5 seconds appears as 0x32, that is 50 tenths.
  const AnsiString espera = Bytes({0x1B, 0x3D, 0x01, 0x1B, 0x66, 0x00, 0x32, 0x1B, 0x4A, 0x00});
  EXPECT_BYTES(epson.ComandoEsperaCheque(5), espera);
  const AnsiString cmc7 = espera + Bytes({0x1C, 0x28, 0x66, 0x08, 0x00, 0x00, 0xFF, 0x01, 0x01, 0x02, 0x01, 0x03,
                                          0x00, 0x1C, 0x61, 0x30, 0x01});
  EXPECT_BYTES(epson.ComandoLerCMC7(5), cmc7);
  const AnsiString carrega = Bytes({0x1D, 0x28, 0x47, 0x02, 0x00, 0x30, 0x04, 0x1D, 0x28, 0x47, 0x02, 0x00, 0x54, 0x01});
  // Loading a cheque appends the same two GS ( G functions to either the plain wait or the whole
  // CMC7 read.
  EXPECT_BYTES(epson.ComandoCarregaCheque(false, 5), espera + carrega);
  EXPECT_BYTES(epson.ComandoCarregaCheque(true, 5), cmc7 + carrega);
  EXPECT_BYTES(epson.ComandoEjetarCheque(), Bytes({0x10, 0x05, 0x03, 0x18, 0x1B, 0x53, 0x1C, 0x61, 0x32, 0x0C}));
  // Waits beyond 25.5 seconds take the longest the byte holds.
  EXPECT_BYTES(epson.ComandoEsperaCheque(30).substr(6, 1), Bytes({0xFF}));
}

TEST_F(EscPosEpsonTest, StatusBitsFromScriptedReplies) {
  struct Caso {
    const char* caso;
    std::vector<int> respostas;  // DLE EOT 1, 2, 4; -1 is an empty reply
    TPosPrinterStatus esperado;
  };
  // The first reply's 0x04 bit marks a closed drawer, so a clear bit reports it open. Paper-low
  // and paper-end each need both of their bits: 0x0C and 0x60.
  const Caso tabela[] = {
      {"all well (drawer bit set means closed)", {0x04, 0x00, 0x00}, {}},
      {"drawer open", {0x00, 0x00, 0x00}, {stGavetaAberta}},
      {"off line, error, printing", {0x6C, 0x00, 0x00}, {stOffLine, stErro, stImprimindo}},
      {"cover, printing, paper out, error", {0x04, 0x6C, 0x00}, {stTampaAberta, stImprimindo, stSemPapel, stErro}},
      {"paper low needs both bits", {0x04, 0x00, 0x04}, {}},
      {"paper low", {0x04, 0x00, 0x0C}, {stPoucoPapel}},
      {"paper out needs both bits", {0x04, 0x00, 0x20}, {}},
      {"paper end", {0x04, 0x00, 0x60}, {stSemPapel}},
  };
  for (const auto& c : tabela) {
    // A fresh engine per row keeps Trocas and the reply queue from leaking between cases.
    TTestEngine e;
    TEscPosEpson ep(&e);
    for (int r : c.respostas) e.Responder(r < 0 ? AnsiString() : AnsiString(1, static_cast<char>(r)));
    TPosPrinterStatus st;
    ep.LerStatus(st);
    EXPECT_EQ(st.Word(), c.esperado.Word()) << c.caso;
    // One activation covers all three requests, and each request reads one byte with timeout 0 and
    // no terminator.
    EXPECT_EQ(e.AtivacoesPedidas, 1) << c.caso;
    ASSERT_EQ(e.Trocas.size(), 3u) << c.caso;
    EXPECT_BYTES(e.Trocas[0].Cmd, Bytes({0x10, 0x04, 0x01}));
    EXPECT_BYTES(e.Trocas[1].Cmd, Bytes({0x10, 0x04, 0x02}));
    EXPECT_BYTES(e.Trocas[2].Cmd, Bytes({0x10, 0x04, 0x04}));
    EXPECT_EQ(e.Trocas[0].BytesToRead, 1);
    EXPECT_EQ(e.Trocas[0].TimeOut, 0);
    EXPECT_FALSE(e.Trocas[0].WaitForTerminator);
  }
}

// A request the printer leaves unanswered is a failed read, not a healthy
// printer: the reading stops there, keeping what earlier replies said.
TEST_F(EscPosEpsonTest, StatusRequestWithoutReplyIsAReadError) {
  const struct {
    const char* caso;
    std::vector<AnsiString> respostas;
    TPosPrinterStatus esperado;
    size_t trocas;
  } tabela[] = {
      {"silent from the start", {""}, {stErroLeitura}, 1},
      {"second request unanswered", {AnsiString(1, '\0'), ""}, {stGavetaAberta, stErroLeitura}, 2},
      {"third request unanswered", {"\x04", "\x20", ""}, {stSemPapel, stErroLeitura}, 3},
  };
  for (const auto& c : tabela) {
    SCOPED_TRACE(c.caso);
    TTestEngine e;
    TEscPosEpson ep(&e);
    for (const AnsiString& r : c.respostas) e.Responder(r);
    TPosPrinterStatus st;
    ep.LerStatus(st);
    EXPECT_EQ(st, c.esperado);
    EXPECT_EQ(e.Trocas.size(), c.trocas);
  }
}

TEST_F(EscPosEpsonTest, StatusKeepsWhatWasReadBeforeAFailureAndNeverRemoves) {
  engine.Responder(AnsiString(1, '\0'));  // drawer open
  // Falhar makes the next exchange throw instead of answering, and the given text is that
  // exception's message.
  engine.Falhar("Timeout de leitura");
  TPosPrinterStatus st{stApenasEscrita};
  epson.LerStatus(st);
  // The flag that was already set survives, the drawer flag from the first reply stays, and the
  // failure adds stErroLeitura.
  EXPECT_EQ(st, (TPosPrinterStatus{stApenasEscrita, stGavetaAberta, stErroLeitura}));
  EXPECT_EQ(engine.Trocas.size(), 2u);

  TTestEngine semResposta;
  TEscPosEpson ep(&semResposta);
  semResposta.Falhar();
  TPosPrinterStatus st2;
  ep.LerStatus(st2);
  EXPECT_EQ(st2.Word(), 256);
}

TEST_F(EscPosEpsonTest, StatusOfTheChequeUnit) {
  // With Cheque set, two more requests follow the usual three: DLE EOT 5 and DLE EOT 8 1. The
  // first three replies here report a closed drawer and nothing else.
  engine.Cheque = 1;
  engine.Responder("\x04");
  engine.Responder(AnsiString(1, '\0'));
  engine.Responder(AnsiString(1, '\0'));
  engine.Responder("\x6C");  // DLE EOT 5: bits 2, 3, 5, 6 set: only waiting for a slip
  engine.Responder(AnsiString(1, '\0'));  // DLE EOT 8 1: every clear bit counts
  TPosPrinterStatus st;
  epson.LerStatus(st);
  EXPECT_EQ(st, (TPosPrinterStatus{stAguardandoSlip, stMICR, stTOF, stBOF}));
  ASSERT_EQ(engine.Trocas.size(), 5u);
  EXPECT_BYTES(engine.Trocas[3].Cmd, Bytes({0x10, 0x04, 0x05}));
  EXPECT_BYTES(engine.Trocas[4].Cmd, Bytes({0x10, 0x04, 0x08, 0x01}));
}

TEST_F(EscPosEpsonTest, InformationFromGsIReplies) {
  // The leading "_" of the manufacturer reply is dropped, and the reply order follows the
  // requests: B, A, C, D, then 2.
  engine.Responder("_EPSON");
  engine.Responder("1.05 ESC/POS");
  engine.Responder("TM-T20");
  engine.Responder("X5E1234567");
  engine.Responder("\x4A");  // cutter (bit 1), cheque and MICR (bit 3), authentication (bit 6)
  // Fabricante comes before Firmware in the text although it is read second. 0x4A sets bits 1, 3
  // and 6, and the MICR line keeps its leading space.
  EXPECT_EQ(epson.LerInfo(),
            "Fabricante=EPSON\nFirmware=1.05 ESC/POS\nModelo=TM-T20\nSerial=X5E1234567\n"
            "Guilhotina=1\nCheque=1\n MICR=1\nAutenticacao=1\n");
  const AnsiString pedidos[] = {Bytes({0x1D, 0x49, 0x42}), Bytes({0x1D, 0x49, 0x41}), Bytes({0x1D, 0x49, 0x43}),
                                Bytes({0x1D, 0x49, 0x44}), Bytes({0x1D, 0x49, 0x32})};
  ASSERT_EQ(engine.Trocas.size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_BYTES(engine.Trocas[i].Cmd, pedidos[i]);
  // The four text requests read until a terminator with no byte count, while the capability
  // request reads a single byte.
  EXPECT_TRUE(engine.Trocas[0].WaitForTerminator);
  EXPECT_EQ(engine.Trocas[0].BytesToRead, 0);
  EXPECT_FALSE(engine.Trocas[4].WaitForTerminator);
  EXPECT_EQ(engine.Trocas[4].BytesToRead, 1);
}

TEST_F(EscPosEpsonTest, InformationRetriesAnEmptySerialAndIgnoresItsFailure) {
  engine.Responder("EPSON");
  engine.Responder("");
  engine.Responder("M");
  engine.Responder("");         // serial, waiting for the terminator
  engine.Responder("SN-1");     // the same request once more, without it
  engine.Responder("");         // no GS I 2 answer
  // The empty firmware reply leaves out its line, the empty GS I 2 reply leaves out all the
  // capability lines, and the serial's empty reply is asked for again without waiting for the
  // terminator.
  EXPECT_EQ(epson.LerInfo(), "Fabricante=EPSON\nModelo=M\nSerial=SN-1\n");
  EXPECT_FALSE(engine.Trocas[4].WaitForTerminator);

  engine.Trocas.clear();
  engine.Responder("EPSON");
  engine.Responder("1");
  engine.Responder("M");
  engine.Falhar();              // serial request times out: ignored
  engine.Responder(AnsiString(1, '\0'));
  // The timed-out serial leaves out only its own line, and a zero capability byte still writes
  // every flag as 0.
  EXPECT_EQ(epson.LerInfo(), "Fabricante=EPSON\nFirmware=1\nModelo=M\nGuilhotina=0\nCheque=0\n MICR=0\nAutenticacao=0\n");

  // Any other failure reaches the caller.
  engine.Falhar("Porta fechada");
  // Any failure other than the serial's timeout propagates as std::runtime_error, and Info() is
  // left empty after it.
  EXPECT_THROW(epson.LerInfo(), std::runtime_error);
  EXPECT_EQ(epson.Info().Count(), 0);
}

}  // namespace pos::escpos
