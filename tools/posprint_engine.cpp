/*
 * Turns the arguments of the engine subcommands into work on a fresh printer engine, and turns
 * every outcome into an exit code. ExecutarSubcomandoMotor parses the options each subcommand
 * allows, prints the usage for --help, and then hands off to Encode, Print, Status, Info, Tags or
 * Ports. Each of these builds its own TPosPrinter, applies the command-line options through
 * Configurar and, where a port is involved, keeps it active only around the work. Failures travel
 * as exceptions to the one catch chain at the bottom: usage errors and empty input give 2, input
 * and engine failures give 1. Status and Info add 3 for no answer, and Status alone adds 4 for a
 * printer or queue that cannot print.
 */
#include "tools/posprint_engine.h"

#include <cctype>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "device/device_raw.h"
#include "escpos/printer_models.h"
#include "posprinter/pos_printer.h"
#include "posprinter/pos_printer_encode.h"
#include "tools/posprint_args.h"
#include "tools/posprint_help.h"
#include "tools/posprint_input.h"
#include "text/ascii.h"
#include "tools/virtual_printer.h"

namespace pos::tools {

namespace {

// Built at start-up: the model names come from the shared model table.
const std::string kModelos = AjudaOpcao(
    "--model NAME",
    NomesModelosAjuda() + ", or a model value name such as ppEscPosEpson (letter case ignored)");

// Option help shared by the encode and print usages; Uso prints it after the model line.
const char* const kTexto =
    "  --codepage PAGE   cp437, cp850 (default), cp852, cp860, cp1252, utf8 or none\n"
    "  --columns N       characters per line in the normal font (default 48)\n"
    "  FILE              tagged text in UTF-8; standard input when absent or \"-\".\n"
    "                    It is taken as it is: no line break is added.\n";

// Port and log option help, shared by the print, status and info usages and printed before the
// model line.
const char* const kPorta =
    "  --port PORT       RAW:queue, TCP:host:port, a serial device (COM1,\n"
    "                    /dev/ttyUSB0), a file path, NULL\n"
    "  --log FILE        append the engine and port trace logs to FILE\n";

// Shared by the status and info usages. Its promise that --timeout may go below the TCP minimum
// holds because ConfigurarEspera sets TimeOutMinimoTCP to the same value as the device timeout.
const char* const kEspera =
    "  --timeout MS      how long to wait for each reply, in milliseconds (default:\n"
    "                    the port's 3000; a TCP port waits at least 1500 unless\n"
    "                    this option asks for less)\n";

// Exit codes of status and info beyond the common 0, 1 and 2.
constexpr int kSemResposta = 3;
// kSemResposta is returned by Status and Info. kNaoImprime is returned only by Status: both for a
// printer's answer judged by NaoPodeImprimir and for a queue that StatusDaFila finds blocked.
constexpr int kNaoImprime = 4;

// Builds the usage text for one subcommand. Any name other than the five checked gets the ports
// text, just as Ports is the fallthrough of the dispatch in ExecutarSubcomandoMotor. The text goes
// to standard output for --help and to standard error after a usage error.
std::string Uso(const std::string& ASub) {
  std::ostringstream s;
  if (ASub == "encode") {
    s << "usage: posprint encode --model NAME [--codepage PAGE] [--columns N] [FILE]\n\n"
         "Writes to standard output the bytes the printer engine sends for the tagged\n"
         "text, initialisation included, with no printer involved.\n\n"
      << kModelos << kTexto;
  } else if (ASub == "print") {
    s << "usage: posprint print --port PORT --model NAME [--codepage PAGE] [--columns N]\n"
         "                      [--log FILE] [FILE]\n\n"
         "Prints the tagged text: the bytes of \"posprint encode\", in one transmission.\n\n"
      << kPorta << kModelos << kTexto;
  } else if (ASub == "status") {
    // The exit codes listed here are the values Status and StatusDaFila return; a code changed in
    // either place must be changed in this text too.
    s << "usage: posprint status --port PORT --model NAME [--attempts N] [--timeout MS]\n"
         "                       [--log FILE]\n\n"
         "Reads the printer's status and writes the members of the status set, one\n"
         "per line, each with its meaning (\"stSemPapel - sem papel\"); nothing for a\n"
         "printer with nothing to report. A port that cannot be read (a file) gives\n"
         "stApenasEscrita: nothing was asked. For a printer queue (RAW:queue) the\n"
         "printer cannot be read through the queue: what CUPS knows is written\n"
         "instead (the queue stopped or refusing jobs, the printer's state reasons\n"
         "and message as the queue's backend reported them, the jobs waiting), and\n"
         "exit status 4 means the queue is stopped, refuses jobs, or reports a reason\n"
         "that stops printing (media-empty, cover-open, offline, an \"-error\").\n"
         "A print server that cannot be reached is a failure (exit status 1).\n\n"
      << kPorta << kModelos << "  --attempts N      read attempts (default 1)\n" << kEspera
      << "\nExit status:\n"
         "  0  the printer answered and can print (or the port cannot be read)\n"
         "  1  the port or the engine failed (the reason on standard error)\n"
         "  2  bad command line\n"
         "  3  the printer did not answer: \"sem resposta da impressora\" on standard\n"
         "     error (\"resposta inválida da impressora\" when what came back made no\n"
         "     status); also for a model that has no status request (\"EPSON P2\"),\n"
         "     since nothing was asked and nothing is known\n"
         "  4  the printer answered that it cannot print: out of paper\n"
         "     (stSemPapel), cover open (stTampaAberta), off line (stOffLine) or in\n"
         "     error (stErro)\n";
  } else if (ASub == "info") {
    s << "usage: posprint info --port PORT --model NAME [--timeout MS] [--log FILE]\n\n"
         "Writes the information the printer gives about itself, as Name=Value lines.\n\n"
      << kPorta << kModelos << kEspera
      << "\nExit status:\n"
         "  0  the information was read (models that ask nothing give fixed lines)\n"
         "  1  the port or the engine failed, or the port cannot be read\n"
         "  2  bad command line\n"
         "  3  the printer did not answer any request: \"sem resposta da impressora\"\n"
         "     on standard error, nothing on standard output\n";
  } else if (ASub == "tags") {
    s << "usage: posprint tags [--model NAME] [--no-help]\n\n"
         "Lists the tag language: each tag with its help text. With --model, the tags\n"
         "that model does not support are listed last, after \"Não suportadas:\".\n"
         "Besides the listed tags, \"<lt>\" prints one \"<\" on every model: text that\n"
         "must print as it is, tags included, has each \"<\" written as \"<lt>\".\n\n"
      << kModelos << "  --no-help         the tag names only\n";
  } else {
    s << "usage: posprint ports\n\n"
         "Lists the printer ports found on this machine: serial ports, then the\n"
         "printer queues as RAW:name.\n";
  }
  return s.str();
}

// The tagged text: FILE, or standard input when absent or "-".
std::string LerEntrada(const TArgumentos& AArgs, const std::string& ASub, const std::string& AAcao) {
  // A second positional is a usage error with exit 2 rather than being ignored.
  if (AArgs.Posicionais.size() > 1) throw EUso("more than one input file");
  // No positional is passed on as "-", the same name a user gives for standard input, so
  // LerEntradaPosprint receives one form for both.
  const std::string nome = AArgs.Posicionais.empty() ? "-" : AArgs.Posicionais[0];
  return LerEntradaPosprint(ASub, nome, AAcao);
}

// A failure of the printer, the port or the engine, for the person at the
// terminal: what could not be done, in a sentence, and the error's own text
// at its end. A leading class name of the port layer ("EFileError: ") goes.
std::string FalhaDoMotor(const std::string& ASub, const std::string& AMensagem) {
  std::string m = AMensagem;
  size_t fim = 0;
  // Only a word of the shape E, an uppercase letter and more letters, followed by ": ", is
  // removed. For "EFileError: /x: No such file", fim stops at 10 and the first 12 characters go,
  // leaving "/x: No such file". "Erro Nenhuma ..." stays whole because its second letter is
  // lowercase. The size check guards the read of m[1].
  if (m.size() > 1 && m[0] == 'E' && std::isupper(static_cast<unsigned char>(m[1]))) {
    fim = 1;
    while (fim < m.size() && std::isalpha(static_cast<unsigned char>(m[fim]))) ++fim;
    // When the letters run to the end, fim equals the size and compare sees an empty rest, which
    // differs from ": ", so a message that is one bare word stays whole.
    if (m.compare(fim, 2, ": ") == 0) m.erase(0, fim + 2);
  }
  // The prefix names the action that failed; an unknown subcommand gets the bare "falhou: ". A
  // print to a missing directory thus reads "a impressão falhou: <path>: No such file or
  // directory".
  if (ASub == "print") return "a impressão falhou: " + m;
  if (ASub == "status") return "não foi possível ler o status da impressora: " + m;
  if (ASub == "info") return "não foi possível ler as informações da impressora: " + m;
  if (ASub == "encode") return "não foi possível codificar o texto: " + m;
  if (ASub == "ports") return "não foi possível listar as portas: " + m;
  return "falhou: " + m;
}

// A missing --model and a name ModeloPorArgumento does not know both become EUso, so they exit 2
// with the usage rather than 1.
escpos::TPosPrinterModelo Modelo(const TArgumentos& AArgs) {
  if (!AArgs.Tem("model")) throw EUso("--model is required");
  const std::optional<escpos::TPosPrinterModelo> m =
      escpos::ModeloPorArgumento(AArgs.Valor("model"));
  if (!m) throw EUso("unknown model \"" + AArgs.Valor("model") + "\"");
  return *m;
}

// An empty value, as from "--port=", counts as absent and is refused the same way.
std::string Porta(const TArgumentos& AArgs) {
  if (!AArgs.Tem("port") || AArgs.Valor("port").empty()) throw EUso("--port is required");
  return AArgs.Valor("port");
}

// The engine as a fresh one with the options of the command line.
void Configurar(posprinter::TPosPrinter& AEngine, const TArgumentos& AArgs,
                bool AModeloObrigatorio = true) {
  // Tags passes false so that --model stays optional there. Every other caller requires it, and
  // they call Configurar before reading input or setting a port, so a missing model fails before
  // either.
  if (AModeloObrigatorio || AArgs.Tem("model")) AEngine.SetModelo(Modelo(AArgs));
  if (AArgs.Tem("codepage")) {
    escpos::TPosPaginaCodigo p;
    // An unknown name makes PaginaCodigoPorNome return false, which becomes a usage error with
    // exit 2.
    if (!PaginaCodigoPorNome(AArgs.Valor("codepage"), p))
      throw EUso("unknown code page \"" + AArgs.Valor("codepage") + "\"");
    AEngine.SetPaginaDeCodigo(p);
  }
  // Allowed range is 1 to 1000 with default 48. The engine test expects a non-number such as "x"
  // to exit 2 with "--columns" in the message.
  if (AArgs.Tem("columns")) AEngine.SetColunasFonteNormal(AArgs.Inteiro("columns", 48, 1, 1000));
  if (AArgs.Tem("log")) {
    // The same file receives both the engine's log and the port device's log, so a single --log
    // gathers both traces.
    AEngine.ArqLOG = AArgs.Valor("log");
    AEngine.Device().ArqLOG = AArgs.Valor("log");
  }
}

// No port is set or activated: the bytes come from CodificarParaBytes and go straight to standard
// output. They are written with an explicit size, so zero bytes inside them are kept. A stream
// left in a failed state after the flush gives exit 1.
int Encode(const TArgumentos& AArgs) {
  posprinter::TPosPrinter engine;
  Configurar(engine, AArgs);
  const std::string texto = LerEntrada(AArgs, "encode", "codificar");
  const AnsiString bytes = CodificarParaBytes(engine, texto);
  std::cout.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  std::cout.flush();
  return std::cout ? 0 : 1;
}

// Runs AAcao on the activated port and deactivates it afterwards. When AAcao
// fails, that error is the one reported, not a failing deactivation.
template <typename TAcao>
void ComPortaAtiva(posprinter::TPosPrinter& AEngine, TAcao AAcao) {
  // Activation sits outside the try: if Ativar itself throws, no Desativar is attempted and that
  // error propagates as it is.
  AEngine.Ativar();
  try {
    AAcao();
  } catch (...) {
    // A failing Desativar here is swallowed so that the rethrow below carries AAcao's exception,
    // not the one from deactivating.
    try {
      AEngine.Desativar();
    } catch (...) {
    }
    throw;
  }
  // On success Desativar runs outside any try, so a deactivation that fails after a good action
  // still reaches the caller as an engine failure.
  AEngine.Desativar();
}

// The order matters: model and options first, then the port name, then the input. Usage errors and
// empty input (exit 2) therefore surface before SetPorta, which is why an empty input leaves no
// output file behind.
int Print(const TArgumentos& AArgs) {
  posprinter::TPosPrinter engine;
  Configurar(engine, AArgs);
  const std::string porta = Porta(AArgs);
  const std::string texto = LerEntrada(AArgs, "print", "imprimir");
  engine.SetPorta(porta);
  // The whole text goes in one Imprimir call, made inside the window where the port is active.
  ComPortaAtiva(engine, [&] { engine.Imprimir(texto, false, true, true, 1); });
  return 0;
}

// --timeout MS: the wait for each reply, also below the TCP minimum.
void ConfigurarEspera(posprinter::TPosPrinter& AEngine, const TArgumentos& AArgs) {
  // Without --timeout, both the device timeout and the TCP minimum stay as the engine has them.
  if (!AArgs.Tem("timeout")) return;
  const int ms = AArgs.Inteiro("timeout", 3000, 1, 600000);
  AEngine.Device().SetTimeOutMilissegundos(ms);
  // Setting the TCP minimum to the same value lets a small --timeout, such as the tests' 100, take
  // effect on a TCP port instead of being raised to the minimum the help text describes.
  AEngine.TimeOutMinimoTCP = ms;
}

// The members that stop a print: the ones Imprimir refuses when it checks.
bool NaoPodeImprimir(escpos::TPosPrinterStatus AStatus) {
  // Low paper (stPoucoPapel) is not among these, so a printer that is only low on paper still
  // exits 0.
  return AStatus.Contains(escpos::stSemPapel) || AStatus.Contains(escpos::stTampaAberta) ||
         AStatus.Contains(escpos::stOffLine) || AStatus.Contains(escpos::stErro);
}

// A printer queue's keyword that stops its tickets: the printer's own
// state (CUPS's "-error" reasons, paper, cover, off line) or a paused queue.
bool MotivoImpede(const std::string& AMotivo) {
  // Suffix test. The size check keeps the start position passed to compare from wrapping below
  // zero when the keyword is shorter than the suffix.
  const auto termina = [&](const std::string& fim) {
    return AMotivo.size() >= fim.size() && AMotivo.compare(AMotivo.size() - fim.size(), fim.size(), fim) == 0;
  };
  // Any reason ending in "-error" blocks, whatever its stem.
  if (termina("-error")) return true;
  std::string base = AMotivo;
  // A "-report" or "-warning" suffix is stripped, so "media-empty-warning" compares as
  // "media-empty" and blocks. Both turns test AMotivo itself, and no keyword ends in both
  // suffixes, so at most one is removed.
  for (const char* fim : {"-report", "-warning"}) {
    if (termina(fim)) base = AMotivo.substr(0, AMotivo.size() - std::string(fim).size());
  }
  // Reasons outside this list, such as "media-low", do not block printing.
  for (const char* m : {"media-empty", "media-needed", "cover-open", "door-open", "offline", "paused",
                        "shutdown", "stopped"}) {
    if (base == m) return true;
  }
  return false;
}

// A printer queue: the engine cannot read the printer behind it (the bytes
// go one way), so what CUPS knows is said instead: whether the queue is
// stopped or refuses jobs, the printer's state reasons and message as the
// queue's backend reported them, and the jobs waiting.
int StatusDaFila(const std::string& APorta) {
  // Status sends a port here only when it starts with "RAW:" and is longer than four characters,
  // so the name after the prefix is never empty.
  std::string nome = APorta.substr(4);
  if (nome == "*") {
    // The default queue, else the first, as the port itself picks it.
    const std::vector<device::TImpressoraRaw> filas = device::TDeviceRaw::ListarFilas();
    // No queue at all is an engine failure with exit 1. FalhaDoMotor leaves this message whole
    // because its second letter is lowercase.
    if (filas.empty()) throw std::runtime_error("Erro Nenhuma impressora Padrão foi detectada");
    nome = filas.front().Nome;
    // The last queue marked Padrao wins; when none is marked, the first one listed stays.
    for (const device::TImpressoraRaw& f : filas) {
      if (f.Padrao) nome = f.Nome;
    }
  }
  const device::TEstadoFila e = device::TDeviceRaw::EstadoFila(nome);
  // A stopped queue, or one that refuses jobs, blocks on its own; each reason below can only add
  // to that, never clear it.
  bool impede = e.Parada || !e.AceitaTrabalhos;
  std::cout << "fila " << nome << ": " << (e.Parada ? "parada" : "ativa")
            << (e.AceitaTrabalhos ? "" : ", recusa trabalhos") << '\n';
  for (const std::string& m : e.Motivos) {
    std::cout << "motivo: " << m << '\n';
    impede = impede || MotivoImpede(m);
  }
  if (!e.Mensagem.empty()) std::cout << "mensagem: " << e.Mensagem << '\n';
  // std::endl flushes the report before the exit code is returned.
  std::cout << "trabalhos na fila: " << e.TrabalhosRetidos << std::endl;
  return impede ? kNaoImprime : 0;
}

// RAW queues are answered from CUPS before any engine is built, so for them --model is not checked
// and --attempts, --timeout and --log have no effect.
int Status(const TArgumentos& AArgs) {
  if (!AArgs.Posicionais.empty()) throw EUso("unexpected argument \"" + AArgs.Posicionais[0] + "\"");
  const std::string porta = Porta(AArgs);
  // A bare "RAW:" fails the length test and goes to the engine as an ordinary port name.
  if (porta.size() > 4 && text::StartsWithAscii(porta, "RAW:")) return StatusDaFila(porta);
  posprinter::TPosPrinter engine;
  Configurar(engine, AArgs);
  engine.SetPorta(Porta(AArgs));
  ConfigurarEspera(engine, AArgs);
  const int tentativas = AArgs.Inteiro("attempts", 1, 1, 100);
  const escpos::TPosPrinterStatus status = engine.LerStatusImpressora(tentativas);
  engine.Desativar();
  // Walks the status enum by integer from stErro to stBOF, printing one "name - meaning" line per
  // member present, in enum order. A healthy printer prints nothing.
  for (int m = escpos::stErro; m <= escpos::stBOF; ++m) {
    const auto membro = static_cast<escpos::TPosTipoStatus>(m);
    if (status.Contains(membro))
      std::cout << posprinter::NomeStatus(membro) << " - " << posprinter::DescricaoStatus(membro)
                << '\n';
  }
  // Flushed before any message on standard error, so the set is written even when the exit is 3.
  std::cout.flush();
  // stErroLeitura, already listed above, decides exit 3. TrocasRespondidas tells "no reply at all"
  // apart from "a reply that made no status".
  if (status.Contains(escpos::stErroLeitura)) {
    // Nothing at all came back, or something that made no status.
    std::cerr << "posprint status: "
              << (engine.TrocasRespondidas() == 0 ? "sem resposta da impressora"
                                                  : "resposta inválida da impressora")
              << std::endl;
    return kSemResposta;
  }
  // A model without a status request sends nothing and its set stays
  // empty: that says nothing about the printer, so it is no healthy answer.
  if (engine.PodeLerDaPorta() && engine.Trocas() == 0) {
    std::cerr << "posprint status: o modelo não pede o status à impressora; nada foi lido"
              << std::endl;
    return kSemResposta;
  }
  return NaoPodeImprimir(status) ? kNaoImprime : 0;
}

// Unlike Status, Info has no queue branch and activates the port itself through ComPortaAtiva.
int Info(const TArgumentos& AArgs) {
  if (!AArgs.Posicionais.empty()) throw EUso("unexpected argument \"" + AArgs.Posicionais[0] + "\"");
  posprinter::TPosPrinter engine;
  Configurar(engine, AArgs);
  engine.SetPorta(Porta(AArgs));
  ConfigurarEspera(engine, AArgs);
  std::string info;
  ComPortaAtiva(engine, [&] { info = engine.LerInfoImpressora(); });
  // Requests sent and not one byte back: the lines would only hold names.
  if (engine.Trocas() > 0 && engine.TrocasRespondidas() == 0) {
    std::cerr << "posprint info: sem resposta da impressora" << std::endl;
    return kSemResposta;
  }
  std::cout << info;
  // A newline is added only when the text lacks a final one, so non-empty output always ends a
  // line.
  if (!info.empty() && info.back() != '\n') std::cout << '\n';
  return 0;
}

// Configurar is called with false, so the model is optional. The "Não suportadas:" section needs
// both --model and at least one unsupported tag.
int Tags(const TArgumentos& AArgs) {
  if (!AArgs.Posicionais.empty()) throw EUso("unexpected argument \"" + AArgs.Posicionais[0] + "\"");
  posprinter::TPosPrinter engine;
  Configurar(engine, AArgs, false);
  std::vector<std::string> linhas;
  // --no-help turns the help argument off, leaving tag names only.
  engine.RetornarTags(linhas, !AArgs.Flag("no-help"));
  for (const std::string& l : linhas) std::cout << l << '\n';
  if (AArgs.Tem("model") && !engine.TagsNaoSuportadas().empty()) {
    std::cout << "\nNão suportadas:\n";
    for (const std::string& t : engine.TagsNaoSuportadas()) std::cout << t << '\n';
  }
  return 0;
}

// A fresh engine is built only to reach its device's port search; no model or port is needed and
// nothing is activated.
int Ports(const TArgumentos& AArgs) {
  if (!AArgs.Posicionais.empty()) throw EUso("unexpected argument \"" + AArgs.Posicionais[0] + "\"");
  posprinter::TPosPrinter engine;
  std::vector<std::string> portas;
  engine.Device().AcharPortas(portas);
  for (const std::string& p : portas) std::cout << p << '\n';
  return 0;
}

}  // namespace

// Each subcommand accepts only its own value options and flags. The last branch, taken by ports
// and by any other name, accepts only --help, matching both Uso and the dispatch below.
int ExecutarSubcomandoMotor(const std::string& ASubcomando, const std::vector<std::string>& AArgs) {
  try {
    TArgumentos a;
    if (ASubcomando == "encode") {
      a = LerArgumentos(AArgs, {"model", "codepage", "columns"}, {"help"});
    } else if (ASubcomando == "print") {
      a = LerArgumentos(AArgs, {"port", "model", "codepage", "columns", "log"}, {"help"});
    } else if (ASubcomando == "status") {
      a = LerArgumentos(AArgs, {"port", "model", "attempts", "timeout", "log"}, {"help"});
    } else if (ASubcomando == "info") {
      a = LerArgumentos(AArgs, {"port", "model", "timeout", "log"}, {"help"});
    } else if (ASubcomando == "tags") {
      a = LerArgumentos(AArgs, {"model"}, {"help", "no-help"});
    } else {
      a = LerArgumentos(AArgs, {}, {"help"});
    }
    // --help is checked before any subcommand runs, so "encode --help" without --model still
    // prints the usage and exits 0.
    if (a.Flag("help")) {
      std::cout << Uso(ASubcomando);
      return 0;
    }
    if (ASubcomando == "encode") return Encode(a);
    if (ASubcomando == "print") return Print(a);
    if (ASubcomando == "status") return Status(a);
    if (ASubcomando == "info") return Info(a);
    if (ASubcomando == "tags") return Tags(a);
    return Ports(a);
  } catch (const EUso& e) {
    // Usage errors repeat the full usage after a blank line; the tests look for "usage: posprint"
    // on standard error.
    std::cerr << "posprint " << ASubcomando << ": " << e.what() << "\n\n" << Uso(ASubcomando);
    return 2;
  } catch (const EEntradaVazia& e) {
    std::cerr << "posprint " << ASubcomando << ": " << e.what() << std::endl;
    return 2;
  } catch (const EEntrada& e) {
    // Input errors, such as a file that cannot be read, give exit 1 with their own message rather
    // than being rephrased by FalhaDoMotor.
    std::cerr << "posprint " << ASubcomando << ": " << e.what() << std::endl;
    return 1;
  } catch (const std::exception& e) {
    // Everything else, engine and port errors included, is rephrased by FalhaDoMotor as a sentence
    // naming the action that failed.
    std::cerr << "posprint " << ASubcomando << ": " << FalhaDoMotor(ASubcomando, e.what()) << std::endl;
    return 1;
  }
}

}  // namespace pos::tools
