// The thermal printer of the tests, spoken to over plain TCP as a queue's
// socket backend does: connect, write the job, shut the write side, wait for
// the printer to close. The last case goes through a raw queue of the CUPS
// daemon that CUPS_SERVER names.
#include "tests/support/thermal_printer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/raw_queue.h"
#include "text/file_descriptor.h"

namespace {

using namespace std::chrono_literals;
using pos::text::TFileDescriptor;
using Relogio = std::chrono::steady_clock;

// Bytes whose order shows: a byte out of place or lost changes the text.
std::string Padrao(size_t Tamanho) {
  std::string s(Tamanho, '\0');
  for (size_t i = 0; i < Tamanho; ++i) s[i] = static_cast<char>('!' + (i * 7) % 89);
  return s;
}

// A connection to the printer; -errno in Erro when it is refused.
TFileDescriptor Conectar(int Porta, int* Erro = nullptr) {
  TFileDescriptor s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  // A small send buffer, so that the kernel holds little of what the
  // printer does not take.
  const int Envio = 4096;
  ::setsockopt(s.Get(), SOL_SOCKET, SO_SNDBUF, &Envio, sizeof Envio);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(Porta));
  if (::connect(s.Get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    if (Erro != nullptr) *Erro = errno;
    return TFileDescriptor();
  }
  if (Erro != nullptr) *Erro = 0;
  return s;
}

void Enviar(const TFileDescriptor& s, const std::string& Dados) {
  size_t Feito = 0;
  while (Feito < Dados.size()) {
    const ssize_t r = ::send(s.Get(), Dados.data() + Feito, Dados.size() - Feito, MSG_NOSIGNAL);
    ASSERT_GT(r, 0) << "send: " << std::strerror(errno);
    Feito += static_cast<size_t>(r);
  }
}

// How a connection ended from the sender's side (Aberta: still open after
// Limite, or once Bytes came), and what the printer answered on it.
enum class TFim { Fechou, Resetou, Aberta };
std::ostream& operator<<(std::ostream& o, TFim f) {
  return o << (f == TFim::Fechou ? "closed" : f == TFim::Resetou ? "reset" : "still open");
}
struct TResposta {
  TFim Fim = TFim::Aberta;
  std::string Dados;
};
TResposta LerAteFechar(const TFileDescriptor& s, std::chrono::milliseconds Limite = 10s,
                       size_t Bytes = std::numeric_limits<size_t>::max()) {
  TResposta r;
  const auto Fim = Relogio::now() + Limite;
  while (r.Dados.size() < Bytes) {
    const auto Resta = std::chrono::duration_cast<std::chrono::milliseconds>(Fim - Relogio::now());
    if (Resta.count() <= 0) return r;
    pollfd p{s.Get(), POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(Resta.count())) <= 0) continue;
    char Buf[256];
    const ssize_t n = ::recv(s.Get(), Buf, sizeof Buf, 0);
    if (n > 0) {
      r.Dados.append(Buf, static_cast<size_t>(n));
      continue;
    }
    r.Fim = n == 0 ? TFim::Fechou : TFim::Resetou;
    return r;
  }
  return r;
}

// One whole job as a socket backend sends it; true when the printer closed.
bool EnviarTrabalho(int Porta, const std::string& Dados) {
  TFileDescriptor s = Conectar(Porta);
  if (!s.IsOpen()) return false;
  Enviar(s, Dados);
  ::shutdown(s.Get(), SHUT_WR);
  return LerAteFechar(s).Fim == TFim::Fechou;
}

bool EsperarAte(const std::function<bool()>& Condicao, std::chrono::milliseconds Limite = 10s) {
  const auto Fim = Relogio::now() + Limite;
  while (!Condicao()) {
    if (Relogio::now() >= Fim) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// With the paper out the printer takes its buffer's worth and then nothing:
// the sender blocks. Paper back, everything prints, in order.
TEST(ImpressoraTermica, PaperOutFillsTheBufferThenHoldsTheSenderBack) {
  // A size that no read of the kernel's happens to fill exactly.
  const size_t Capacidade = 3000;
  TImpressoraTermica Impressora({.TamanhoBuffer = Capacidade});
  Impressora.SemPapel(true);
  TFileDescriptor s = Conectar(Impressora.Porta());
  ASSERT_TRUE(s.IsOpen());
  const std::string Trabalho = Padrao(256 * 1024);

  // Push without blocking until 200 ms go by with nothing taken.
  size_t Enviados = 0;
  int Parado = 0;
  const auto Fim = Relogio::now() + 10s;
  while (Parado < 10 && Enviados < Trabalho.size() && Relogio::now() < Fim) {
    const ssize_t r = ::send(s.Get(), Trabalho.data() + Enviados, Trabalho.size() - Enviados,
                             MSG_NOSIGNAL | MSG_DONTWAIT);
    if (r > 0) {
      Enviados += static_cast<size_t>(r);
      Parado = 0;
      continue;
    }
    ASSERT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK) << std::strerror(errno);
    ++Parado;
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(Impressora.NoBuffer(), Capacidade);
  EXPECT_GE(Enviados, Capacidade);
  // Beyond the buffer only the two kernels' small socket buffers.
  EXPECT_LT(Enviados, Capacidade + 32 * 1024) << "the sender was never held back";
  EXPECT_TRUE(Impressora.Papel().empty());

  Impressora.SemPapel(false);
  Enviar(s, Trabalho.substr(Enviados));
  ::shutdown(s.Get(), SHUT_WR);
  EXPECT_EQ(LerAteFechar(s).Fim, TFim::Fechou);
  EXPECT_EQ(Impressora.EsperarTrabalhos(1), std::vector<std::string>{Trabalho});
  EXPECT_EQ(Impressora.NoBuffer(), 0u);
}

// A job the printer took whole (and closed on, so its sender calls it done)
// and one still arriving are both lost by a power-off; the port refuses
// connections until power is back, on the same port.
TEST(ImpressoraTermica, PowerOffLosesTheBufferAndRefusesConnectionsUntilOn) {
  TImpressoraTermica Impressora;
  const int Porta = Impressora.Porta();
  Impressora.SemPapel(true);
  ASSERT_TRUE(EnviarTrabalho(Porta, Padrao(3000)));
  EXPECT_EQ(Impressora.NoBuffer(), 3000u);
  TFileDescriptor Chegando = Conectar(Porta);
  ASSERT_TRUE(Chegando.IsOpen());
  Enviar(Chegando, std::string(100, 'B'));
  ASSERT_TRUE(EsperarAte([&] { return Impressora.NoBuffer() == 3100; }));

  Impressora.Desligar();
  EXPECT_EQ(Impressora.NoBuffer(), 0u);
  EXPECT_EQ(LerAteFechar(Chegando).Fim, TFim::Resetou);
  int Erro = 0;
  EXPECT_FALSE(Conectar(Porta, &Erro).IsOpen());
  EXPECT_EQ(Erro, ECONNREFUSED) << std::strerror(Erro);

  Impressora.Ligar();
  Impressora.SemPapel(false);
  EXPECT_EQ(Impressora.Porta(), Porta);
  ASSERT_TRUE(EnviarTrabalho(Porta, "depois"));
  EXPECT_EQ(Impressora.EsperarTrabalhos(1), std::vector<std::string>{"depois"});
  EXPECT_EQ(Impressora.Papel(), "depois");
}

// Power lost halfway through printing: the paper keeps the part printed,
// and nothing more of that job comes once power is back.
TEST(ImpressoraTermica, APowerCycleCutsTheJobBeingPrinted) {
  TImpressoraTermica Impressora({.TamanhoBuffer = 4096, .BytesPorSegundo = 500});
  const std::string Trabalho = Padrao(1000);
  ASSERT_TRUE(EnviarTrabalho(Impressora.Porta(), Trabalho));
  ASSERT_TRUE(EsperarAte([&] { return Impressora.Papel().size() >= 10; }));
  Impressora.Desligar();
  const std::vector<std::string> Cortado = Impressora.Trabalhos();
  ASSERT_EQ(Cortado.size(), 1u);
  EXPECT_LT(Cortado[0].size(), Trabalho.size());
  EXPECT_EQ(Cortado[0], Trabalho.substr(0, Cortado[0].size()));

  Impressora.Ligar();
  EXPECT_EQ(Impressora.Trabalhos(300ms), Cortado);
  EXPECT_EQ(Impressora.EsperarTrabalhos(1, 0ms), Cortado) << "a cut job is a finished one";
}

// The head prints no faster than its speed: 1000 bytes at 2000 B/s take
// half a second (only a lower bound: a loaded machine is slower).
TEST(ImpressoraTermica, PrintSpeedBoundsHowFastBytesReachThePaper) {
  TImpressoraTermica Impressora({.TamanhoBuffer = 4096, .BytesPorSegundo = 2000});
  const std::string Trabalho = Padrao(1000);
  const auto Inicio = Relogio::now();
  ASSERT_TRUE(EnviarTrabalho(Impressora.Porta(), Trabalho));
  std::this_thread::sleep_until(Inicio + 100ms);
  EXPECT_LT(Impressora.Papel().size(), Trabalho.size());
  EXPECT_EQ(Impressora.EsperarTrabalhos(1), std::vector<std::string>{Trabalho});
  EXPECT_GE(Relogio::now() - Inicio, 400ms);
}

// A hung printer keeps the connection and takes nothing until it recovers.
TEST(ImpressoraTermica, AHungPrinterTakesNothingAndKeepsTheConnection) {
  TImpressoraTermica Impressora;
  Impressora.Travar(true);
  TFileDescriptor s = Conectar(Impressora.Porta());
  ASSERT_TRUE(s.IsOpen());
  Enviar(s, "abc\x10\x04\x04");
  ::shutdown(s.Get(), SHUT_WR);
  const TResposta Travada = LerAteFechar(s, 300ms);
  EXPECT_EQ(Travada.Fim, TFim::Aberta);
  EXPECT_TRUE(Travada.Dados.empty()) << "a hung printer answered";
  EXPECT_EQ(Impressora.NoBuffer(), 0u);
  EXPECT_TRUE(Impressora.Papel().empty());

  Impressora.Travar(false);
  EXPECT_EQ(LerAteFechar(s).Fim, TFim::Fechou);
  EXPECT_EQ(Impressora.EsperarTrabalhos(1), std::vector<std::string>{"abc\x10\x04\x04"});
}

// DLE EOT n is answered as it arrives, even with the paper out and the job
// still in the buffer.
TEST(ImpressoraTermica, RealTimeStatusIsAnsweredAheadOfTheBuffer) {
  struct TCaso {
    const char* Prova;
    bool SemPapel;
    std::vector<std::string> Pacotes;  // sent apart, so read apart
    int Resposta;                      // -1: no answer
  };
  const TCaso Casos[] = {
      {"printer status: bits 1 and 4", false, {"\x10\x04\x01"}, 0x12},
      {"offline cause: the paper sensor alone tells of paper", true, {"\x10\x04\x02"}, 0x12},
      {"paper sensor, paper in", false, {"\x10\x04\x04"}, 0x12},
      {"paper sensor, paper out: bits 5 and 6 too", true, {"\x10\x04\x04"}, 0x72},
      {"a request inside a job", true, {"PRATO 001\n\x10\x04\x04"}, 0x72},
      {"a request split over two packets", true, {"\x10", "\x04\x04"}, 0x72},
      {"EOT without DLE is no request", false, {std::string("\x04\x04\x00", 3)}, -1},
  };
  for (const TCaso& c : Casos) {
    SCOPED_TRACE(c.Prova);
    TImpressoraTermica Impressora;
    Impressora.SemPapel(c.SemPapel);
    TFileDescriptor s = Conectar(Impressora.Porta());
    ASSERT_TRUE(s.IsOpen());
    for (const std::string& Pacote : c.Pacotes) {
      Enviar(s, Pacote);
      std::this_thread::sleep_for(50ms);
    }
    const TResposta r = LerAteFechar(s, c.Resposta < 0 ? 300ms : 10s, 1);
    if (c.Resposta < 0) {
      EXPECT_TRUE(r.Dados.empty());
    } else {
      ASSERT_EQ(r.Dados.size(), 1u);
      EXPECT_EQ(static_cast<unsigned char>(r.Dados[0]), c.Resposta);
    }
  }
}

// ---- Through CUPS ----

std::string Executar(const std::string& Comando) {
  std::string Saida;
  FILE* p = ::popen(Comando.c_str(), "r");
  if (p == nullptr) return Saida;
  char Buf[512];
  size_t n;
  while ((n = std::fread(Buf, 1, sizeof Buf, p)) > 0) Saida.append(Buf, n);
  ::pclose(p);
  return Saida;
}
size_t Linhas(const std::string& Texto) {
  return static_cast<size_t>(std::count(Texto.begin(), Texto.end(), '\n'));
}
void ImprimirNaFila(const std::string& Fila, const std::string& Dados) {
  char Nome[] = "/tmp/pos-termica.XXXXXX";
  const int fd = ::mkstemp(Nome);
  ASSERT_GE(fd, 0);
  ::close(fd);
  std::ofstream(Nome, std::ios::binary) << Dados;
  const int r = std::system(("lp -d " + Fila + " -o raw " + Nome + " >/dev/null 2>&1").c_str());
  ::unlink(Nome);
  ASSERT_EQ(r, 0) << "lp refused the job";
}

// The socket backend calls a job done once the printer closed on it, which
// a printer without paper does as soon as the job is in its buffer: a power
// cycle then loses a job that CUPS lists as completed, and CUPS does not
// send it again.
TEST(ImpressoraTermicaCups, AJobCupsCompletedIsLostByAPowerCycleWhilePaperIsOut) {
  TFilaTermicaTeste Fila("termica");
  TImpressoraTermica& Impressora = Fila.Impressora();
  Impressora.SemPapel(true);
  const std::string Trabalho = Padrao(3000);
  ImprimirNaFila(Fila.Nome(), Trabalho);
  const std::string Pendentes = "LC_ALL=C lpstat -o " + Fila.Nome() + " 2>/dev/null";
  const std::string Concluidos = "LC_ALL=C lpstat -W completed -o " + Fila.Nome() + " 2>/dev/null";
  ASSERT_TRUE(EsperarAte([&] { return Linhas(Executar(Concluidos)) == 1; }, 60s))
      << "CUPS did not complete the job; pending:\n"
      << Executar(Pendentes);
  EXPECT_EQ(Impressora.NoBuffer(), Trabalho.size());
  EXPECT_TRUE(Impressora.Papel().empty());

  Impressora.Desligar();
  Impressora.Ligar();
  Impressora.SemPapel(false);
  EXPECT_TRUE(Impressora.Trabalhos(1s).empty());
  EXPECT_EQ(Linhas(Executar(Pendentes)), 0u);

  // The queue itself goes on: the next job prints.
  ImprimirNaFila(Fila.Nome(), "depois\n");
  EXPECT_EQ(Impressora.EsperarTrabalhos(1, 60s), std::vector<std::string>{"depois\n"});
}

}  // namespace
