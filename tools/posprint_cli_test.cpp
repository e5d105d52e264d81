// posprint's manners on the command line, run as a user runs it: the
// version, the input read whole (however long), a note when standard input
// is a terminal, empty input refused, and the engine's failures told as
// sentences without class names.
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>

#include <string>
#include <vector>

#include "posprinter/pos_printer.h"
#include "posprinter/pos_printer_encode.h"
#include "tests/support/posprint_runner.h"
#include "text/file_descriptor.h"

namespace pos::tools {

#ifndef POS_VERSAO
#error "POS_VERSAO must give the program's version"
#endif

namespace {

const char* const kNotaTerminal = "lendo o texto da entrada padrão (Ctrl+D termina)";

TEST(PosprintLinhaDeComando, VersionNeedsNothingElse) {
  TPosprint p({"--version"});
  ASSERT_EQ(p.Esperar(), 0) << p.Erro();
  EXPECT_EQ(p.Saida(), std::string("posprint ") + POS_VERSAO + "\n");
  EXPECT_EQ(p.Erro(), "");
}

// Input far larger than one read: every byte reaches the engine, and from
// a pipe nothing is said on standard error.
TEST(PosprintLinhaDeComando, LongInputIsReadWhole) {
  std::string texto;
  for (int i = 0; texto.size() < 300 * 1024; ++i) texto += "<n>linha " + std::to_string(i) + "</n> çã\n";
  posprinter::TPosPrinter motor;
  motor.SetModelo(escpos::ppEscPosEpson);
  const std::string esperado = posprinter::CodificarParaBytes(motor, texto);

  TPosprint p({"encode", "--model", "EPSON"}, &texto);
  ASSERT_EQ(p.Esperar(), 0) << p.Erro();
  EXPECT_TRUE(p.Saida() == esperado) << p.Saida().size() << " bytes, expected " << esperado.size();
  EXPECT_EQ(p.Erro(), "");
}

// Nothing to print is an error of the command line, before any port is
// touched.
TEST(PosprintLinhaDeComando, EmptyInputIsRefusedWithExitCode2) {
  const auto pasta = PastaTemporaria("posprint-vazio");
  const std::string saida = (pasta / "impressora.bin").string();
  const std::string vazio = (pasta / "vazio.txt").string();
  { std::ofstream(vazio, std::ios::binary); }
  const std::string nada;
  const struct {
    std::vector<std::string> args;
    const std::string* entrada;
    std::string mensagem;
  } casos[] = {
      {{"print", "--port", saida, "--model", "EPSON"}, &nada,
       "posprint print: a entrada padrão está vazia: nada a imprimir"},
      {{"print", "--port", saida, "--model", "EPSON", vazio}, nullptr,
       "posprint print: " + vazio + " está vazio: nada a imprimir"},
      {{"encode", "--model", "EPSON"}, &nada,
       "posprint encode: a entrada padrão está vazia: nada a codificar"},
      {{"preview", "--model", "EPSON"}, &nada,
       "posprint preview: a entrada padrão está vazia: nada a mostrar"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.args[0]);
    TPosprint p(c.args, c.entrada);
    EXPECT_EQ(p.Esperar(), 2);
    EXPECT_EQ(p.Erro(), c.mensagem + "\n");
    EXPECT_EQ(p.Saida(), "");
  }
  EXPECT_FALSE(std::filesystem::exists(saida)) << "the port was opened for nothing";
  std::filesystem::remove_all(pasta);
}

// Typing at a terminal: posprint says it waits and how to end the text; the
// text typed until Ctrl+D is what it encodes.
TEST(PosprintLinhaDeComando, TerminalInputIsAnnouncedAndEndsAtCtrlD) {
  int pty[2], err[2], out[2];
  ASSERT_EQ(::openpty(&pty[0], &pty[1], nullptr, nullptr, nullptr), 0);
  text::TFileDescriptor mestre(pty[0]), escravo(pty[1]);
  ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);
  text::TFileDescriptor erroLeitura(err[0]), erroEscrita(err[1]);
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  text::TFileDescriptor saidaLeitura(out[0]), saidaEscrita(out[1]);
  const pid_t filho = ::fork();
  ASSERT_GE(filho, 0);
  if (filho == 0) {
    ::setsid();
    ::dup2(escravo.Get(), 0);
    ::dup2(saidaEscrita.Get(), 1);
    ::dup2(erroEscrita.Get(), 2);
    ::execl(POSPRINT_BIN, POSPRINT_BIN, "encode", "--model", "EPSON", "--codepage", "utf8",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Only the child keeps the writing ends, so that its exit ends the reads.
  escravo.Reset();
  saidaEscrita.Reset();
  erroEscrita.Reset();

  // The note comes before any input.
  std::string erro;
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (erro.find('\n') == std::string::npos && std::chrono::steady_clock::now() < limite) {
    pollfd p{erroLeitura.Get(), POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buf[256];
    const ssize_t n = ::read(erroLeitura.Get(), buf, sizeof buf);
    if (n <= 0) break;
    erro.append(buf, static_cast<size_t>(n));
  }
  EXPECT_EQ(erro, std::string("posprint encode: ") + kNotaTerminal + "\n");

  const std::string digitado = "MESA 12\n";
  ASSERT_EQ(::write(mestre.Get(), digitado.data(), digitado.size()),
            static_cast<ssize_t>(digitado.size()));
  struct termios t {};
  ::tcgetattr(mestre.Get(), &t);
  const char fim = static_cast<char>(t.c_cc[VEOF]);  // Ctrl+D
  ASSERT_EQ(::write(mestre.Get(), &fim, 1), 1);

  std::string saida;
  for (;;) {
    pollfd p{saidaLeitura.Get(), POLLIN, 0};
    if (::poll(&p, 1, 20000) <= 0) break;
    char buf[4096];
    const ssize_t n = ::read(saidaLeitura.Get(), buf, sizeof buf);
    if (n <= 0) break;
    saida.append(buf, static_cast<size_t>(n));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(filho, &status, 0), filho);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_NE(saida.find("MESA 12"), std::string::npos);
}

// A failing port is told as what could not be done, with the system's own
// words at the end and no class name of the port layer.
TEST(PosprintLinhaDeComando, EngineFailuresAreSentencesWithoutClassNames) {
  const std::string texto = "teste\n";
  const struct {
    std::vector<std::string> args;
    std::string mensagem;
  } casos[] = {
      {{"print", "--port", "/nenhuma-pasta-pos/saida.bin", "--model", "EPSON"},
       "posprint print: a impressão falhou: /nenhuma-pasta-pos/saida.bin: No such file or "
       "directory\n"},
      {{"encode", "--model", "EPSON", "/nenhuma-pasta-pos/texto.txt"},
       "posprint encode: não foi possível ler /nenhuma-pasta-pos/texto.txt: No such file or "
       "directory\n"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.args[0]);
    TPosprint p(c.args, &texto);
    EXPECT_EQ(p.Esperar(), 1);
    EXPECT_EQ(p.Erro(), c.mensagem);
  }
}

}  // namespace

}  // namespace pos::tools
