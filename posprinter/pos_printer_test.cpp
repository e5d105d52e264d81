// The engine's settings, lifecycle, model choice, hooks, logging, columns and
// the automatic flush of Buffer.
#include "posprinter/pos_printer.h"

#include <regex>

#include "tests/support/pos_printer_fixtures.h"

namespace pos::posprinter {

namespace {

// A command set supplied from outside: counts its configurations.
class TComandosExternos : public escpos::TPosPrinterClass {
 public:
  using escpos::TPosPrinterClass::TPosPrinterClass;
  // Counts calls so the test can check that SetModeloExterno configures the set exactly once.
  void Configurar() override { ++Configuracoes; }
  int Configuracoes = 0;
};

// A hook class the tests register: keeps what the engine writes to it.
class THookTeste : public TPosPrinterHook {
 public:
  // Does not own the vector; the caller's vector must outlive the hook.
  explicit THookTeste(std::vector<std::string>* AChamadas) : FChamadas(AChamadas) {}
  std::string Brand() const override { return "TESTE"; }
  escpos::TPosPrinterModelo PosPrinterModel() const override { return escpos::ppEscPosEpson; }
  void Init() override { FChamadas->push_back("Init"); }
  void Open(const std::string& APort) override { FChamadas->push_back("Open " + APort); }
  void Close() override { FChamadas->push_back("Close"); }
  // Bytes are stored as hex, so the expected list compares printable strings.
  void WriteData(const AnsiString& cmd) override { FChamadas->push_back("Write " + ToHex(cmd)); }
  AnsiString ReadData(int, int) override { return ""; }

 private:
  std::vector<std::string>* FChamadas;
};

}  // namespace

TEST_F(EngineFixture, EpsonTicketReachesTheFilePortWithInitialisationFirst) {
  UsarEpsonNoArquivo();
  Engine.Ativar();
  Engine.Buffer().Add("<e>Mesa</e>");
  Engine.Buffer().Add("Ol\xC3\xA1");  // "Olá"
  Engine.Imprimir("", false, true, true, 1);
  Engine.Desativar();
  // The initialisation comes first, and the lines are joined by "\n" with no trailing newline. The
  // UTF-8 "á" becomes the single byte 0xA0 in 850.
  EXPECT_BYTES(Enviado(), epson::Init850 + epson::Modo(0x20) + "Mesa" + epson::Modo(0x00) + "\n" +
                              "Ol" + Bytes({0xA0}));
  // Printing empties the buffer.
  EXPECT_TRUE(Engine.Buffer().Empty());
}

TEST(PosPrinter, NewEngineHasTheDocumentedDefaults) {
  TPosPrinter e;
  EXPECT_EQ(e.Modelo(), escpos::ppTexto);
  EXPECT_EQ(e.PosPrinter().ModeloStr(), "Texto");
  // With the Texto model, all three column counts stay at 48.
  EXPECT_EQ(e.ColunasFonteNormal(), 48);
  EXPECT_EQ(e.ColunasFonteCondensada(), 48);
  EXPECT_EQ(e.ColunasFonteExpandida(), 48);
  EXPECT_EQ(e.PaginaDeCodigo(), escpos::pc850);
  EXPECT_EQ(e.EspacoEntreLinhas(), 0);
  EXPECT_TRUE(e.CortaPapel);
  EXPECT_EQ(e.TipoCorte, ctTotal);
  EXPECT_EQ(e.LinhasEntreCupons, 21);
  EXPECT_EQ(e.LinhasBuffer, 0);
  EXPECT_FALSE(e.ControlePorta);
  EXPECT_FALSE(e.VerificarImpressora);
  EXPECT_TRUE(e.TraduzirTags());
  EXPECT_FALSE(e.IgnorarTags());
  EXPECT_FALSE(e.Ativo());
  EXPECT_FALSE(e.Inicializada());
  EXPECT_FALSE(e.ModoPagina());
  EXPECT_EQ(e.FonteStatus(), escpos::TPosFonte{escpos::ftNormal});
  EXPECT_EQ(e.Alinhamento(), escpos::alEsquerda);
  EXPECT_EQ(e.Device().TimeOutMilissegundos(), 300);
  EXPECT_EQ(e.TagProcessor().Tags.Count(), 78);
  EXPECT_FALSE(e.ConfigBarras().MostrarCodigo);
  EXPECT_EQ(e.ConfigBarras().Altura, 0);
  EXPECT_EQ(e.ConfigQRCode().LarguraModulo(), 4);
}

// Selecting the model already in use keeps the same command object and writes no log line.
TEST_F(EngineFixture, SelectingTheCurrentModelKeepsTheCommandSetAndLogsNothing) {
  Engine.SetModelo(escpos::ppEscVox);
  EXPECT_EQ(Engine.PosPrinter().ModeloStr(), "EscVox");
  escpos::TPosPrinterClass* antes = &Engine.PosPrinter();
  Log.clear();
  Engine.SetModelo(escpos::ppEscVox);
  EXPECT_EQ(&Engine.PosPrinter(), antes);
  EXPECT_TRUE(Log.empty());
}

TEST_F(EngineFixture, ChangingModelWhileActiveDeactivatesFirst) {
  UsarEpsonNoArquivo();
  Engine.Ativar();
  Log.clear();
  // On an active engine, the deactivation is logged before the model change, and these are the
  // only two lines.
  Engine.SetModelo(escpos::ppEscBematech);
  EXPECT_FALSE(Engine.Ativo());
  ASSERT_EQ(Log.size(), 2u);
  EXPECT_NE(Log[0].find("DESATIVAR - "), std::string::npos);
  EXPECT_EQ(Log[1], "SetModelo(ppEscBematech)");
}

TEST_F(EngineFixture, ActivationBannerIsWrittenOnceAndDeactivationOnlyWhenActive) {
  UsarEpsonNoArquivo();
  // Deactivating an inactive engine logs nothing, and a second Ativar writes no second banner.
  Engine.Desativar();
  EXPECT_EQ(LogConta("DESATIVAR"), 0);
  Engine.Ativar();
  Engine.Ativar();
  EXPECT_EQ(LogConta("ATIVAR - "), 1);
  // The banner names the model, the time-out and the port kind.
  bool achou = false;
  for (const auto& l : Log) {
    if (l.find("ATIVAR - ") == std::string::npos) continue;
    achou = true;
    // The banner opens with CRLF and 80 dashes.
    EXPECT_EQ(l.substr(0, 2 + 80), "\r\n" + std::string(80, '-'));
    EXPECT_NE(l.find("\r\n  - Modelo.: EscPosEpson\r\n"), std::string::npos);
    EXPECT_NE(l.find("\r\n  - TimeOut: 300 milissegundos\r\n"), std::string::npos);
    EXPECT_NE(l.find("  - Porta..: " + Saida + "\r\n  - Tipo...: File\r\n"), std::string::npos);
    // A file port gets no "Params" line.
    EXPECT_EQ(l.find("Params"), std::string::npos);
    // The timestamp has two-digit date and time fields plus milliseconds.
    EXPECT_TRUE(std::regex_search(l, std::regex(R"(ATIVAR - \d\d/\d\d/\d\d \d\d:\d\d:\d\d:\d\d\d\r\n)")));
  }
  EXPECT_TRUE(achou);
  Engine.Desativar();
  // The second Desativar logs nothing.
  Engine.Desativar();
  EXPECT_EQ(LogConta("DESATIVAR - "), 1);
}

TEST_F(EngineFixture, RawQueueThatCannotBeOpenedLeavesEngineInactiveAfterItsBanner) {
  Engine.SetModelo(escpos::ppEscPosEpson);
  Engine.SetPorta("RAW:fila_que_nao_existe_engine_test");
  // The queue cannot be opened, so Ativar throws and the engine stays inactive. The banner naming
  // RawPrinter was already logged before the failure.
  EXPECT_ANY_THROW(Engine.Ativar());
  EXPECT_FALSE(Engine.Ativo());
  EXPECT_TRUE(LogContem("  - Tipo...: RawPrinter\r\n"));
  EXPECT_FALSE(LogContem("Params"));
}

TEST_F(EngineFixture, ExternalModelIsUsedButNeverFreedByTheEngine) {
  // ppExterno with no external object assigned throws, and the model stays ppTexto.
  EXPECT_THROW(Engine.SetModelo(escpos::ppExterno), escpos::EPosPrinterException);
  EXPECT_EQ(Engine.Modelo(), escpos::ppTexto);
  try {
    Engine.SetModelo(escpos::ppExterno);
  } catch (const escpos::EPosPrinterException& e) {
    EXPECT_STREQ(e.what(), "Nenhum Modelo Externo atribuído");
  }

  // Lives on the test's stack, so the engine must never delete it.
  TComandosExternos externo(&Engine);
  Engine.SetModeloExterno(&externo);
  EXPECT_EQ(Engine.Modelo(), escpos::ppExterno);
  EXPECT_EQ(&Engine.PosPrinter(), &externo);
  EXPECT_EQ(externo.Configuracoes, 1);
  EXPECT_TRUE(LogContem("SetModeloExterno()"));

  // Another model replaces it without freeing it (ASan would see a double free).
  Engine.SetModelo(escpos::ppEscPosEpson);
  EXPECT_EQ(Engine.PosPrinter().ModeloStr(), "EscPosEpson");
  // Selecting ppExterno again brings back the same object.
  Engine.SetModelo(escpos::ppExterno);
  EXPECT_EQ(&Engine.PosPrinter(), &externo);
  // A null external set falls back to ppTexto.
  Engine.SetModeloExterno(nullptr);
  EXPECT_EQ(Engine.Modelo(), escpos::ppTexto);
}

TEST_F(EngineFixture, HookPortWithoutALibraryIsRefused) {
  // A bare "DLL" and an unknown brand are both refused, each with its own message.
  Engine.SetPorta("DLL");
  try {
    Engine.Ativar();
    FAIL() << "a hook port without library must not activate";
  } catch (const escpos::EPosPrinterException& e) {
    EXPECT_STREQ(e.what(), "Nenhuma biblioteca de modo USB encontrada");
  }
  EXPECT_FALSE(Engine.Ativo());
  Engine.SetPorta("DLL:ACME");
  try {
    Engine.Ativar();
    FAIL();
  } catch (const escpos::EPosPrinterException& e) {
    EXPECT_STREQ(e.what(), "Marca ACME, não tem suporte em modo USB");
  }
}

TEST_F(EngineFixture, RegisteredHookDrivesThePrinterInsteadOfAPort) {
  std::vector<std::string> chamadas;
  // Registers brand TESTE with an availability check that always passes and a factory whose hooks
  // record into chamadas.
  RegisterHook({"TESTE", [] { return true; },
                [&chamadas] { return std::make_unique<THookTeste>(&chamadas); }});
  // The lower-case "teste" in the port still reaches the hook registered as TESTE.
  Engine.SetPorta("DLL:teste");
  Engine.Ativar();
  // Activating through the hook takes the model the hook reports.
  EXPECT_EQ(Engine.Modelo(), escpos::ppEscPosEpson);
  ASSERT_NE(Engine.Hook(), nullptr);
  Engine.Imprimir("x", false, true, true, 1);
  Engine.Desativar();
  // Unregistered so that later tests do not see the hook.
  UnregisterHook("TESTE");
  // Expected order: Init, then Open with the full port text, one Write carrying the whole ticket,
  // then Close.
  EXPECT_EQ(chamadas, (std::vector<std::string>{"Init", "Open DLL:teste",
                                                "Write " + ToHex(epson::Init850 + "x"), "Close"}));
}

TEST(PosPrinter, ColumnsFollowTheFontRatiosAndTheFontState) {
  TPosPrinter e;
  e.SetModelo(escpos::ppEscPosEpson);
  // 42 normal columns give 56 condensed (4/3 of 42) and 21 expanded (half of 42).
  e.SetColunasFonteNormal(42);
  EXPECT_EQ(e.ColunasFonteCondensada(), 56);
  EXPECT_EQ(e.ColunasFonteExpandida(), 21);
  e.DecodificarTagsFormatacao("<e>");
  EXPECT_EQ(e.Colunas(), 21);
  e.DecodificarTagsFormatacao("<c>");  // condensed wins over expanded
  EXPECT_EQ(e.Colunas(), 56);
  // </fn> returns to the normal 42 columns.
  e.DecodificarTagsFormatacao("</fn>");
  EXPECT_EQ(e.Colunas(), 42);
}

TEST_F(EngineFixture, BufferGrowingPastLinhasBufferIsPrintedAtOnce) {
  UsarEpsonNoArquivo();
  // Three lines stay buffered. The fourth takes the count past 3 and sends all four lines at once.
  Engine.LinhasBuffer = 3;
  Engine.Ativar();
  Engine.Buffer().Add("a");
  Engine.Buffer().Add("b");
  Engine.Buffer().Add("c");
  EXPECT_EQ(Engine.Buffer().Count(), 3);
  EXPECT_EQ(Enviado(), "");
  Engine.Buffer().Add("d");
  EXPECT_TRUE(Engine.Buffer().Empty());
  EXPECT_BYTES(Enviado(), epson::Init850 + "a\nb\nc\nd");
  EXPECT_TRUE(LogContem("Esvaziando Buffer: 4 linhas"));
}

TEST_F(EngineFixture, LogHandlerThatTakesTheLineKeepsItOutOfTheFile) {
  const std::string arq = Pasta.Arquivo("engine.log");
  Engine.ArqLOG = arq;
  // The handler claims every line, so no log file is created.
  Engine.OnGravarLog = [](const std::string&, bool& Tratado) { Tratado = true; };
  Engine.SetModelo(escpos::ppEscPosEpson);
  EXPECT_FALSE(std::filesystem::exists(arq));

  Engine.OnGravarLog = nullptr;
  Engine.SetModelo(escpos::ppEscBematech);
  const std::string conteudo = LerArquivo(arq);
  // regex_match over the whole content proves the file holds only the line from the second
  // SetModelo.
  EXPECT_TRUE(std::regex_match(
      conteudo, std::regex(R"(-- \d\d/\d\d \d\d:\d\d:\d\d:\d\d\d - SetModelo\(ppEscBematech\)\r\n)")))
      << conteudo;
}

TEST_F(EngineFixture, LogFileThatCannotBeWrittenNeverFailsAPrint) {
  UsarEpsonNoArquivo();
  Engine.OnGravarLog = nullptr;
  // The folders in this path do not exist, so the log cannot be written, yet printing must still
  // succeed.
  Engine.ArqLOG = Pasta.Arquivo("sem_pasta/nem_esta/engine.log");
  Engine.Ativar();
  EXPECT_NO_THROW(Engine.Imprimir("<n>ok</n>", false, true, true, 1));
  Engine.Desativar();
  EXPECT_BYTES(Enviado(), epson::Init850 + epson::Modo(0x08) + "ok" + epson::Modo(0x00));

  // A handler that throws is no reason to fail either.
  Engine.OnGravarLog = [](const std::string&, bool&) { throw std::runtime_error("log cheio"); };
  Engine.Ativar();
  EXPECT_NO_THROW(Engine.Imprimir("ok", false, true, true, 1));
}

TEST_F(EngineFixture, WithPortControlDeactivationClosesNothingMoreButStillLogs) {
  UsarEpsonNoArquivo();
  // With port control on, the port is closed after each print.
  Engine.ControlePorta = true;
  Engine.Ativar();
  Engine.Imprimir("x", false, true, true, 1);
  EXPECT_FALSE(Engine.Device().Ativo());
  EXPECT_EQ(LogConta("Desativando a porta: "), 1);
  Engine.Desativar();
  // A later Desativar does not close the port again but still logs DESATIVAR once.
  EXPECT_EQ(LogConta("Desativando a porta: "), 1);
  EXPECT_EQ(LogConta("DESATIVAR - "), 1);
  EXPECT_BYTES(Enviado(), epson::Init850 + "x");
}

}  // namespace pos::posprinter
