#include "tools/posprint_engine.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "posprinter/pos_printer.h"
#include "posprinter/pos_printer_encode.h"
#include "tools/posprint_args.h"
#include "tools/virtual_printer.h"

namespace {

const char* const kModelos =
    "  --model NAME      EPSON, \"EPSON P2\", BEMATECH, DARUMA, VOX, DIEBOLD, CUSTOM,\n"
    "                    STAR, ZJIANG, GPRINTER, DATECS, SUNMI, or a model value\n"
    "                    name such as ppEscPosEpson (letter case ignored)\n";

const char* const kTexto =
    "  --codepage PAGE   cp437, cp850 (default), cp852, cp860, cp1252, utf8 or none\n"
    "  --columns N       characters per line in the normal font (default 48)\n"
    "  FILE              tagged text in UTF-8; standard input when absent or \"-\".\n"
    "                    It is taken as it is: no line break is added.\n";

const char* const kPorta =
    "  --port PORT       RAW:queue, TCP:host:port, a serial device (COM1,\n"
    "                    /dev/ttyUSB0), a file path, NULL\n"
    "  --log FILE        append the engine and port trace logs to FILE\n";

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
    s << "usage: posprint status --port PORT --model NAME [--attempts N] [--log FILE]\n\n"
         "Reads the printer's status and writes the members of the status set, one\n"
         "per line (stSemPapel, stTampaAberta, ...); nothing for a printer with\n"
         "nothing to report. A port that cannot be read gives stApenasEscrita.\n\n"
      << kPorta << kModelos << "  --attempts N      read attempts (default 1)\n";
  } else if (ASub == "info") {
    s << "usage: posprint info --port PORT --model NAME [--log FILE]\n\n"
         "Writes the information the printer gives about itself, as Name=Value lines.\n\n"
      << kPorta << kModelos;
  } else if (ASub == "tags") {
    s << "usage: posprint tags [--model NAME] [--no-help]\n\n"
         "Lists the tag language: each tag with its help text. With --model, the tags\n"
         "that model does not support are listed last, after \"Não suportadas:\".\n\n"
      << kModelos << "  --no-help         the tag names only\n";
  } else {
    s << "usage: posprint ports\n\n"
         "Lists the printer ports found on this machine: serial ports, then the\n"
         "printer queues as RAW:name.\n";
  }
  return s.str();
}

std::string LerEntrada(const TArgumentos& AArgs) {
  if (AArgs.Posicionais.size() > 1) throw EUso("more than one input file");
  const std::string nome = AArgs.Posicionais.empty() ? "-" : AArgs.Posicionais[0];
  if (nome == "-") return std::string(std::istreambuf_iterator<char>(std::cin), {});
  std::ifstream f(nome, std::ios::binary);
  if (!f) throw std::runtime_error("não foi possível ler " + nome);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

TPosPrinterModelo Modelo(const TArgumentos& AArgs) {
  if (!AArgs.Tem("model")) throw EUso("--model is required");
  TPosPrinterModelo m;
  if (!ModeloPorNome(AArgs.Valor("model"), m)) throw EUso("unknown model \"" + AArgs.Valor("model") + "\"");
  return m;
}

std::string Porta(const TArgumentos& AArgs) {
  if (!AArgs.Tem("port") || AArgs.Valor("port").empty()) throw EUso("--port is required");
  return AArgs.Valor("port");
}

// The engine as a fresh one with the options of the command line.
void Configurar(TPosPrinter& AEngine, const TArgumentos& AArgs, bool AModeloObrigatorio = true) {
  if (AModeloObrigatorio || AArgs.Tem("model")) AEngine.SetModelo(Modelo(AArgs));
  if (AArgs.Tem("codepage")) {
    TPosPaginaCodigo p;
    if (!PaginaCodigoPorNome(AArgs.Valor("codepage"), p))
      throw EUso("unknown code page \"" + AArgs.Valor("codepage") + "\"");
    AEngine.SetPaginaDeCodigo(p);
  }
  if (AArgs.Tem("columns")) AEngine.SetColunasFonteNormal(AArgs.Inteiro("columns", 48, 1, 1000));
  if (AArgs.Tem("log")) {
    AEngine.ArqLOG = AArgs.Valor("log");
    AEngine.Device().ArqLOG = AArgs.Valor("log");
  }
}

int Encode(const TArgumentos& AArgs) {
  TPosPrinter engine;
  Configurar(engine, AArgs);
  const std::string texto = LerEntrada(AArgs);
  const AnsiString bytes = CodificarParaBytes(engine, texto);
  std::cout.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  std::cout.flush();
  return std::cout ? 0 : 1;
}

// Runs AAcao on the activated port and deactivates it afterwards. When AAcao
// fails, that error is the one reported, not a failing deactivation.
template <typename TAcao>
void ComPortaAtiva(TPosPrinter& AEngine, TAcao AAcao) {
  AEngine.Ativar();
  try {
    AAcao();
  } catch (...) {
    try {
      AEngine.Desativar();
    } catch (...) {
    }
    throw;
  }
  AEngine.Desativar();
}

int Print(const TArgumentos& AArgs) {
  TPosPrinter engine;
  Configurar(engine, AArgs);
  const std::string porta = Porta(AArgs);
  const std::string texto = LerEntrada(AArgs);
  engine.SetPorta(porta);
  ComPortaAtiva(engine, [&] { engine.Imprimir(texto, false, true, true, 1); });
  return 0;
}

int Status(const TArgumentos& AArgs) {
  if (!AArgs.Posicionais.empty()) throw EUso("unexpected argument \"" + AArgs.Posicionais[0] + "\"");
  TPosPrinter engine;
  Configurar(engine, AArgs);
  engine.SetPorta(Porta(AArgs));
  const int tentativas = AArgs.Inteiro("attempts", 1, 1, 100);
  const TPosPrinterStatus status = engine.LerStatusImpressora(tentativas);
  engine.Desativar();
  for (int m = stErro; m <= stBOF; ++m)
    if (status.Contains(static_cast<TPosTipoStatus>(m)))
      std::cout << NomeStatus(static_cast<TPosTipoStatus>(m)) << '\n';
  return 0;
}

int Info(const TArgumentos& AArgs) {
  if (!AArgs.Posicionais.empty()) throw EUso("unexpected argument \"" + AArgs.Posicionais[0] + "\"");
  TPosPrinter engine;
  Configurar(engine, AArgs);
  engine.SetPorta(Porta(AArgs));
  std::string info;
  ComPortaAtiva(engine, [&] { info = engine.LerInfoImpressora(); });
  std::cout << info;
  if (!info.empty() && info.back() != '\n') std::cout << '\n';
  return 0;
}

int Tags(const TArgumentos& AArgs) {
  if (!AArgs.Posicionais.empty()) throw EUso("unexpected argument \"" + AArgs.Posicionais[0] + "\"");
  TPosPrinter engine;
  Configurar(engine, AArgs, false);
  std::vector<std::string> linhas;
  engine.RetornarTags(linhas, !AArgs.Flag("no-help"));
  for (const std::string& l : linhas) std::cout << l << '\n';
  if (AArgs.Tem("model") && !engine.TagsNaoSuportadas().empty()) {
    std::cout << "\nNão suportadas:\n";
    for (const std::string& t : engine.TagsNaoSuportadas()) std::cout << t << '\n';
  }
  return 0;
}

int Ports(const TArgumentos& AArgs) {
  if (!AArgs.Posicionais.empty()) throw EUso("unexpected argument \"" + AArgs.Posicionais[0] + "\"");
  TPosPrinter engine;
  std::vector<std::string> portas;
  engine.Device().AcharPortas(portas);
  for (const std::string& p : portas) std::cout << p << '\n';
  return 0;
}

}  // namespace

int ExecutarSubcomandoMotor(const std::string& ASubcomando, const std::vector<std::string>& AArgs) {
  try {
    TArgumentos a;
    if (ASubcomando == "encode") {
      a = LerArgumentos(AArgs, {"model", "codepage", "columns"}, {"help"});
    } else if (ASubcomando == "print") {
      a = LerArgumentos(AArgs, {"port", "model", "codepage", "columns", "log"}, {"help"});
    } else if (ASubcomando == "status") {
      a = LerArgumentos(AArgs, {"port", "model", "attempts", "log"}, {"help"});
    } else if (ASubcomando == "info") {
      a = LerArgumentos(AArgs, {"port", "model", "log"}, {"help"});
    } else if (ASubcomando == "tags") {
      a = LerArgumentos(AArgs, {"model"}, {"help", "no-help"});
    } else {
      a = LerArgumentos(AArgs, {}, {"help"});
    }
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
    std::cerr << "posprint " << ASubcomando << ": " << e.what() << "\n\n" << Uso(ASubcomando);
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "posprint " << ASubcomando << ": " << e.what() << std::endl;
    return 1;
  }
}
