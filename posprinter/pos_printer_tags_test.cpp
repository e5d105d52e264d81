// The tag set: what each tag and block prints with the Epson model, the
// font/alignment state the tags leave behind, and the tag listing.
#include <algorithm>
#include <atomic>
#include <iterator>
#include <thread>
#include <vector>

#include "posprinter/pos_printer.h"
#include "posprinter/pos_printer_encode.h"
#include "tests/support/pos_printer_fixtures.h"

namespace pos::posprinter {

namespace {

// Fixture with one Epson engine whose log lines are collected in Log. A test can translate several
// strings in a row and see the state each one leaves for the next.
class TagsEpson : public ::testing::Test {
 protected:
  TagsEpson() {
    E.SetModelo(escpos::ppEscPosEpson);
    // Appends every log line and leaves the handled flag as it arrives, so the engine goes on
    // logging as it would with no handler.
    E.OnGravarLog = [this](const std::string& l, bool&) { Log.push_back(l); };
  }
  // Runs only the tag translation on the fixture engine and returns the bytes. Nothing is sent to
  // a port.
  std::string T(const std::string& ATexto) { return E.DecodificarTagsFormatacao(ATexto); }

  TPosPrinter E;
  std::vector<std::string> Log;
};

// Expected beep bytes for this model, kept as a constant so the table below stays readable.
const std::string kBeep = Bytes({0x1B, 0x28, 0x41, 0x05, 0x00, 0x61, 0x64, 0x01, 0x32, 0x32});

}  // namespace

// Each case gets a fresh engine, so font or mode state left by one case never reaches the next
// one.
TEST_F(TagsEpson, SimpleTagsPrintTheirSequences) {
  struct Caso {
    const char* Texto;
    std::string Esperado;
  } casos[] = {
      {"<e>X</e>", epson::Modo(0x20) + "X" + epson::Modo(0x00)},
      {"<N>x</N>", epson::Modo(0x08) + "x" + epson::Modo(0x00)},  // capitals are the same tag
      {"<s>x</s>", epson::Modo(0x80) + "x" + epson::Modo(0x00)},
      {"<in>x</in>", Bytes({0x1D, 0x42, 0x01}) + "x" + Bytes({0x1D, 0x42, 0x00})},
      {"</fb></fa>", Bytes({0x1B, 0x4D, 0x01, 0x1B, 0x4D, 0x00})},
      {"</ce></ad></ae>", Bytes({0x1B, 0x61, 0x01, 0x1B, 0x61, 0x02, 0x1B, 0x61, 0x00})},
      {"</fn>", Bytes({0x1B, 0x21, 0x00})},
      {"</zera>", epson::Zera + epson::Init850},
      {"</reset>", epson::Zera},
      {"</beep>", kBeep},
      {"</abre_gaveta>", Bytes({0x1B, 0x70, 0x00, 0x32, 0xC8})},
      {"</lf></cr>", " \n\r"},
      {"</logo>", Bytes({0x1D, 0x28, 0x4C, 0x06, 0x00, 0x30, 0x45, 0x20, 0x20, 0x01, 0x01})},
      {"<mp></mp_imprimir></mp>", Bytes({0x1B, 0x4C, 0x1B, 0x0C, 0x1B, 0x0C, 0x1B, 0x53})},
      {"</linha_dupla>", std::string(48, '=')},
      // unsupported by this model: nothing, and no state change either
      {"<i>x</i>", "x"},
      // not registered, or a registered name in the other form: printed as text
      {"<corte_total><E/><xyz>", "<corte_total><e/><xyz>"},
  };
  for (const auto& c : casos) {
    TPosPrinter e;
    e.SetModelo(escpos::ppEscPosEpson);
    EXPECT_BYTES(e.DecodificarTagsFormatacao(c.Texto), c.Esperado) << c.Texto;
    // Only the unsupported italic case checks state: a tag the model cannot print must also leave
    // the font flags at plain normal.
    if (std::string(c.Texto) == "<i>x</i>") {
      EXPECT_EQ(e.FonteStatus(), escpos::TPosFonte{escpos::ftNormal});
    }
  }
}

// One engine is used for every step, so each string starts from the state the previous one left.
TEST_F(TagsEpson, FontStateFollowsTheTagsAndTheResetTags) {
  T("<e>X</e>");
  EXPECT_EQ(E.FonteStatus(), escpos::TPosFonte{escpos::ftNormal});
  // After </zera> the bold flag from <n> is gone, but Font B stays in the status and the engine
  // counts as initialised.
  T("<n></fb></zera>");
  EXPECT_EQ(E.FonteStatus(), (escpos::TPosFonte{escpos::ftNormal, escpos::ftFonteB}));
  EXPECT_TRUE(E.Inicializada());
  // </fn> clears Font B as well, which leaves only normal.
  T("<n></fb></fn>");
  EXPECT_EQ(E.FonteStatus(), escpos::TPosFonte{escpos::ftNormal});
  // </reset> also clears the flags, but unlike </zera> it marks the engine as not initialised.
  T("<a></reset>");
  EXPECT_EQ(E.FonteStatus(), escpos::TPosFonte{escpos::ftNormal});
  EXPECT_FALSE(E.Inicializada());
  // Alignment and page mode are tracked apart from the font flags.
  T("</ce><mp>");
  EXPECT_EQ(E.Alinhamento(), escpos::alCentro);
  EXPECT_TRUE(E.ModoPagina());
  T("</fn></zera></mp>");  // alignment survives the resets
  EXPECT_EQ(E.Alinhamento(), escpos::alCentro);
  // Closing </mp> turns page mode off again.
  EXPECT_FALSE(E.ModoPagina());
}

TEST_F(TagsEpson, RulesUseTheColumnsOfTheCurrentFont) {
  // <c> switches to condensed, so the rule spans the condensed column count. With the default 48
  // normal columns that is 64 dashes, not 48.
  EXPECT_BYTES(T("<c></linha_simples>"), epson::Modo(0x01) + std::string(64, '-'));
}

TEST_F(TagsEpson, CutTagsFeedAndCutAsConfigured) {
  // With one line between tickets the feed is a single " \n" before the cut bytes. Plain </corte>
  // follows TipoCorte, which is total by default.
  E.LinhasEntreCupons = 1;
  EXPECT_BYTES(T("</corte_parcial>"), " \n" + epson::CorteParcial);
  EXPECT_BYTES(T("</corte_total>"), " \n" + epson::CorteTotal);
  EXPECT_BYTES(T("</corte>"), " \n" + epson::CorteTotal);
  // With TipoCorte set to partial, </corte> gives the same bytes as </corte_parcial>.
  E.TipoCorte = ctParcial;
  EXPECT_BYTES(T("</corte>"), T("</corte_parcial>"));
  // With CortaPapel off, every cut tag prints only the feed, two lines here. </pular_linhas>
  // prints that same feed.
  E.CortaPapel = false;
  E.LinhasEntreCupons = 2;
  EXPECT_BYTES(T("</corte>"), " \n \n");
  EXPECT_BYTES(T("</corte_total>"), " \n \n");
  EXPECT_BYTES(T("</pular_linhas>"), " \n \n");
}

TEST_F(TagsEpson, AlignmentBlocksPadToTheColumns) {
  // Worked case with 10 columns: centring "abc" leaves 7 spaces, 3 before and 4 after. Right
  // alignment puts all 7 before, left alignment puts all 7 after, and longer text is cut to its
  // first 10 characters.
  E.SetColunasFonteNormal(10);
  EXPECT_EQ(T("<ce>abc</ce>"), "   abc    ");
  EXPECT_EQ(T("<ad>abc</ad>"), "       abc");
  EXPECT_EQ(T("<ae>abc</ae>"), "abc       ");
  EXPECT_EQ(T("<ae>abcdefghijkl</ae>"), "abcdefghij");
  // Inner tags are translated first: their bytes count and their font sets the width.
  EXPECT_BYTES(T("<ce><e>ab</ce>"), epson::Modo(0x20) + "ab");
}

// Setting blocks print nothing. Out-of-range numbers are clamped, and unreadable values are either
// ignored or reset, depending on the setting.
TEST_F(TagsEpson, SettingBlocksChangeTheConfigurationAndPrintNothing) {
  // 20 is above what the module width accepts, so the width ends at 16.
  EXPECT_EQ(T("<qrcode_largura>20</qrcode_largura>"), "");
  EXPECT_EQ(E.ConfigQRCode().LarguraModulo(), 16);
  // A non-numeric value keeps the previous width.
  EXPECT_EQ(T("<qrcode_largura>x</qrcode_largura>"), "");
  EXPECT_EQ(E.ConfigQRCode().LarguraModulo(), 16);
  // Type 1 is kept as given, while error level 9 is brought down to 3.
  T("<qrcode_tipo>1</qrcode_tipo><qrcode_error>9</qrcode_error>");
  EXPECT_EQ(E.ConfigQRCode().Tipo(), 1);
  EXPECT_EQ(E.ConfigQRCode().ErrorLevel(), 3);

  T("<barra_mostrar>TRUE</barra_mostrar><barra_largura>3</barra_largura><barra_altura>80</barra_altura>");
  EXPECT_TRUE(E.ConfigBarras().MostrarCodigo);
  EXPECT_EQ(E.ConfigBarras().LarguraLinha, 3);
  EXPECT_EQ(E.ConfigBarras().Altura, 80);
  // "talvez" and "8a" are not accepted, so both settings keep their earlier values.
  T("<barra_mostrar>talvez</barra_mostrar><barra_altura>8a</barra_altura>");
  EXPECT_TRUE(E.ConfigBarras().MostrarCodigo);
  EXPECT_EQ(E.ConfigBarras().Altura, 80);

  // mp_espaco keeps its value modulo 256, so 300 becomes 44.
  T("<mp_direcao>1</mp_direcao><mp_esquerda>5</mp_esquerda><mp_topo>6</mp_topo>"
    "<mp_largura>500</mp_largura><mp_altura>400</mp_altura><mp_espaco>300</mp_espaco>");
  // Bound by reference to the engine's configuration, so the checks further down see what later
  // tags change.
  const escpos::TConfigModoPagina& mp = E.ConfigModoPagina();
  EXPECT_EQ(mp.Direcao, escpos::dirTopoParaBaixo);
  EXPECT_EQ(mp.Esquerda, 5);
  EXPECT_EQ(mp.Topo, 6);
  EXPECT_EQ(mp.Largura, 500);
  EXPECT_EQ(mp.Altura, 400);
  EXPECT_EQ(mp.EspacoEntreLinhas, 300 % 256);
  // An unreadable direction falls back to left-to-right, while an unreadable top leaves 6 in
  // place.
  T("<mp_direcao>x</mp_direcao><mp_topo>?</mp_topo>");
  EXPECT_EQ(mp.Direcao, escpos::dirEsquerdaParaDireita);
  EXPECT_EQ(mp.Topo, 6);

  T("<logo_kc1>48</logo_kc1><logo_kc2>49</logo_kc2><logo_fatorx>2</logo_fatorx><logo_fatory>3</logo_fatory>");
  EXPECT_EQ(E.ConfigLogo().KeyCode1, 48);
  EXPECT_EQ(E.ConfigLogo().KeyCode2, 49);
  EXPECT_EQ(E.ConfigLogo().FatorX, 2);
  EXPECT_EQ(E.ConfigLogo().FatorY, 3);
}

TEST_F(TagsEpson, LogoCanBeSwitchedOffByABlock) {
  // logo_imprimir 0 sets IgnorarLogo, so </logo> prints nothing. Setting it to 1 makes the logo
  // print again.
  EXPECT_EQ(T("<logo_imprimir>0</logo_imprimir></logo>"), "");
  EXPECT_TRUE(E.ConfigLogo().IgnorarLogo);
  EXPECT_NE(T("<logo_imprimir>1</logo_imprimir></logo>"), "");
}

TEST_F(TagsEpson, DrawerBlockPicksTheDrawer) {
  // The block content picks the drawer. "2" turns the third byte from 0x00 into 0x01, and empty
  // content gives the same bytes as the bare tag.
  EXPECT_BYTES(T("<abre_gaveta>2</abre_gaveta>"), Bytes({0x1B, 0x70, 0x01, 0x32, 0xC8}));
  EXPECT_BYTES(T("<abre_gaveta></abre_gaveta>"), Bytes({0x1B, 0x70, 0x00, 0x32, 0xC8}));
}

TEST_F(TagsEpson, IgnoredBlockPrintsItsTagsAsText) {
  // Inner tags are copied out literally instead of being translated.
  EXPECT_EQ(T("<ignorar_tags><n>x</n></ignorar_tags>"), "<n>x</n>");
}

TEST_F(TagsEpson, BarcodeAndQrBlocksGoThroughTheCommandSet) {
  // The dash in "789-100" is dropped, and the digits are left-padded with zeros to 12 characters:
  // "000000789100".
  EXPECT_BYTES(T("<ean13>789-100</ean13>"),
               Bytes({0x1D, 0x77, 0x02, 0x1D, 0x68, 0x32, 0x1D, 0x48, 0x00, 0x1D, 0x6B, 0x43, 0x0C}) +
                   "000000789100");
  EXPECT_BYTES(T("<qrcode>abc</qrcode>"),
               Bytes({0x1D, 0x28, 0x6B, 0x04, 0x00, 0x31, 0x41, 0x32, 0x00, 0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31,
                      0x43, 0x04, 0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x45, 0x30, 0x1D, 0x28, 0x6B, 0x06, 0x00,
                      0x31, 0x50, 0x30, 0x61, 0x62, 0x63, 0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x30}));
  // The model cannot print MSI: its data prints as plain text.
  EXPECT_EQ(T("<msi>123</msi>"), "123");
}

// A Code 128 longer than the command can carry prints its head instead of
// failing the whole ticket.
TEST_F(TagsEpson, LongCode128BlockPrintsWhatFits) {
  // Header shared by both models. Only the length byte and the data after it differ.
  const std::string cab = Bytes({0x1D, 0x77, 0x02, 0x1D, 0x68, 0x32, 0x1D, 0x48, 0x00, 0x1D, 0x6B, 0x49});
  // Lengths just below the 255 limit, at it, and past it.
  for (size_t n : {253u, 254u, 255u, 300u}) {
    SCOPED_TRACE(n);
    const std::string codigo(n, '7');
    // Epson puts a 2-character code-set prefix before the data. The length byte 0xFF therefore
    // covers 2 + 253 digits, and every n here prints the same 253 digits.
    EXPECT_BYTES(T("<code128>" + codigo + "</code128>"), cab + "\xFF{B" + std::string(253, '7'));
    // Without the code-set prefix the whole 255 fit.
    TPosPrinter bematech;
    bematech.SetModelo(escpos::ppEscBematech);
    // Bematech has no prefix. The length byte is n capped at 255, and the data is the first 255
    // digits: 253 digits for n=253, 255 digits for n=300.
    EXPECT_BYTES(bematech.DecodificarTagsFormatacao("<code128>" + codigo + "</code128>"),
                 cab + static_cast<char>(std::min<size_t>(n, 255)) + codigo.substr(0, 255));
  }
}

TEST_F(TagsEpson, PageModeRegionAndPositionAreSent) {
  // ConfigurarRegiaoModoPagina returns setting tags. Translating them only stores the region; it
  // is sent when </mp_configurar> is translated.
  T(E.ConfigurarRegiaoModoPagina(0, 0, 400, 500, escpos::dirEsquerdaParaDireita));
  // The sizes go out as two-byte little-endian numbers: 500 as F4 01 and 400 as 90 01.
  EXPECT_BYTES(T("</mp_configurar>"), Bytes({0x1B, 0x54, 0x00, 0x1B, 0x32, 0x1B, 0x57, 0x00, 0x00, 0x00, 0x00,
                                             0xF4, 0x01, 0x90, 0x01}));
  // Each coordinate goes out as two little-endian bytes: 10 as 0A 00 and 20 as 14 00.
  EXPECT_BYTES(T("<mp_pos>10,20</mp_pos>"), Bytes({0x1B, 0x24, 0x0A, 0x00, 0x1D, 0x24, 0x14, 0x00}));
}

TEST_F(TagsEpson, EachTranslationIsLoggedReadably) {
  T("<n>x</n><ce>y</ce>");
  // Simple tags are logged with their control bytes written as names in brackets.
  EXPECT_NE(std::find(Log.begin(), Log.end(), "TraduzirTag(<n>) -> [ESC]![BS]"), Log.end());
  bool bloco = false;
  // rfind(..., 0) == 0 is a prefix test. Block lines are checked only up to the arrow because the
  // padded result follows it.
  for (const auto& l : Log) bloco |= l.rfind("TraduzirTagBloco(<ce>, y) -> ", 0) == 0;
  EXPECT_TRUE(bloco);
}

// Each engine owns its own tag table.
TEST(PosPrinterTags, TagsAnEngineAddsOrRenamesStayWithThatEngine) {
  TPosPrinter A;
  TPosPrinter B;
  B.SetModelo(escpos::ppEscPosEpson);
  // The added tag raises only A's count, to 79. The rename changes only A's first entry.
  A.TagProcessor().AddTags({"<minha>"}, {"Minha tag"}, false);
  A.TagProcessor().Tags[0].SetNome("<expandido>");  // was "<e>"
  EXPECT_EQ(A.TagProcessor().Tags.Count(), 79);
  EXPECT_EQ(B.TagProcessor().Tags.Count(), 78);
  // B does not know <minha>, so it prints as text, while <e> still translates.
  EXPECT_EQ(B.DecodificarTagsFormatacao("<minha><e>x"), "<minha>" + epson::Modo(0x20) + "x");
  TPosPrinter C;
  // C, built after the rename, still finds "<e>". Changing A did not alter any default shared with
  // later engines.
  EXPECT_EQ(C.TagProcessor().Tags.Count(), 78);
  EXPECT_NE(C.TagProcessor().Tags.AcharTag("<e>"), nullptr);
}

// Engines made and used on several threads at once share the tag table and
// the code-page tables: every ticket comes out as it does on one thread.
TEST(PosPrinterTags, EnginesOnSeveralThreadsEncodeAlike) {
  // Mixes UTF-8 accents, a dash, the euro sign, tags, a barcode and a cut, so each code page
  // converts the text differently.
  const std::string texto =
      "</zera><e>Caf\xC3\xA9 \xE2\x80\x93 a\xC3\xA7" "a\xC3\xAD</e>\r\n<ce>\xC3\x91o\xC3\xB1o \xE2\x82\xAC 5</ce>\r\n"
      "<code128>12345</code128></corte_parcial>";
  // Each call builds its own engine, so the threads share only the tag and code-page tables.
  auto Codificar = [&](escpos::TPosPaginaCodigo Pagina) {
    TPosPrinter e;
    e.SetModelo(escpos::ppEscPosEpson);
    e.SetPaginaDeCodigo(Pagina);
    return CodificarParaBytes(e, texto);
  };
  const escpos::TPosPaginaCodigo paginas[] = {escpos::pc850,  escpos::pc437,  escpos::pc860,
                                              escpos::pc1252, escpos::pcUTF8, escpos::pc852};
  std::vector<std::string> esperado;
  // Reference outputs are computed on this thread before any worker starts.
  for (escpos::TPosPaginaCodigo p : paginas) esperado.push_back(Codificar(p));
  // 850 and 437 must differ; otherwise a mix-up between those pages would go unnoticed.
  EXPECT_NE(esperado[0], esperado[1]);

  // Atomic because all four threads may increment it.
  std::atomic<int> diferentes{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 60; ++i) {
        // (t + i) % 6 rotates the page. Each thread walks through all six pages from a different
        // offset, so threads encode different pages at the same moment.
        const size_t p = static_cast<size_t>(t + i) % std::size(paginas);
        if (Codificar(paginas[p]) != esperado[p]) ++diferentes;
      }
    });
  }
  // All threads are joined before the counter is read.
  for (auto& th : threads) th.join();
  EXPECT_EQ(diferentes.load(), 0);
}

TEST(PosPrinterTags, ListingHasEveryRowInOrderWithHelpTexts) {
  TPosPrinter e;
  std::vector<std::string> linhas;
  // true appends " - " and the help text after each tag name.
  e.RetornarTags(linhas, true);
  ASSERT_EQ(linhas.size(), 78u);
  EXPECT_EQ(linhas[0], "<e> - Liga Expandido");
  EXPECT_EQ(linhas[24], "</corte> - Efetua Corte, conforme configuração de \"TipoCorte\"");
  EXPECT_EQ(linhas[33], "<ad> - Bloco - Texto Alinhado a Direita");
  // <qrcode> appears twice, at rows 51 and 56, with different help texts.
  EXPECT_EQ(linhas[51], "<qrcode> - Bloco - Cod.Barras QrCode");
  EXPECT_EQ(linhas[56], "<qrcode> - Bloco - Imprime QRCode de acordo com \"ConfigQRCode\"");
  EXPECT_EQ(linhas[61], "<mp> - Liga Modo de Impressão em Página (em memória)");
  EXPECT_EQ(linhas[70], "</mp_configurar> - Envia a configuração de Coordenadas da Região e direção do Modo Página");
  EXPECT_EQ(linhas[77], "<ignorar_tags> - Bloco - Ignora todas as Tags contidas no Bloco");
  // false lists the tag names only.
  e.RetornarTags(linhas, false);
  EXPECT_EQ(linhas[52], "<abre_gaveta>");
}

TEST_F(EngineFixture, ImprimirTagsPrintsTheListingCondensedAndCuts) {
  UsarEpsonNoArquivo();
  Engine.Ativar();
  Engine.ImprimirTags();
  const std::string s = Enviado();
  // Both <qrcode> rows come out as text, in 850, inside the condensed listing.
  EXPECT_EQ(s.rfind(epson::Zera + epson::Init850 + epson::Modo(0x01) + "\n<e> - Liga Expandido\n", 0), 0u);
  EXPECT_NE(s.find("<qrcode> - Bloco - Cod.Barras QrCode\n"), std::string::npos);
  EXPECT_NE(s.find("<qrcode> - Bloco - Imprime QRCode de acordo com \"ConfigQRCode\"\n"), std::string::npos);
  // The "ã" of "Impressão" is sent in 850 as the single byte 0xC6.
  EXPECT_NE(s.find("<mp> - Liga Modo de Impress\xC6o"), std::string::npos);
  // The listing ends with the total cut, whose last three bytes close the output.
  EXPECT_EQ(s.substr(s.size() - 3), epson::CorteTotal);
  EXPECT_TRUE(LogContem("ImprimirTags"));
}

}  // namespace pos::posprinter
