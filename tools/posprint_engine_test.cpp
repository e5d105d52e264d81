// posprint's engine subcommands end to end: the built tool against the
// engine library and against its own virtual printer.
#include <gtest/gtest.h>

#include "posprinter/pos_printer.h"
#include "posprinter/pos_printer_encode.h"
#include "tests/support/expect_bytes.h"
#include "tests/support/loopback_printer.h"
#include "tests/support/posprint_runner.h"
#include "tests/support/raw_queue.h"
#include "tools/virtual_printer.h"
#include "tools/virtual_printer_server.h"

namespace pos::tools {

namespace {

namespace fs = std::filesystem;

// One kitchen ticket that mixes size, alignment, bold, inverse, accented text, a partial cut and a
// beep. The encode, print and queue tests compare the tool's bytes for it against the engine's
// own, and the preview checks look for its "[corte parcial]\n[beep]\n" pair.
const std::string kTicket =
    "</zera></ce><e><a><n>BALCAO: 2</n></a></e>\n"
    "</ae>Restaurante São João - Comanda 12\n"
    "<e><a><n>MESA    : ## 12 ##</n></a></e>\n"
    "1 x PIZZA 1/2 CALABRESA 1/2 MUÇARELA\n"
    "OBS: sem cebola\n"
    "<in> RETIRADA 0042 </in>\n"
    "\n\n</corte_parcial></beep>";

// LinhasEntreCupons feeds, as the cut tags send them: a blank and a line feed each.
std::string Pulos(int n) {
  // Pulos(2) gives " \n \n"; it builds the feeds in the expected BEMATECH partial-cut bytes.
  std::string s;
  for (int i = 0; i < n; ++i) s += " \n";
  return s;
}

// The reference for every byte comparison: a fresh engine with only the model set, run through the
// same CodificarParaBytes that Encode uses. The tool's defaults must therefore match the engine's
// whenever no option is given.
AnsiString BytesDoMotor(escpos::TPosPrinterModelo AModelo, const std::string& ATexto) {
  posprinter::TPosPrinter engine;
  engine.SetModelo(AModelo);
  return posprinter::CodificarParaBytes(engine, ATexto);
}

// Model names are given both as short names and as a model value name ("ppEscDaruma"), which the
// model help says is accepted too.
TEST(PosprintEncode, GivesTheEnginesBytesForTwoModels) {
  struct {
    const char* Nome;
    escpos::TPosPrinterModelo Modelo;
  } casos[] = {{"EPSON", escpos::ppEscPosEpson},
               {"BEMATECH", escpos::ppEscBematech},
               {"ppEscDaruma", escpos::ppEscDaruma}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Nome);
    TPosprint p({"encode", "--model", c.Nome}, &kTicket);
    ASSERT_EQ(p.Esperar(), 0) << p.Erro();
    EXPECT_BYTES(p.Saida(), BytesDoMotor(c.Modelo, kTicket));
  }
}

// Exact bytes for small inputs, one option's effect per case. The second case also checks the
// "--model=value" form and that letter case in the model name is ignored.
TEST(PosprintEncode, KnownBytesWithInitialisationAndOptions) {
  struct {
    std::vector<std::string> Args;
    std::string Texto;
    std::string Bytes;
  } casos[] = {
      // Initialisation (default spacing, code page 850) in front; bold by ESC !.
      {{"encode", "--model", "EPSON"}, "<n>a</n>", Bytes({0x1B, 0x32, 0x1B, 0x74, 0x02, 0x1B, 0x21, 0x08, 'a',
                                                        0x1B, 0x21, 0x00})},
      // No line break is added; the text is converted to the chosen page.
      {{"encode", "--model=epson", "--codepage", "cp1252"}, "ç", Bytes({0x1B, 0x32, 0x1B, 0x74, 0x10, 0xE7})},
      {{"encode", "--model", "EPSON", "--codepage", "none"}, "ç", Bytes({0x1B, 0x32, 'c'})},
      {{"encode", "--model", "EPSON", "--columns", "10"}, "<ce>abc</ce>",
       Bytes({0x1B, 0x32, 0x1B, 0x74, 0x02}) + "   abc    "},
      {{"encode", "--model", "BEMATECH"}, "</corte_parcial>",
       Bytes({0x1D, 0xF9, 0x20, 0x00, 0x1B, 0x32, 0x1B, 0x74, 0x02}) + Pulos(21) +
           Bytes({0x1B, 0x6D})},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Texto);
    TPosprint p(c.Args, &c.Texto);
    ASSERT_EQ(p.Esperar(), 0) << p.Erro();
    EXPECT_BYTES(p.Saida(), c.Bytes);
  }
}

TEST(PosprintEncode, ReadsAFileAndReportsErrors) {
  const fs::path pasta = PastaTemporaria("posprint-encode");
  { std::ofstream(pasta / "t.txt") << "x"; }
  TPosprint arquivo({"encode", "--model", "EPSON", (pasta / "t.txt").string()});
  EXPECT_EQ(arquivo.Esperar(), 0);
  EXPECT_BYTES(arquivo.Saida(), Bytes({0x1B, 0x32, 0x1B, 0x74, 0x02, 'x'}));

  // A missing file exits 1, not 2, with the file's name somewhere in the message.
  TPosprint falta({"encode", "--model", "EPSON", (pasta / "falta.txt").string()});
  EXPECT_EQ(falta.Esperar(), 1);
  EXPECT_NE(falta.Erro().find("falta.txt"), std::string::npos) << falta.Erro();

  struct {
    std::vector<std::string> Args;
    const char* Mensagem;
  } ruins[] = {
      {{"encode"}, "--model is required"},
      {{"encode", "--model", "HAL9000"}, "unknown model"},
      {{"encode", "--model", "EPSON", "--codepage", "cp999"}, "unknown code page"},
      {{"encode", "--model", "EPSON", "--columns", "x"}, "--columns"},
      {{"print", "--model", "EPSON"}, "--port is required"},
      {{"status", "--port", "NULL"}, "--model is required"},
  };
  // Every bad command line must exit 2 and give both the reason and the usage on standard error.
  for (const auto& r : ruins) {
    TPosprint p(r.Args);
    EXPECT_EQ(p.Esperar(), 2) << r.Mensagem;
    EXPECT_NE(p.Erro().find(r.Mensagem), std::string::npos) << p.Erro();
    EXPECT_NE(p.Erro().find("usage: posprint"), std::string::npos) << p.Erro();
  }
  // Each of the six subcommands, ports included, must answer --help at exit 0 with a usage line
  // naming itself.
  for (const char* sub : {"encode", "print", "status", "info", "tags", "ports"}) {
    TPosprint ajuda({sub, "--help"});
    EXPECT_EQ(ajuda.Esperar(), 0) << sub;
    EXPECT_NE(ajuda.Saida().find(std::string("usage: posprint ") + sub), std::string::npos) << sub;
  }
  fs::remove_all(pasta);
}

// Every tag the engine knows, through every model's command set: the
// virtual printer knows every sequence they emit (no hexadecimal in the
// preview) and shows each model's actions.
const std::string kTodasAsTags =
    "</zera></ce><e>E</e><a>A</a><n>N</n><s>S</s><c>C</c><i>I</i></fn></fa></fb><in>IN</in></fa>\n"
    "</ad>direita</ae>esquerda\n</linha_simples>\n</linha_dupla>\n"
    "<ad>bloco</ad><ce>centro</ce><ae>esq</ae>\n"
    "<ean13>7891000100103</ean13><ean8>1234567</ean8><upca>12345678901</upca><upce>0123456</upce>"
    "<code39>ABC</code39><code93>ABC</code93><code128>AB12</code128><code128a>AB</code128a>"
    "<code128b>ab</code128b><code128c>12345</code128c><inter>1234</inter><codabar>A123A</codabar>"
    "<msi>123</msi><std>123</std><code11>123</code11>\n"
    "<barra_mostrar>1</barra_mostrar><barra_largura>3</barra_largura><barra_altura>80</barra_altura>"
    "<ean13>7891000100103</ean13>\n"
    "<qrcode_tipo>1</qrcode_tipo><qrcode_largura>6</qrcode_largura><qrcode_error>2</qrcode_error>"
    "<qrcode>https://exemplo.com.br/p?id=1</qrcode>\n"
    "<bmp>0110011001100110\n1001100110011001</bmp>\n"
    "<logo_kc1>1</logo_kc1><logo_kc2>0</logo_kc2><logo_fatorx>2</logo_fatorx></logo>\n"
    "<bmp>0110011001100110\n1001100110011001</bmp>\n"
    "</abre_gaveta><abre_gaveta>2</abre_gaveta></beep></lf></cr></pular_linhas>\n"
    "<mp><mp_direcao>1</mp_direcao><mp_largura>400</mp_largura><mp_altura>300</mp_altura>"
    "</mp_configurar><mp_pos>10,20</mp_pos>pagina</mp_imprimir></mp>\n"
    "</corte_total></corte_parcial></reset>fim\n";

// For each model, the engine's bytes for kTodasAsTags are rendered by the virtual printer's
// preview. No unknown-sequence mark may appear and each listed action must show. A sequence the
// preview does not know fails here and prints the bytes in hexadecimal.
TEST(PosprintPreview, KnowsEverySequenceOfEveryModel) {
  struct {
    escpos::TPosPrinterModelo Modelo;
    std::vector<std::string> Acoes;
  } casos[] = {
      {escpos::ppEscPosEpson,
       {"[QR code: https://exemplo.com.br/p?id=1]", "[código de barras EAN-13 7891000100103]",
        "[imagem 16×2]", "[logotipo 1]", "[imagem 16×24]", "[gaveta 2]", "[beep]", "[modo página]",
        "[corte total]", "[corte parcial]"}},
      {escpos::ppEscBematech,
       {"[QR code: https://exemplo.com.br/p?id=1]", "[logotipo 1]", "[gaveta 1]\n[gaveta 2]",
        "[beep]", "[corte total]", "[corte parcial]"}},
      {escpos::ppEscVox,
       {"[QR code: https://exemplo.com.br/p?id=1]", "[gaveta 1]\n[gaveta 1]", "[corte total]"}},
      {escpos::ppEscDaruma,
       {"[QR code: https://exemplo.com.br/p?id=1]", "[código de barras CODE 11 123]", "[logotipo]",
        "[gaveta 1]", "[beep]", "[corte]\n"}},
      {escpos::ppEscEpsonP2, {"https://exemplo.com.br/p?id=1"}},
      {escpos::ppEscDiebold,
       {"[QR code: https://exemplo.com.br/p?id=1]", "[logotipo 0]", "[beep]", "[corte total]"}},
      {escpos::ppCustomPos,
       {"[QR code: https://exemplo.com.br/p?id=1]", "[logotipo 1]", "[corte total]",
        "[corte parcial]"}},
      {escpos::ppEscPosStar, {"[QR code: https://exemplo.com.br/p?id=1]", "[gaveta 1]", "[beep]"}},
      {escpos::ppEscZJiang,
       {"[QR code: https://exemplo.com.br/p?id=1]", "[beep]",
        "[corte parcial]"}},  // for both cut tags
      {escpos::ppEscGPrinter,
       {"[QR code: https://exemplo.com.br/p?id=1]", "[beep]", "[corte total]"}},
      {escpos::ppEscDatecs,
       {"[QR code: https://exemplo.com.br/p?id=1]", "[beep]", "[corte total]"}},
      {escpos::ppEscSunmi, {"[QR code: https://exemplo.com.br/p?id=1]", "[beep]", "[corte total]"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Modelo);
    TPreviewOptions o;
    o.Modelo = c.Modelo;
    const AnsiString bytes = BytesDoMotor(c.Modelo, kTodasAsTags);
    const std::string preview = RenderPreview(bytes, o);
    // An unknown sequence shows as "[" and two hexadecimal digits.
    for (size_t i = preview.find('['); i != std::string::npos; i = preview.find('[', i + 1))
      EXPECT_FALSE(std::isxdigit(static_cast<unsigned char>(preview[i + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(preview[i + 2])) &&
                   (preview[i + 3] == ']' || preview[i + 3] == ' '))
          << preview.substr(i, 40) << "\nbytes: " << ToHex(bytes);
    // Actions are matched as substrings, so joined ones such as "[gaveta 1]\n[gaveta 2]" also fix
    // their order and adjacency.
    for (const std::string& a : c.Acoes) EXPECT_NE(preview.find(a), std::string::npos) << a << "\n" << preview;
    // The text after the final reset must still print on a line of its own.
    EXPECT_NE(preview.find("\nfim\n"), std::string::npos) << preview;
  }
}

// The engine reads each model's status from the virtual printer as the
// virtual printer meant it: nothing for a healthy printer, the paper or the
// cover for a failing one (Star reports no cover).
TEST(PosprintStatus, EngineReadsTheVirtualPrintersRepliesForEachModel) {
  using C = TCondicaoImpressora;
  // Expected sets: paper out reports low paper, no paper and off line together; an open cover
  // reports off line and cover open.
  const escpos::TPosPrinterStatus nada{};
  const escpos::TPosPrinterStatus semPapel{escpos::stPoucoPapel, escpos::stSemPapel,
                                           escpos::stOffLine};
  const escpos::TPosPrinterStatus tampa{escpos::stOffLine, escpos::stTampaAberta};
  struct {
    escpos::TPosPrinterModelo Modelo;
    C Condicao;
    escpos::TPosPrinterStatus Esperado;
  } casos[] = {
      {escpos::ppEscPosEpson, C::Normal, nada},
      {escpos::ppEscPosEpson, C::SemPapel, semPapel},
      {escpos::ppEscPosEpson, C::TampaAberta, tampa},
      {escpos::ppEscBematech, C::Normal, nada},
      {escpos::ppEscBematech, C::SemPapel, semPapel},
      {escpos::ppEscBematech, C::TampaAberta, tampa},
      {escpos::ppEscVox, C::Normal, nada},
      {escpos::ppEscVox, C::SemPapel, semPapel},
      {escpos::ppEscVox, C::TampaAberta, tampa},
      {escpos::ppEscDaruma, C::Normal, nada},
      {escpos::ppEscDaruma, C::SemPapel, semPapel},
      {escpos::ppEscDaruma, C::TampaAberta, tampa},
      {escpos::ppEscPosStar, C::Normal, nada},
      {escpos::ppEscPosStar, C::SemPapel, {escpos::stPoucoPapel, escpos::stSemPapel}},
      {escpos::ppEscSunmi, C::SemPapel, semPapel},
  };
  const fs::path pasta = PastaTemporaria("posprint-status");
  for (const auto& c : casos) {
    SCOPED_TRACE(escpos::NomeModelo(c.Modelo) + " condition " + std::to_string(static_cast<int>(c.Condicao)));
    TVirtualPrinterConfig cfg;
    cfg.Porta = 0;
    cfg.Pasta = pasta.string();
    cfg.Preview.Modelo = c.Modelo;
    cfg.Condicao = c.Condicao;
    TVirtualPrinter impressora(cfg);
    // Abrir's return value, not cfg.Porta, is the port the engine connects to.
    const int porta = impressora.Abrir();
    std::atomic<bool> parar{false};
    // The server runs on its own thread until parar is set; it is stopped and joined only after
    // Desativar, once the engine's exchange is over.
    std::thread servidor([&] { impressora.Executar(parar); });

    posprinter::TPosPrinter engine;
    engine.SetModelo(c.Modelo);
    engine.SetPorta("TCP:127.0.0.1:" + std::to_string(porta));
    engine.Ativar();
    const escpos::TPosPrinterStatus status = engine.LerStatusImpressora(1);
    engine.Desativar();
    parar = true;
    servidor.join();
    // Compared through NomesStatus, so a mismatch prints as member names.
    EXPECT_EQ(posprinter::NomesStatus(status), posprinter::NomesStatus(c.Esperado));
  }
  EXPECT_TRUE(fs::is_empty(pasta)) << "status readings are no jobs";
  fs::remove_all(pasta);
}

// The tool's print and status subcommands against its own virtual printer.
TEST(PosprintPrint, PrintStatusAndInfoAgainstTheVirtualPrinter) {
  const fs::path pasta = PastaTemporaria("posprint-print");
  // --paper-out lets one listener serve all three subcommands: status sees paper out (exit 4), yet
  // info still answers and print is still accepted and stored.
  TPosprint listen({"listen", "--port", "0", "--dir", pasta.string(), "--paper-out", "--color", "never"});
  const std::string linha = listen.Linha();
  ASSERT_EQ(linha.rfind("listening on 127.0.0.1:", 0), 0u) << linha << listen.Erro();
  const std::string porta = "TCP:" + linha.substr(std::string("listening on ").size());

  TPosprint status({"status", "--port", porta, "--model", "EPSON"});
  ASSERT_EQ(status.Esperar(), 4) << status.Erro();
  EXPECT_NE(status.Saida().find("stSemPapel - "), std::string::npos) << status.Saida();
  EXPECT_NE(status.Saida().find("stOffLine - "), std::string::npos) << status.Saida();
  // stErroLeitura must not appear, because the printer did answer.
  EXPECT_EQ(status.Saida().find("stErroLeitura"), std::string::npos) << status.Saida();

  TPosprint info({"info", "--port", porta, "--model", "EPSON"});
  ASSERT_EQ(info.Esperar(), 0) << info.Erro();
  EXPECT_NE(info.Saida().find("Fabricante=POSPRINT"), std::string::npos) << info.Saida();

  TPosprint print({"print", "--port", porta, "--model", "EPSON"}, &kTicket);
  ASSERT_EQ(print.Esperar(), 0) << print.Erro();
  // The job is complete once the printer has closed the connection; give the
  // engine's port its close and the listener its write.
  for (int i = 0; i < 100 && !fs::exists(pasta / "job-001.txt"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // job-001.bin must hold exactly the engine's bytes for the ticket; job-001.txt holds the preview
  // checked below.
  EXPECT_BYTES(LerArquivo(pasta / "job-001.bin"), BytesDoMotor(escpos::ppEscPosEpson, kTicket));
  const std::string preview = LerArquivo(pasta / "job-001.txt");
  // The <e> line appears in the preview with a blank after each character, the spaces of "MESA
  // :" included.
  EXPECT_NE(preview.find("M E S A         :   # #   1 2   # #"), std::string::npos) << preview;
  EXPECT_NE(preview.find("Restaurante São João - Comanda 12\n"), std::string::npos) << preview;
  EXPECT_NE(preview.find("[corte parcial]\n[beep]\n"), std::string::npos) << preview;
  // "[1" would begin an unknown-sequence mark whose first hex digit is 1, which this ticket must
  // never produce.
  EXPECT_EQ(preview.find("[1"), std::string::npos) << "no unknown sequence expected:\n" << preview;

  // SIGINT is the listener's normal stop, and it must exit 0.
  kill(listen.Pid(), SIGINT);
  EXPECT_EQ(listen.Esperar(), 0);
  fs::remove_all(pasta);
}

// status and info tell a printer that can print from one that cannot and
// from one that does not answer at all, by exit code and in words.
TEST(PosprintStatus, ExitCodesForHealthyPaperOutAndSilentPrinters) {
  // Three printers: a healthy listener, a paper-out listener and a loopback that accepts
  // connections and never answers. Each case checks the exit code and both output streams.
  const fs::path pasta = PastaTemporaria("posprint-exit");
  // The lambda uses EXPECT, not ASSERT, because gtest's ASSERT macros can only be used in
  // functions returning void.
  auto endereco = [](TPosprint& AListen) {
    const std::string linha = AListen.Linha();
    EXPECT_EQ(linha.rfind("listening on 127.0.0.1:", 0), 0u) << linha << AListen.Erro();
    return "TCP:" + linha.substr(std::string("listening on ").size());
  };
  TPosprint saudavel({"listen", "--port", "0", "--dir", pasta.string(), "--color", "never"});
  TPosprint semPapel(
      {"listen", "--port", "0", "--dir", pasta.string(), "--paper-out", "--color", "never"});
  const std::string portaSaudavel = endereco(saudavel);
  const std::string portaSemPapel = endereco(semPapel);
  TImpressoraLoopback calada;  // takes the connection and never answers
  const std::string portaCalada = "TCP:127.0.0.1:" + std::to_string(calada.Porta());

  // --timeout 100 keeps each silent-printer case short. This works on TCP only because the tool
  // lowers the TCP minimum along with the timeout.
  const struct {
    const char* Caso;
    std::vector<std::string> Args;
    int Codigo;
    std::string Saida;  // expected within standard output ("" : nothing at all)
    std::string Erro;   // expected within standard error ("" : nothing at all)
  } casos[] = {
      {"healthy printer", {"status", "--port", portaSaudavel, "--model", "EPSON"}, 0, "", ""},
      {"paper out: each flag with its meaning",
       {"status", "--port", portaSemPapel, "--model", "EPSON"},
       4,
       "stPoucoPapel - pouco papel\nstSemPapel - sem papel\n"
       "stOffLine - impressora fora de linha (off-line)\n",
       ""},
      {"silent printer", {"status", "--port", portaCalada, "--model", "EPSON", "--timeout", "100"},
       3, "stErroLeitura - sem resposta válida da impressora\n",
       "posprint status: sem resposta da impressora\n"},
      {"silent printer, another model",
       {"status", "--port", portaCalada, "--model", "BEMATECH", "--timeout", "100"}, 3,
       "stErroLeitura - ", "sem resposta da impressora"},
      {"a model without a status request knows nothing",
       {"status", "--port", portaCalada, "--model", "EPSON P2", "--timeout", "100"}, 3, "",
       "posprint status: o modelo não pede o status à impressora; nada foi lido\n"},
      {"information of a silent printer",
       {"info", "--port", portaCalada, "--model", "EPSON", "--timeout", "100"}, 3, "",
       "posprint info: sem resposta da impressora\n"},
      {"information of a healthy printer", {"info", "--port", portaSaudavel, "--model", "EPSON"},
       0, "Fabricante=POSPRINT", ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    TPosprint p(c.Args);
    EXPECT_EQ(p.Esperar(), c.Codigo) << p.Erro();
    // An empty expected string means the stream must be entirely empty; otherwise the expected
    // text only has to appear somewhere in it.
    if (c.Saida.empty())
      EXPECT_EQ(p.Saida(), "");
    else
      EXPECT_NE(p.Saida().find(c.Saida), std::string::npos) << p.Saida();
    if (c.Erro.empty())
      EXPECT_EQ(p.Erro(), "");
    else
      EXPECT_NE(p.Erro().find(c.Erro), std::string::npos) << p.Erro();
  }
  // The exit codes are documented.
  TPosprint ajuda({"status", "--help"});
  EXPECT_EQ(ajuda.Esperar(), 0);
  EXPECT_NE(ajuda.Saida().find("Exit status:"), std::string::npos);

  // Both listeners stop on SIGINT and must exit 0.
  kill(saudavel.Pid(), SIGINT);
  kill(semPapel.Pid(), SIGINT);
  EXPECT_EQ(saudavel.Esperar(), 0);
  EXPECT_EQ(semPapel.Esperar(), 0);
  EXPECT_TRUE(fs::is_empty(pasta)) << "status and information readings are no jobs";
  fs::remove_all(pasta);
}

// A job through the spooler: "posprint print" to a raw queue whose socket
// backend delivers to "posprint listen", as in a kitchen with a network
// printer. Needs the private CUPS scheduler that scripts/test starts.
TEST(PosprintPrint, PrintThroughARawQueueReachesTheVirtualPrinter) {
  // Without CUPS_SERVER the test fails rather than being skipped, so a plain run outside
  // scripts/test reports it.
  const char* servidor = std::getenv("CUPS_SERVER");
  ASSERT_TRUE(servidor != nullptr && *servidor != '\0')
      << "CUPS_SERVER is not set: run the tests through scripts/test, which starts a private CUPS";
  const fs::path pasta = PastaTemporaria("posprint-cups");
  ASSERT_FALSE(pasta.empty());
  // --once makes the listener exit after one job, so waiting for it is how the test knows delivery
  // finished.
  TPosprint listen({"listen", "--port", "0", "--dir", pasta.string(), "--once", "--color", "never"});
  const std::string linha = listen.Linha();
  ASSERT_EQ(linha.rfind("listening on 127.0.0.1:", 0), 0u) << linha << listen.Erro();
  const std::string endereco = linha.substr(std::string("listening on ").size());

  // The queue's destination is the listener's address, and its Nome() is what follows "RAW:" in
  // the print port.
  const TFilaRaw fila("posprint_test", endereco);
  TPosprint print({"print", "--port", "RAW:" + fila.Nome(), "--model", "EPSON"}, &kTicket);
  EXPECT_EQ(print.Esperar(), 0) << print.Erro();
  // --once: the listener ends after the job, which the backend delivers
  // within a few seconds.
  EXPECT_EQ(listen.Esperar(30000), 0) << listen.Erro();

  // The bytes that pass through the queue must equal the engine's, so the raw queue neither adds
  // nor removes anything.
  EXPECT_BYTES(LerArquivo(pasta / "job-001.bin"), BytesDoMotor(escpos::ppEscPosEpson, kTicket));
  EXPECT_NE(LerArquivo(pasta / "job-001.txt").find("[corte parcial]\n[beep]\n"), std::string::npos);
  fs::remove_all(pasta);
}

// "status" on a printer queue reads what CUPS knows, never a bare "ok": a
// stopped or rejecting queue cannot print, and a print server that does not
// answer is a failure. Needs the private CUPS scheduler of scripts/test.
TEST(PosprintStatus, AQueueSaysWhatCupsKnows) {
  const char* servidor = std::getenv("CUPS_SERVER");
  ASSERT_TRUE(servidor != nullptr && *servidor != '\0')
      << "CUPS_SERVER is not set: run the tests through scripts/test, which starts a private CUPS";
  // The queue points at a port with no listener and no job is sent, so the status depends only on
  // the queue's own state in CUPS.
  const TFilaRaw fila("posprint_status", PortaSemOuvinte());
  const std::vector<std::string> status = {"status", "--port", "RAW:" + fila.Nome(), "--model", "EPSON"};
  const struct {
    const char* comando;  // what is done to the queue first ("" nothing)
    int saida;
    const char* texto;
  } casos[] = {
      {"", 0, ": ativa\n"},
      {"cupsreject", 4, ": ativa, recusa trabalhos\n"},
      {"cupsaccept", 0, ": ativa\n"},
      {"cupsdisable", 4, ": parada\n"},
      {"cupsenable", 0, ": ativa\n"},
  };
  // Cases run in order, each command changing the queue for the next: reject then accept, disable
  // then enable, leaving the queue as it began.
  for (const auto& c : casos) {
    SCOPED_TRACE(c.comando);
    if (*c.comando != 0) {
      ASSERT_EQ(std::system((std::string(c.comando) + " " + fila.Nome() + " >/dev/null 2>&1").c_str()), 0);
    }
    TPosprint p(status);
    EXPECT_EQ(p.Esperar(), c.saida) << p.Erro();
    const std::string saida = p.Saida();
    EXPECT_NE(saida.find("fila " + fila.Nome() + c.texto), std::string::npos) << saida;
    // No job is ever sent in this test, so the waiting count stays 0 in every case.
    EXPECT_NE(saida.find("trabalhos na fila: 0"), std::string::npos) << saida;
  }

  // The print server gone: said so, as a failure.
  const std::string antes = servidor;
  ::setenv("CUPS_SERVER", ("127.0.0.1:" + std::to_string(PortaSemOuvinte())).c_str(), 1);
  TPosprint fora(status);
  const int saidaFora = fora.Esperar();
  ::setenv("CUPS_SERVER", antes.c_str(), 1);
  // The exit code was saved and is compared only after CUPS_SERVER is restored, so later tests see
  // the original server.
  EXPECT_EQ(saidaFora, 1);
  // An unreachable print server must exit 1, distinct from the 4 of a blocked queue, with the
  // server's message on standard error.
  EXPECT_NE(fora.Erro().find("Servidor de impressão inacessível"), std::string::npos) << fora.Erro();
}

}  // namespace

}  // namespace pos::tools
