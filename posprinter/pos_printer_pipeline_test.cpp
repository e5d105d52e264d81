// The print pipeline: joining, code pages, line breaks, copies, the
// initialisation rule, the transmission hook and the direct commands, seen
// at a file port or at a printer listening on loopback TCP.
#include <sstream>

#include "posprinter/pos_printer.h"
#include "posprinter/pos_printer_encode.h"
#include "tests/support/pos_printer_fixtures.h"

namespace pos::posprinter {

// Buffered lines are joined by the line feed, but the given text is appended with no break. So
// "a", "b" and "c" give "a\nb" + "c" = "a\nbc", and Init850 goes first because the engine was not
// initialised yet.
TEST_F(EngineFixture, GivenTextContinuesTheLastBufferedLine) {
  UsarEpsonNoArquivo();
  Engine.Ativar();
  Engine.Buffer().Add("a");
  Engine.Buffer().Add("b");
  Engine.Imprimir("c", false, true, true, 1);
  EXPECT_BYTES(Enviado(), epson::Init850 + "a\nbc");
}

TEST_F(EngineFixture, EmptyPrintSendsNothingButLogsAndActivatesUnderPortControl) {
  UsarEpsonNoArquivo();
  Engine.ControlePorta = true;
  // Not active but under port control, so Imprimir calls Ativar. The joined text is empty, so
  // EnviarStringDevice returns before opening the port or logging a send.
  Engine.Imprimir("", false, true, true, 1);
  EXPECT_TRUE(Engine.Ativo());
  EXPECT_EQ(Enviado(), "");
  EXPECT_TRUE(LogContem("Imprimir, Copias:1, DecodificarTags:SIM, TraduzirTags:SIM"));
  EXPECT_FALSE(LogContem("EnviarStringDevice("));
}

TEST_F(EngineFixture, InactiveEngineRefusesToPrintAndEmptiesTheBuffer) {
  UsarEpsonNoArquivo();
  Engine.Buffer().Add("linha");
  try {
    // Without port control an inactive engine throws before the buffer is read, and the catch in
    // Imprimir still clears it.
    Engine.Imprimir("", false, true, true, 1);
    FAIL();
  } catch (const escpos::EPosPrinterException& e) {
    EXPECT_STREQ(e.what(), "Não está Ativo");
  }
  EXPECT_TRUE(Engine.Buffer().Empty());
  // The port was never opened, so the output file was never created.
  EXPECT_FALSE(std::filesystem::exists(Saida));
}

TEST_F(EngineFixture, LineBreaksBecomeTheModelsLineFeed) {
  UsarEpsonNoArquivo();
  Engine.Ativar();
  // A CR LF, a lone CR and a lone LF each become one line feed, through the in-place path taken
  // when the model's break is "\n".
  Engine.Imprimir("x\r\ny\rz\n", false, true, true, 1);
  EXPECT_BYTES(Enviado(), epson::Init850 + "x\ny\nz\n");
}

TEST(PosPrinterLineBreaks, EveryKindOfBreakBecomesOneLineFeed) {
  // "a\r\r\nb" is a lone CR followed by a CR LF, so two feeds. "\n\r" is an LF then a CR, also two
  // breaks, because only CR LF counts as one.
  const std::pair<std::string, std::string> casos[] = {
      {"a\r\r\nb", "a\n\nb"}, {"\r", "\n"}, {"\n\r", "\n\n"}, {"a\r\n", "a\n"}, {"\r\n\r\nz\r", "\n\nz\n"}};
  for (const auto& [texto, esperado] : casos) {
    TPosPrinter e;
    e.SetModelo(escpos::ppEscPosEpson);
    EXPECT_BYTES(CodificarParaBytes(e, texto), epson::Init850 + esperado) << ToHex(texto);
  }
}

TEST_F(EngineFixture, PulaLinhaAppendsOneLineFeed) {
  UsarEpsonNoArquivo();
  Engine.Ativar();
  // ImprimirLinha passes PulaLinha true, so one break is added after the text's own breaks are
  // replaced.
  Engine.ImprimirLinha("x");
  EXPECT_BYTES(Enviado(), epson::Init850 + "x\n");
}

// "ç", "ã", "ł" (not in the host page) and "€" as each code page prints them.
TEST(PosPrinterCodePage, TextIsConvertedToThePrinterPageThroughTheHostPage) {
  const std::string texto = "\xC3\xA7\xC3\xA3\xC5\x82\xE2\x82\xAC!";
  struct Caso {
    escpos::TPosPaginaCodigo Pagina;
    std::string Esperado;
  } casos[] = {
      {escpos::pcNone,
       "ca? !"},  // accents removed; ł is lost in the host page, € has no plain form
      {escpos::pc437, Bytes({0x87, '?', '?', '?', '!'})},
      {escpos::pc850, Bytes({0x87, 0xC6, '?', '?', '!'})},
      {escpos::pc852, Bytes({0x87, '?', '?', '?', '!'})},
      {escpos::pc860, Bytes({0x87, 0x84, '?', '?', '!'})},
      {escpos::pc1252, Bytes({0xE7, 0xE3, '?', 0x80, '!'})},
      {escpos::pcUTF8, "\xC3\xA7\xC3\xA3?\xE2\x82\xAC!"},
  };
  for (const auto& c : casos) {
    TPosPrinter e;
    e.SetPaginaDeCodigo(c.Pagina);
    // the same answer whether the converters are cold or warm
    EXPECT_BYTES(e.CodificarPaginaDeCodigo(texto), c.Esperado) << "page " << c.Pagina;
    // The second call finds the characters already in the process-wide page table the first call
    // filled, so the cached path must give the same bytes. pcNone strips accents instead.
    EXPECT_BYTES(e.CodificarPaginaDeCodigo(texto), c.Esperado) << "page " << c.Pagina;
  }
}

TEST(PosPrinterCodePage, ZeroBytesAndBrokenUtf8DoNotCutTheText) {
  TPosPrinter e;
  // The zero byte is below 0x80, so the per-character path copies it with the ASCII run and the
  // text goes on to "ç", which is 0x87 in the default page.
  EXPECT_BYTES(e.CodificarPaginaDeCodigo(std::string("a\0\xC3\xA7", 4)), Bytes({'a', 0, 0x87}));
  // A lone continuation byte becomes one "?" and the rest survives.
  EXPECT_BYTES(e.CodificarPaginaDeCodigo("a\x80\xC3\xA7z"), Bytes({'a', '?', 0x87, 'z'}));
  // pcNone and a value outside the enumeration map to 0, which makes CodificarPaginaDeCodigo strip
  // accents instead of converting.
  EXPECT_EQ(TPosPrinter::GetNumeroPaginaDeCodigo(escpos::pcUTF8), 65001);
  EXPECT_EQ(TPosPrinter::GetNumeroPaginaDeCodigo(escpos::pcNone), 0);
  EXPECT_EQ(TPosPrinter::GetNumeroPaginaDeCodigo(static_cast<escpos::TPosPaginaCodigo>(42)), 0);
}

TEST_F(EngineFixture, CodePageIsAppliedBeforeTagsSoControlBytesAreNeverReencoded) {
  UsarEpsonNoArquivo();
  Engine.SetPaginaDeCodigo(escpos::pc1252);
  Engine.Ativar();
  // Imprimir converts the code page before decoding tags, so "ç" becomes 0xE7 while the bytes the
  // <in> tag produces never pass through the converter.
  Engine.Imprimir("<in>\xC3\xA7</in>", false, true, true, 1);
  EXPECT_BYTES(Enviado(), Bytes({0x1B, 0x32, 0x1B, 0x74, 0x10, 0x1D, 0x42, 0x01, 0xE7, 0x1D, 0x42, 0x00}));
}

TEST_F(EngineFixture, CopiesUnderPortControlAreSeparateTransmissionsEachInitialised) {
  TImpressoraTCP impressora;
  Engine.SetModelo(escpos::ppEscPosEpson);
  Engine.SetPorta(impressora.NomePorta());
  Engine.ControlePorta = true;
  // Each copy is its own EnviarStringDevice call, which opens and closes the port under port
  // control. The printer therefore sees two connections, and the expected bytes show each copy
  // starting with Init850.
  Engine.Imprimir("<n>2x</n>", false, true, true, 2);
  const std::string copia = epson::Init850 + epson::Modo(0x08) + "2x" + epson::Modo(0x00);
  EXPECT_BYTES(impressora.EsperarRecebido(2 * copia.size()), copia + copia);
  EXPECT_EQ(impressora.Conexoes(), 2);
  EXPECT_FALSE(Engine.Device().Ativo());
}

TEST_F(EngineFixture, TicketStartingWithZeraCarriesItsOwnInitialisation) {
  UsarEpsonNoArquivo();
  Engine.Ativar();
  // The decoded "</zera>" already carries the initialisation after the reset, so
  // EnviarStringDevice finds it in the text, adds no second one and marks the engine initialised.
  Engine.Imprimir("</zera>x", false, true, true, 1);
  EXPECT_BYTES(Enviado(), epson::Zera + epson::Init850 + "x");
  EXPECT_TRUE(Engine.Inicializada());
}

TEST_F(EngineFixture, ZeroOrNegativeCopiesSendNothing) {
  UsarEpsonNoArquivo();
  Engine.Ativar();
  // The copy loop runs Copias times, so zero or a negative count sends nothing.
  Engine.Imprimir("x", false, true, true, 0);
  Engine.Imprimir("x", false, true, true, -3);
  EXPECT_EQ(Enviado(), "");
}

TEST_F(EngineFixture, ImprimirCmdPrintsTheBufferBeforeTheRawCommand) {
  UsarEpsonNoArquivo();
  Engine.Ativar();
  Engine.Buffer().Add("<n>b</n>");
  // A non-empty buffer is printed first with tags decoded. The command follows unchanged, so "<n>"
  // reaches the port as text, and no second Init850 goes out because the first send initialised
  // the engine.
  Engine.ImprimirCmd("<n>");
  EXPECT_BYTES(Enviado(), epson::Init850 + epson::Modo(0x08) + "b" + epson::Modo(0x00) + "<n>");
}

TEST_F(EngineFixture, LoneResetGoesOutAloneAndLeavesThePrinterUninitialised) {
  UsarEpsonNoArquivo();
  Engine.Ativar();
  // A text equal to Zera is sent without the initialisation prefix and leaves the engine
  // uninitialised. The next send gets Init850 in front.
  Engine.EnviarStringDevice(epson::Zera);
  EXPECT_FALSE(Engine.Inicializada());
  Engine.EnviarStringDevice("y");
  EXPECT_TRUE(Engine.Inicializada());
  EXPECT_BYTES(Enviado(), epson::Zera + epson::Init850 + "y");
}

TEST_F(EngineFixture, TransmissionHookTakesTheBytesButThePortStillOpensAndCloses) {
  UsarEpsonNoArquivo();
  Engine.ControlePorta = true;
  std::string tomado;
  Engine.OnEnviarStringDevice = [&](const std::string& s, bool& Tratado) {
    tomado += s;
    Tratado = true;
  };
  Engine.Ativar();
  // The hook sets Tratado, so FDevice->EnviaString is skipped, but EnviarStringDevice still
  // activates the port and, under port control, deactivates it once.
  Engine.Imprimir("x", false, true, true, 1);
  EXPECT_BYTES(tomado, epson::Init850 + "x");
  EXPECT_EQ(Enviado(), "");
  // The log writes control bytes by name, as in "[ESC]2".
  EXPECT_TRUE(LogContem("OnEnviarStringDevice([ESC]2[ESC]t[STX]x)"));
  EXPECT_EQ(LogConta("Desativando a porta: "), 1);
  EXPECT_FALSE(Engine.Device().Ativo());
}

TEST_F(EngineFixture, FailedStatusCheckRefusesThePrintAndEmptiesTheBuffer) {
  // DLE EOT 2 reports the cover open; DLE EOT 1 and 4 report nothing.
  TImpressoraTCP impressora({{Bytes({0x10, 0x04, 0x01}), Bytes({0x16})},
                             {Bytes({0x10, 0x04, 0x02}), Bytes({0x16})},
                             {Bytes({0x10, 0x04, 0x04}), Bytes({0x12})},
                             {Bytes({0x1D, 0x49, 0x32}), Bytes({0x02})},
                             {Bytes({0x1D, 0x49, 0x42}), std::string("EPSON", 6)},
                             {Bytes({0x1D, 0x49, 0x41}), std::string("1.0", 4)},
                             {Bytes({0x1D, 0x49, 0x43}), std::string("TM-T20", 7)},
                             {Bytes({0x1D, 0x49, 0x44}), std::string("X1", 3)}});
  Engine.SetModelo(escpos::ppEscPosEpson);
  Engine.SetPorta(impressora.NomePorta());
  // With the check on, Imprimir reads the status before joining the buffer. An open cover is
  // tested first, so its message wins over the other states.
  Engine.VerificarImpressora = true;
  Engine.Ativar();
  Engine.Buffer().Add("nao imprime");
  try {
    Engine.Imprimir("", false, true, true, 1);
    FAIL();
  } catch (const escpos::EPosPrinterException& e) {
    EXPECT_STREQ(e.what(), "Impressora com Tampa Aberta");
  }
  EXPECT_TRUE(Engine.Buffer().Empty());
  // The refused buffer line never reached the printer.
  EXPECT_EQ(impressora.Recebido().find("nao imprime"), std::string::npos);
}

TEST_F(EngineFixture, TranslationErrorSendsNothingOfThatPrint) {
  UsarEpsonNoArquivo();
  Engine.Ativar();
  try {
    Engine.Imprimir("antes<bmp>" + Pasta.Arquivo("nao_existe.bmp") + "</bmp>depois", false, true, true, 1);
    FAIL();
  } catch (const escpos::EPosPrinterException& e) {
    EXPECT_NE(std::string(e.what()).find("não encontrado"), std::string::npos) << e.what();
  }
  // The missing image fails while tags are decoded, after the joining and before the send loop, so
  // not even "antes" is sent.
  EXPECT_EQ(Enviado(), "");
}

TEST_F(EngineFixture, PortThatCannotBeOpenedReachesTheCaller) {
  Engine.SetModelo(escpos::ppEscPosEpson);
  Engine.SetPorta(Pasta.Arquivo("sem_pasta/saida.prn"));
  Engine.ControlePorta = true;
  // The failure to open the port reaches the caller and leaves neither the engine nor the device
  // active.
  EXPECT_ANY_THROW(Engine.Imprimir("x", false, true, true, 1));
  EXPECT_FALSE(Engine.Ativo());
  EXPECT_FALSE(Engine.Device().Ativo());
}

TEST_F(EngineFixture, DirectCommandsSendTheirSequencesAndAdjustTheState) {
  UsarEpsonNoArquivo();
  Engine.LinhasEntreCupons = 2;
  Engine.Ativar();
  Engine.DecodificarTagsFormatacao("<n></fb><c>");
  // Reset multiplies the font status by {ftNormal, ftFonteB}, and here that leaves exactly those
  // two. Zerar multiplies by {ftNormal} alone.
  Engine.Reset();
  EXPECT_EQ(Engine.FonteStatus(), (escpos::TPosFonte{escpos::ftNormal, escpos::ftFonteB}));
  EXPECT_FALSE(Engine.Inicializada());
  Engine.Zerar();
  EXPECT_EQ(Engine.FonteStatus(), escpos::TPosFonte{escpos::ftNormal});
  EXPECT_TRUE(Engine.Inicializada());
  // Zero lines means LinhasEntreCupons, here 2, which this model sends as " \n" twice.
  Engine.PularLinhas(0);
  Engine.CortarPapel(true);
  Engine.AbrirGaveta(2);
  // No Init850 goes before either Zera, because a lone Zera is sent unprefixed. Inicializar's own
  // text holds the initialisation, so it is sent once, unprefixed.
  EXPECT_BYTES(Enviado(), epson::Zera + epson::Zera + epson::Init850 + " \n \n" + epson::CorteParcial +
                              Bytes({0x1B, 0x70, 0x01, 0x32, 0xC8}));
  EXPECT_TRUE(LogContem("PularLinhas(0)"));
  EXPECT_TRUE(LogContem("CortarPapel(Parcial)"));
  EXPECT_TRUE(LogContem("AbrirGaveta"));
}

TEST_F(EngineFixture, TicketArrivesWholeAtALoopbackPrinter) {
  TImpressoraTCP impressora;
  Engine.SetModelo(escpos::ppEscPosEpson);
  Engine.SetPorta(impressora.NomePorta());
  Engine.LinhasEntreCupons = 1;
  Engine.Ativar();
  // The trailing CR LF still makes three lines, joined by line feeds in Imprimir.
  Engine.Buffer().SetText("</zera>\r\n<e><a><n>MESA    : ## 12 ##</e></a></n>\r\n</corte_parcial>\r\n");
  ASSERT_EQ(Engine.Buffer().Count(), 3);
  Engine.Imprimir("", false, true, true, 1);
  Engine.Desativar();
  // The cut tag brings LinhasEntreCupons (here 1) " \n" before CorteParcial. Each style tag
  // resends the print mode for the styles then open, so the Modo values build up and fall back tag
  // by tag.
  const std::string esperado = epson::Zera + epson::Init850 + "\n" + epson::Modo(0x20) + epson::Modo(0x30) +
                               epson::Modo(0x38) + "MESA    : ## 12 ##" + epson::Modo(0x18) +
                               epson::Modo(0x08) + epson::Modo(0x00) + "\n" + " \n" + epson::CorteParcial;
  EXPECT_BYTES(impressora.EsperarRecebido(esperado.size()), esperado);
}

TEST(PosPrinterEncode, BytesWithoutAPortEqualWhatAFilePortReceives) {
  TPastaTemporaria pasta;
  const std::string texto = "</zera><ce>Pedido 7</ce>\nPizza \xC3\xA0 moda\n</corte_total>";
  TPosPrinter capturado;
  capturado.SetModelo(escpos::ppEscPosEpson);
  const AnsiString bytes = CodificarParaBytes(capturado, texto);
  // Encoding to bytes without a port leaves the engine inactive.
  EXPECT_FALSE(capturado.Ativo());

  TPosPrinter real;
  real.SetModelo(escpos::ppEscPosEpson);
  real.SetPorta(pasta.Arquivo("real.prn"));
  real.Ativar();
  real.Imprimir(texto, false, true, true, 1);
  real.Desativar();
  EXPECT_BYTES(bytes, LerArquivo(pasta.Arquivo("real.prn")));
  // "à" becomes 0x85 in the default page.
  EXPECT_NE(bytes.find("Pizza \x85 moda"), std::string::npos);
}

TEST(PosPrinterAutomaticFlush, EveryLineBreakSurvivesWhateverTheThreshold) {
  // Seven ticket lines, a cut between the fourth and fifth, then the end of
  // the ticket: the printer must receive the same bytes whether the buffer
  // was flushed on the way (and how often) or printed at once.
  auto enviar = [](int ALinhasBuffer) {
    TPastaTemporaria pasta;
    TPosPrinter e;
    e.SetModelo(escpos::ppEscPosEpson);
    e.SetPorta(pasta.Arquivo("saida.prn"));
    e.LinhasBuffer = ALinhasBuffer;
    e.Ativar();
    for (const char* l : {"a", "b", "c", "d"}) e.Buffer().Add(l);
    e.ImprimirCmd(epson::CorteParcial);
    for (const char* l : {"e", "f", "g"}) e.Buffer().Add(l);
    e.Imprimir("", false, true, true, 1);
    e.Desativar();
    return LerArquivo(pasta.Arquivo("saida.prn"));
  };
  const std::string semFlush = enviar(0);
  // ImprimirCmd prints the buffer without a trailing break and clears the pending break, so "d"
  // runs straight into the cut and "e" follows it directly.
  EXPECT_BYTES(semFlush, epson::Init850 + "a\nb\nc\nd" + epson::CorteParcial + "e\nf\ng");
  // With a threshold the buffer is flushed on the way. The break Imprimir then prepends before the
  // next chunk restores the line feed between the chunks, so the bytes match the unflushed run.
  for (int n : {1, 2, 3, 4, 6}) EXPECT_BYTES(enviar(n), semFlush) << "LinhasBuffer " << n;
}

}  // namespace pos::posprinter
