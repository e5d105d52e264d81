// posprint: the printer engine on the command line, for the people who set
// up kitchen printers and for scripts, and a virtual printer to print to.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <optional>
#include <iostream>
#include <string>
#include <vector>

#include "escpos/printer_models.h"
#include "tools/paper_picture.h"
#include "tools/posprint_args.h"
#include "tools/posprint_engine.h"
#include "tools/posprint_help.h"
#include "tools/posprint_input.h"
#include "tools/virtual_printer.h"
#include "tools/virtual_printer_server.h"

using namespace pos::escpos;

using namespace pos::tools;

#ifndef POS_VERSAO
#error "POS_VERSAO must give the program's version"
#endif

namespace {

// Printed to standard error with exit status 2 when no command is given, and to standard output
// with status 0 for help. It is also the usage shown after a bad command line for any subcommand
// other than listen and preview. The exit statuses it lists are the ones main returns: 2 for a bad
// command line, 1 for any other exception.
const char* const kUso =
    "usage: posprint <command> [options]\n"
    "\n"
    "Commands:\n"
    "  encode   tagged text to the bytes of a printer model, on standard output\n"
    "  print    tagged text sent to a printer port\n"
    "  status   the status of a printer\n"
    "  info     the information a printer gives about itself\n"
    "  tags     the tag language, with the help text of each tag\n"
    "  ports    the printer ports found on this machine\n"
    "  listen   a virtual printer on 127.0.0.1 that shows each job as a preview\n"
    "  preview  the preview of a job's bytes, as \"listen\" shows it\n"
    "\n"
    "Run \"posprint <command> --help\" for the options of a command;\n"
    "\"posprint --version\" shows the version.\n"
    "\n"
    "Exit status: 0 success, 1 the printer, port or engine failed, 2 bad command\n"
    "line; status and info also give 3 when the printer did not answer, and\n"
    "status 4 when the printer cannot print (see their --help).\n";

// Built at start-up: the model names come from the shared model table.
const std::string kUsoListen =
    "usage: posprint listen [--port N] [--dir DIR] [--model NAME] [--codepage PAGE]\n"
    "                       [--buffer BYTES] [--speed BYTES] [--control PORT]\n"
    "                       [--paper-out | --cover-open] [--once] [--color WHEN] [--png]\n"
    "\n"
    "A virtual receipt printer: accepts raw print jobs on 127.0.0.1 (one job per\n"
    "connection, as network printers take them on port 9100), saves each job's\n"
    "bytes as DIR/job-NNN.bin and its preview as DIR/job-NNN.txt, and shows the\n"
    "preview on standard output, laid out as the paper would look on 48 columns.\n"
    "\n"
    "As a thermal printer does, it receives into a buffer and prints from it:\n"
    "a job is saved and shown once it has printed, and while the buffer is full\n"
    "the connection is not read. Without paper or with the cover open nothing\n"
    "prints. Real-time status requests (DLE EOT n) are answered as they arrive;\n"
    "automatic status back (GS a n) and process-ID requests (GS ( H) when the\n"
    "printer reaches them, so a process ID comes back once every byte sent\n"
    "before it is on paper. The connection is closed once the job is in the\n"
    "buffer.\n"
    "\n"
    "  --port N          TCP port (default 9100; 0 picks a free one). The port in\n"
    "                    use is printed first: \"listening on 127.0.0.1:PORT\"\n"
    "  --dir DIR         folder for the job files (default: the current folder)\n" +
    AjudaOpcao("--model NAME", "the printer model whose commands to decode: " + NomesModelosAjuda() +
                                   " or ppEscPosEpson... (EPSON)") +
    "  --codepage PAGE   the printer's code page at power-on: cp437, cp850, cp852,\n"
    "                    cp860, cp1252, utf8 (default cp850)\n"
    "  --buffer BYTES    the receive buffer (default 4096)\n"
    "  --speed BYTES     print speed in bytes per second (default 0: at once)\n" +
    AjudaOpcao("--control PORT",
               "switches for the paper, the cover and the power on a TCP port of 127.0.0.1 "
               "(0 picks a free one, printed second: \"control on 127.0.0.1:PORT\"), one "
               "command per line: \"papel fora\" and \"papel ok\" (paper out, paper back), "
               "\"tampa aberta\" and \"tampa fechada\" (the cover), \"desligar\" (power off: "
               "the buffer is lost, the open connection reset, new ones refused), \"ligar\" "
               "(power on, on the same port) and \"estado\". Each line is answered with one "
               "line: \"ok:\" and the state after it (\"papel ok, tampa fechada, ligada,\" "
               "then \"buffer HELD/SIZE, impressos PRINTED\", in bytes), or \"erro:\" and why. "
               "Each change is also shown on standard output (\"== papel fora\").") +
    AjudaOpcao("--paper-out", "status requests answer as a printer out of paper for the whole run, "
                              "while jobs still print (a paper sensor that lies; to take the paper "
                              "out, use --control)") +
    "  --cover-open      the same for the cover\n"
    "  --once            exit after the first job\n"
    "  --color WHEN      styles in the preview shown: auto (on a terminal), always,\n"
    "                    never. Bold, italic, underline, inverted (reverse video)\n"
    "                    and double height (yellow); actions in brackets.\n"
    "  --png             also save the picture of the paper as DIR/job-NNN.png\n"
    "                    (576 dots wide at 203 dpi, barcodes and QR codes that\n"
    "                    scan) and print its path after the preview\n";

// Shown for "preview --help" and, by main, after an EUso thrown while preview runs.
const char* const kUsoPreview =
    "usage: posprint preview [--model NAME] [--codepage PAGE] [--color WHEN]\n"
    "                        [--png PICTURE] [FILE]\n"
    "\n"
    "Shows the bytes of a print job (FILE, or standard input when absent or \"-\")\n"
    "as the virtual printer of \"posprint listen\" shows them, for example\n"
    "  posprint encode --model EPSON ticket.txt | posprint preview --model EPSON\n"
    "Options as for \"posprint listen\"; --png PICTURE writes the picture of the\n"
    "paper to the PNG file PICTURE instead of showing the text preview.\n";

// --color WHEN: whether the preview on standard output is styled.
bool UsarAnsi(const TArgumentos& AArgs) {
  const std::string cor = AArgs.Valor("color", "auto");
  // With the default "auto", styles are used only when standard output is a terminal, so output
  // piped to a file or another program stays plain text.
  if (cor == "auto") return ::isatty(STDOUT_FILENO) == 1;
  // Only these two spellings are accepted. Any other value, including an empty "--color=", reaches
  // the throw, which main turns into exit status 2 with the usage.
  if (cor == "always" || cor == "never") return cor == "always";
  throw EUso("--color: expected auto, always or never");
}

// --model and --codepage, as the decoder takes them.
TPreviewOptions OpcoesPreview(const TArgumentos& AArgs) {
  TPreviewOptions o;
  // An unknown name gives an empty optional. With --model absent the default EPSON is used, so the
  // error below only ever quotes a name the user typed.
  const std::optional<TPosPrinterModelo> modelo = ModeloPorArgumento(AArgs.Valor("model", "EPSON"));
  if (!modelo) throw EUso("unknown model \"" + AArgs.Valor("model") + "\"");
  o.Modelo = *modelo;
  // Starts as pc850 and is overwritten only when PaginaCodigoPorNome recognises the name; the
  // default name "cp850" gives the same page.
  TPosPaginaCodigo pagina = pc850;
  if (!PaginaCodigoPorNome(AArgs.Valor("codepage", "cp850"), pagina))
    throw EUso("unknown code page \"" + AArgs.Valor("codepage") + "\"");
  o.PaginaCodigo = NumeroPaginaPreview(pagina);
  return o;
}

int Preview(const std::vector<std::string>& AArgs) {
  // Unlike listen, here "png" is an option that takes a value (the picture's file name), not a
  // flag.
  const TArgumentos a = LerArgumentos(AArgs, {"model", "codepage", "color", "png"}, {"help"});
  if (a.Flag("help")) {
    std::cout << kUsoPreview;
    return 0;
  }
  // At most one input; with none, "-" is used, which reads standard input.
  if (a.Posicionais.size() > 1) throw EUso("more than one input file");
  TPreviewOptions o = OpcoesPreview(a);
  o.Ansi = UsarAnsi(a);
  const std::string nome = a.Posicionais.empty() ? "-" : a.Posicionais[0];
  const std::string job = LerEntradaPosprint("preview", nome, "mostrar");
  // Tem is true even for "--png=" with an empty value, so the empty name is refused separately.
  // With --png only the picture is written, never the text preview.
  if (a.Tem("png")) {
    if (a.Valor("png").empty()) throw EUso("--png needs a file name");
    // A file that cannot be written makes GravarPng throw std::runtime_error naming it; main
    // catches it and exits with status 1.
    GravarPng(DesenharJob(job, o), a.Valor("png"));
    return 0;
  }
  std::cout << RenderPreview(job, o);
  return 0;
}

// Set by the signal handler and passed by reference to TVirtualPrinter::Executar, which receives
// it as its stop flag.
std::atomic<bool> gParar{false};

// Does nothing but store into the atomic flag, so the handler does no other work inside the signal
// context.
void AoSinal(int) { gParar = true; }

void InstalarSinais() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = AoSinal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a blocked poll returns at once
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  // A write to a socket whose peer has closed would otherwise raise SIGPIPE and end the process;
  // ignored, the write fails with an error instead.
  signal(SIGPIPE, SIG_IGN);
}

int Listen(const std::vector<std::string>& AArgs) {
  const TArgumentos a =
      LerArgumentos(AArgs, {"port", "dir", "model", "codepage", "color", "buffer", "speed", "control"},
                    {"paper-out", "cover-open", "once", "png", "help"});
  if (a.Flag("help")) {
    std::cout << kUsoListen;
    return 0;
  }
  if (!a.Posicionais.empty()) throw EUso("unexpected argument \"" + a.Posicionais[0] + "\"");
  // Both flags write cfg.Condicao, so allowing both would silently keep only the second.
  if (a.Flag("paper-out") && a.Flag("cover-open"))
    throw EUso("--paper-out and --cover-open exclude each other");

  TVirtualPrinterConfig cfg;
  cfg.Porta = a.Inteiro("port", 9100, 0, 65535);
  cfg.Pasta = a.Valor("dir", ".");
  cfg.Preview = OpcoesPreview(a);
  if (a.Flag("paper-out")) cfg.Condicao = TCondicaoImpressora::SemPapel;
  if (a.Flag("cover-open")) cfg.Condicao = TCondicaoImpressora::TampaAberta;
  cfg.UmaVez = a.Flag("once");
  // The receive buffer must hold at least one byte, at most 16 MiB. A speed of 0 means jobs print
  // at once.
  cfg.TamanhoBuffer = static_cast<size_t>(a.Inteiro("buffer", 4096, 1, 16 * 1024 * 1024));
  cfg.BytesPorSegundo = static_cast<size_t>(a.Inteiro("speed", 0, 0, 100 * 1000 * 1000));
  // Without --control, PortaControle keeps the config's default. The control port is printed below
  // only when the value is non-negative.
  if (a.Tem("control")) cfg.PortaControle = a.Inteiro("control", 0, 0, 65535);
  const bool ansi = UsarAnsi(a);
  const bool png = a.Flag("png");

  // A copy for the terminal that carries the colour choice. cfg.Preview, without it, is what the
  // picture is drawn from.
  TPreviewOptions tela = cfg.Preview;
  tela.Ansi = ansi;
  // One dash per column, e.g. 48 dashes for 48 columns. It both pads each job's title and closes
  // each job's block.
  const std::string regua(static_cast<size_t>(tela.Colunas), '-');

  // Installed before the port is opened and Executar starts, so Ctrl-C or SIGTERM sets gParar
  // instead of killing the process.
  InstalarSinais();
  TVirtualPrinter impressora(cfg);
  int porta = 0;
  try {
    // Returns the port actually bound, which differs from cfg.Porta when 0 asked for a free one.
    porta = impressora.Abrir();
  } catch (const std::exception& e) {
    std::cerr << "posprint listen: " << e.what() << std::endl;
    return 1;
  }
  // std::endl flushes, so a script reading the pipe sees the port before any job arrives.
  std::cout << "listening on 127.0.0.1:" << porta << std::endl;
  if (cfg.PortaControle >= 0) std::cout << "control on 127.0.0.1:" << impressora.PortaControle() << std::endl;
  impressora.OnAviso = [](const std::string& AAviso) { std::cout << "== " << AAviso << std::endl; };
  // Captures regua, tela, png and cfg by reference; these locals live until Listen returns, which
  // is after Executar below returns.
  impressora.OnJob = [&](const TJobRecebido& AJob) {
    std::string titulo = "-- " + AJob.ArquivoBin + " (" + std::to_string(AJob.Bytes.size()) + " bytes" +
                         (AJob.Interrompido ? ", cut short by the power off" : "") + ") ";
    // Pads the title with dashes to the ruler's width. A 30-character title on 48 columns gets
    // regua.substr(30), i.e. 18 dashes; a title already as long as the ruler is left as is.
    if (titulo.size() < regua.size()) titulo += regua.substr(titulo.size());
    std::cout << titulo << '\n' << RenderPreview(AJob.Bytes, tela);
    if (png) {
      // Beside job-NNN.bin; a picture that cannot be written is said, and
      // the printer goes on taking jobs.
      std::string arquivo = AJob.ArquivoBin;
      // "dir/job-001.bin" becomes "dir/job-001" and then "dir/job-001.png". A name not ending in
      // ".bin" keeps its whole text and gets ".png" appended.
      if (arquivo.size() > 4 && arquivo.compare(arquivo.size() - 4, 4, ".bin") == 0) arquivo.resize(arquivo.size() - 4);
      arquivo += ".png";
      try {
        GravarPng(DesenharJob(AJob.Bytes, cfg.Preview), arquivo);
        std::cout << "picture: " << arquivo << '\n';
      } catch (const std::exception& e) {
        std::cerr << "posprint listen: " << e.what() << std::endl;
      }
    }
    // Flushes each job's block at once, so a reader of the pipe sees it whole.
    std::cout << regua << std::endl;
  };
  // Runs until Executar returns, which ends listen with status 0.
  impressora.Executar(gParar);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // No command at all is a bad command line: usage on standard error, status 2.
  if (argc < 2) {
    std::cerr << kUso;
    return 2;
  }
  const std::string sub = argv[1];
  // Everything after the command name goes to the subcommand, which parses it with LerArgumentos.
  const std::vector<std::string> args(argv + 2, argv + argc);
  if (sub == "--help" || sub == "-h" || sub == "help") {
    std::cout << kUso;
    return 0;
  }
  if (sub == "--version") {
    std::cout << "posprint " << POS_VERSAO << '\n';
    return 0;
  }
  try {
    if (sub == "listen") return Listen(args);
    if (sub == "preview") return Preview(args);
    if (sub == "encode" || sub == "print" || sub == "status" || sub == "info" || sub == "tags" ||
        sub == "ports") {
      // These subcommands are handed over whole to the engine code. Its exceptions still reach the
      // catch blocks below.
      return ExecutarSubcomandoMotor(sub, args);
    }
    std::cerr << "posprint: unknown command \"" << sub << "\"\n\n" << kUso;
    return 2;
  } catch (const EUso& e) {
    // The usage shown matches the subcommand that threw, so a bad listen option prints the listen
    // options.
    std::cerr << "posprint " << sub << ": " << e.what() << "\n\n"
              << (sub == "listen" ? kUsoListen : sub == "preview" ? kUsoPreview : kUso);
    return 2;
  } catch (const EEntradaVazia& e) {
    std::cerr << "posprint " << sub << ": " << e.what() << std::endl;
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "posprint " << sub << ": " << e.what() << std::endl;
    return 1;
  }
}
