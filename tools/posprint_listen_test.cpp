// posprint listen end to end: the built tool on a free loopback port, a
// client in the test playing the spooler's socket backend.
#include <gtest/gtest.h>

#include "tests/support/expect_bytes.h"
#include "tests/support/posprint_runner.h"
#include "text/file_descriptor.h"

namespace pos::tools {

namespace {

namespace fs = std::filesystem;

// The port from the tool's first line, "listening on 127.0.0.1:PORT".
int PortaAnunciada(TPosprint& AListen) {
  const std::string linha = AListen.Linha();
  const std::string prefixo = "listening on 127.0.0.1:";
  if (linha.compare(0, prefixo.size(), prefixo) != 0) return -1;
  return std::atoi(linha.c_str() + prefixo.size());
}

text::TFileDescriptor Conectar(int APorta) {
  text::TFileDescriptor s(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(APorta));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(s.Get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return {};
  timeval t{10, 0};
  setsockopt(s.Get(), SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
  return s;
}

void Enviar(const text::TFileDescriptor& s, const std::string& ABytes) {
  ASSERT_EQ(send(s.Get(), ABytes.data(), ABytes.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(ABytes.size()));
}

std::string Receber(const text::TFileDescriptor& s, size_t ABytes) {
  std::string r;
  char buf[256];
  while (r.size() < ABytes) {
    ssize_t n = recv(s.Get(), buf, std::min(sizeof buf, ABytes - r.size()), 0);
    if (n <= 0) break;
    r.append(buf, static_cast<size_t>(n));
  }
  return r;
}

// As the socket backend ends a job: half-close, then wait for the printer
// to close. True when the printer closed.
bool FecharComoBackend(text::TFileDescriptor& s) {
  shutdown(s.Get(), SHUT_WR);
  char c;
  ssize_t n = recv(s.Get(), &c, 1, 0);
  s.Reset();
  return n == 0;
}

// The control port from the line after the printer's, "control on 127.0.0.1:PORT".
int PortaControle(TPosprint& AListen) {
  const std::string linha = AListen.Linha();
  const std::string prefixo = "control on 127.0.0.1:";
  if (linha.compare(0, prefixo.size(), prefixo) != 0) return -1;
  return std::atoi(linha.c_str() + prefixo.size());
}

// A client of the control port: one line out, one line back.
class TControle {
 public:
  explicit TControle(int APorta) : FSocket(Conectar(APorta)) {}
  std::string operator()(const std::string& ALinha) {
    const std::string linha = ALinha + "\n";
    if (send(FSocket.Get(), linha.data(), linha.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(linha.size()))
      return "(not sent)";
    std::string r;
    char c;
    while (recv(FSocket.Get(), &c, 1, 0) == 1 && c != '\n') r += c;
    return r;
  }
  // Asks for the state until it contains AParte (at most 10 s).
  bool EsperarEstado(const std::string& AParte) {
    for (int i = 0; i < 200; ++i) {
      if ((*this)("estado").find(AParte) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

 private:
  text::TFileDescriptor FSocket;
};

// The number after ANome in a state line ("impressos 1234").
long NumeroNoEstado(const std::string& AEstado, const std::string& ANome) {
  const size_t p = AEstado.find(ANome + " ");
  return p == std::string::npos ? -1 : std::atol(AEstado.c_str() + p + ANome.size() + 1);
}

// Sends ABloco over and over, never blocking, until the printer has taken
// nothing for half a second (or for 10 s at most, a printer that never
// holds back); returns how many bytes went.
size_t EnviarAteParar(const text::TFileDescriptor& s, const std::string& ABloco) {
  size_t total = 0;
  const auto inicio = std::chrono::steady_clock::now();
  auto ultimo = inicio;
  while (std::chrono::steady_clock::now() - ultimo < std::chrono::milliseconds(500) &&
         std::chrono::steady_clock::now() - inicio < std::chrono::seconds(10)) {
    const ssize_t n = send(s.Get(), ABloco.data(), ABloco.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      total += static_cast<size_t>(n);
      ultimo = std::chrono::steady_clock::now();
    } else {
      pollfd p{s.Get(), POLLOUT, 0};
      poll(&p, 1, 50);
    }
  }
  return total;
}

// Nothing arrives on s within AMs.
bool Calado(const text::TFileDescriptor& s, int AMs) {
  pollfd p{s.Get(), POLLIN, 0};
  return poll(&p, 1, AMs) == 0;
}

TEST(PosprintListen, SavesTheJobAndItsPreviewAndAnswersStatusOnTheWay) {
  const fs::path pasta = PastaTemporaria("posprint-listen");
  ASSERT_FALSE(pasta.empty());
  TPosprint listen({"listen", "--port", "0", "--dir", pasta.string(), "--once", "--color", "never", "--png"});
  ASSERT_TRUE(listen.Iniciou());
  const int porta = PortaAnunciada(listen);
  ASSERT_GT(porta, 0) << listen.Erro();

  const std::string eot1 = Bytes({0x10, 0x04, 0x01});
  const std::string ticket = Bytes({0x1B, 0x40, 0x1B, 0x32, 0x1B, 0x74, 0x02, 0x1B, 0x61, 0x01}) +
                             "BALC\xC7O 2\n" + Bytes({0x1B, 0x61, 0x00, 0x1D, 0x21, 0x10}) + "MESA 12" +
                             Bytes({0x1D, 0x21, 0x00}) + "\nPizza \x87" + "\n" +
                             Bytes({0x1D, 0x56, 0x01, 0x1B, 0x28, 0x41, 0x05, 0x00, 0x61, 0x64, 0x01, 0x32, 0x32});
  text::TFileDescriptor s = Conectar(porta);
  ASSERT_TRUE(s.IsOpen());
  Enviar(s, eot1);
  EXPECT_BYTES(Receber(s, 1), Bytes({0x16}));  // answered while the connection is open
  Enviar(s, ticket.substr(0, 20));
  Enviar(s, ticket.substr(20));
  EXPECT_TRUE(FecharComoBackend(s));

  ASSERT_EQ(listen.Esperar(), 0) << listen.Erro();
  const std::string preview = std::string(20, ' ') + "BALCÃO 2\n" + "M E S A   1 2\n" + "Pizza ç\n" +
                              "[corte parcial]\n[beep]\n";
  EXPECT_BYTES(LerArquivo(pasta / "job-001.bin"), eot1 + ticket);
  EXPECT_EQ(LerArquivo(pasta / "job-001.txt"), preview);
  EXPECT_NE(listen.Saida().find(preview), std::string::npos) << listen.Saida();
  EXPECT_FALSE(fs::exists(pasta / "job-002.bin"));
  // --png: the picture beside the bytes, its path said before the ruler.
  EXPECT_EQ(LerArquivo(pasta / "job-001.png").substr(0, 8), "\x89PNG\r\n\x1A\n");
  EXPECT_NE(listen.Saida().find("picture: " + (pasta / "job-001.png").string() + "\n---"), std::string::npos)
      << listen.Saida();
  fs::remove_all(pasta);
}

TEST(PosprintListen, StatusOnlyConnectionIsNoJobAndSignalEndsCleanly) {
  const fs::path pasta = PastaTemporaria("posprint-listen");
  ASSERT_FALSE(pasta.empty());
  // An earlier job in the folder is kept: numbering continues after it.
  { std::ofstream(pasta / "job-007.bin") << "old"; }
  TPosprint listen({"listen", "--port=0", "--dir", pasta.string(), "--model", "EPSON", "--paper-out"});
  const int porta = PortaAnunciada(listen);
  ASSERT_GT(porta, 0) << listen.Erro();

  text::TFileDescriptor s = Conectar(porta);
  ASSERT_TRUE(s.IsOpen());
  Enviar(s, Bytes({0x10, 0x04, 0x01, 0x10, 0x04, 0x02, 0x10, 0x04, 0x04}));
  EXPECT_BYTES(Receber(s, 3), Bytes({0x1E, 0x32, 0x7E}));
  EXPECT_TRUE(FecharComoBackend(s));

  s = Conectar(porta);
  ASSERT_TRUE(s.IsOpen());
  Enviar(s, "x\n");
  EXPECT_TRUE(FecharComoBackend(s));
  // The job is saved before the connection is closed.
  EXPECT_EQ(LerArquivo(pasta / "job-008.txt"), "x\n");

  kill(listen.Pid(), SIGTERM);
  EXPECT_EQ(listen.Esperar(), 0);
  EXPECT_EQ(LerArquivo(pasta / "job-007.bin"), "old");
  EXPECT_FALSE(fs::exists(pasta / "job-009.bin"));
  fs::remove_all(pasta);
}

// Without paper the buffer fills and the sender is held back soon after;
// a process-ID request waits for the paper and for every byte before it.
TEST(PosprintListen, PaperOutHoldsTheSenderAndTheProcessIdUntilTheBytesBeforeItPrinted) {
  const fs::path pasta = PastaTemporaria("posprint-listen");
  ASSERT_FALSE(pasta.empty());
  TPosprint listen({"listen", "--port", "0", "--dir", pasta.string(), "--control", "0", "--speed", "20000",
                    "--color", "never"});
  const int porta = PortaAnunciada(listen);
  ASSERT_GT(porta, 0) << listen.Erro();
  TControle controle(PortaControle(listen));
  EXPECT_EQ(controle("papel fora"), "ok: papel fora, tampa fechada, ligada, buffer 0/4096, impressos 0");

  text::TFileDescriptor s(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const int envio = 4096;  // the sender's own buffer small too, as the kernel allows
  setsockopt(s.Get(), SOL_SOCKET, SO_SNDBUF, &envio, sizeof envio);
  {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(porta));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(s.Get(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    timeval t{10, 0};
    setsockopt(s.Get(), SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
  }
  const std::string eot4 = Bytes({0x10, 0x04, 0x04});
  Enviar(s, eot4);
  EXPECT_BYTES(Receber(s, 1), Bytes({0x7E}));  // paper near its end and out
  const std::string antes = eot4 + "MESA 7\n" + std::string(2990, '-') + "\n";  // the job so far
  const std::string pedido = Bytes({0x1D, 0x28, 0x48, 0x06, 0x00, 0x30, 0x30, '0', '0', '0', '7'});
  Enviar(s, antes.substr(eot4.size()) + pedido);
  EXPECT_TRUE(Calado(s, 500)) << "a process ID without paper";

  const size_t enviados = antes.size() + pedido.size() + EnviarAteParar(s, std::string(1024, 'x'));
  EXPECT_GE(enviados, 4096u);
  EXPECT_LT(enviados, 4096u + 64 * 1024) << "the printer read far more than its buffer holds";
  EXPECT_EQ(controle("estado"), "ok: papel fora, tampa fechada, ligada, buffer 4096/4096, impressos 0");
  EXPECT_TRUE(Calado(s, 0));

  EXPECT_EQ(controle("papel ok").rfind("ok: papel ok, ", 0), 0u);
  EXPECT_BYTES(Receber(s, 7), Bytes({0x37, 0x22, '0', '0', '0', '7', 0x00}));
  const std::string estado = controle("estado");
  EXPECT_GE(NumeroNoEstado(estado, "impressos"), static_cast<long>(antes.size())) << estado;

  // The rest prints; the printer closes once the job is in its buffer and
  // saves the job once it has printed.
  EXPECT_TRUE(FecharComoBackend(s));
  EXPECT_TRUE(controle.EsperarEstado("buffer 0/4096")) << controle("estado");
  for (int i = 0; i < 100 && !fs::exists(pasta / "job-001.txt"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const std::string bin = LerArquivo(pasta / "job-001.bin");
  EXPECT_EQ(bin.size(), enviados);
  EXPECT_EQ(bin.substr(0, antes.size()), antes);
  kill(listen.Pid(), SIGTERM);
  EXPECT_EQ(listen.Esperar(), 0);
  EXPECT_NE(listen.Saida().find("== papel fora\n"), std::string::npos) << listen.Saida();
  fs::remove_all(pasta);
}

// Power off: what the buffer held is gone, the sender's connection is
// reset, and the port refuses connections until power on.
TEST(PosprintListen, PowerOffLosesTheBufferResetsTheSenderAndRefusesConnections) {
  const fs::path pasta = PastaTemporaria("posprint-listen");
  ASSERT_FALSE(pasta.empty());
  TPosprint listen({"listen", "--port", "0", "--dir", pasta.string(), "--control", "0", "--color", "never"});
  const int porta = PortaAnunciada(listen);
  ASSERT_GT(porta, 0) << listen.Erro();
  TControle controle(PortaControle(listen));
  controle("papel fora");

  text::TFileDescriptor s = Conectar(porta);
  ASSERT_TRUE(s.IsOpen());
  std::string perdido;
  for (int i = 0; i < 100; ++i) perdido += "PERDIDO\n";
  Enviar(s, perdido);
  ASSERT_TRUE(controle.EsperarEstado("buffer 800/4096")) << controle("estado");

  EXPECT_EQ(controle("desligar"), "ok: papel fora, tampa fechada, desligada, buffer 0/4096, impressos 0");
  char c;
  errno = 0;
  EXPECT_EQ(recv(s.Get(), &c, 1, 0), -1);
  EXPECT_EQ(errno, ECONNRESET);
  EXPECT_FALSE(Conectar(porta).IsOpen()) << "connected to a printer that is off";

  EXPECT_EQ(controle("ligar"), "ok: papel fora, tampa fechada, ligada, buffer 0/4096, impressos 0");
  controle("papel ok");
  s = Conectar(porta);
  ASSERT_TRUE(s.IsOpen());
  Enviar(s, "DEPOIS\n");
  EXPECT_TRUE(FecharComoBackend(s));
  EXPECT_EQ(LerArquivo(pasta / "job-001.txt"), "DEPOIS\n");
  EXPECT_FALSE(fs::exists(pasta / "job-002.bin"));

  kill(listen.Pid(), SIGTERM);
  EXPECT_EQ(listen.Esperar(), 0);
  EXPECT_NE(listen.Saida().find("== desligada: 800 bytes do buffer perdidos\n== ligada\n"), std::string::npos)
      << listen.Saida();
  EXPECT_EQ(listen.Saida().find("PERDIDO"), std::string::npos) << listen.Saida();
  fs::remove_all(pasta);
}

// Each switch reaches the open connection at once: automatic status back
// (enabled by GS a) tells the change, and DLE EOT reads the new state. The
// engine's status reading then sees the paper out as a printer that cannot
// print.
TEST(PosprintListen, SwitchesReachAutomaticStatusBackStatusRequestsAndTheEngine) {
  const fs::path pasta = PastaTemporaria("posprint-listen");
  ASSERT_FALSE(pasta.empty());
  TPosprint listen({"listen", "--port", "0", "--dir", pasta.string(), "--control", "0", "--color", "never"});
  const int porta = PortaAnunciada(listen);
  ASSERT_GT(porta, 0) << listen.Erro();
  TControle controle(PortaControle(listen));

  text::TFileDescriptor s = Conectar(porta);
  ASSERT_TRUE(s.IsOpen());
  Enviar(s, Bytes({0x1D, 0x61, 0x0F}));
  EXPECT_BYTES(Receber(s, 4), Bytes({0x14, 0x00, 0x00, 0x00})) << "sent once on enabling";
  const struct {
    const char* Comando;
    std::string Asb;  // "": nothing changed
    int n;            // DLE EOT n
    int Status;
  } passos[] = {
      {"tampa aberta", Bytes({0x3C, 0x00, 0x00, 0x00}), 2, 0x16},  // cover open
      {"papel fora", Bytes({0x3C, 0x00, 0x0F, 0x00}), 4, 0x7E},
      {"tampa fechada", Bytes({0x1C, 0x00, 0x0F, 0x00}), 1, 0x1E},  // off line for want of paper
      {"estado", "", 2, 0x32},
      {"papel ok", Bytes({0x14, 0x00, 0x00, 0x00}), 1, 0x16},
  };
  for (const auto& p : passos) {
    SCOPED_TRACE(p.Comando);
    EXPECT_EQ(controle(p.Comando).rfind("ok: ", 0), 0u);
    EXPECT_BYTES(Receber(s, p.Asb.size()), p.Asb);
    Enviar(s, Bytes({0x10, 0x04, p.n}));
    EXPECT_BYTES(Receber(s, 1), Bytes({p.Status}));
  }
  EXPECT_TRUE(FecharComoBackend(s));

  controle("papel fora");
  const std::string endereco = "TCP:127.0.0.1:" + std::to_string(porta);
  TPosprint status({"status", "--port", endereco, "--model", "EPSON"});
  EXPECT_EQ(status.Esperar(), 4) << status.Erro();
  EXPECT_NE(status.Saida().find("stSemPapel - "), std::string::npos) << status.Saida();
  controle("papel ok");
  TPosprint saudavel({"status", "--port", endereco, "--model", "EPSON"});
  EXPECT_EQ(saudavel.Esperar(), 0) << saudavel.Saida() << saudavel.Erro();

  EXPECT_EQ(controle("Papel  Fora\r").rfind("ok: papel fora, ", 0), 0u) << "case and blanks as typed";
  EXPECT_EQ(controle("papel molhado").rfind("erro: comando desconhecido \"papel molhado\"", 0), 0u);
  kill(listen.Pid(), SIGTERM);
  EXPECT_EQ(listen.Esperar(), 0);
  EXPECT_TRUE(fs::is_empty(pasta)) << "status requests and settings are no jobs";
  fs::remove_all(pasta);
}

TEST(PosprintListen, BadArgumentsPrintUsage) {
  struct {
    std::vector<std::string> Args;
    const char* Mensagem;
  } casos[] = {
      {{"listen", "--port", "70000"}, "--port"},
      {{"listen", "--model", "NOPE"}, "unknown model"},
      {{"listen", "--paper-out", "--cover-open"}, "exclude"},
      {{"listen", "--bogus"}, "unknown option"},
      {{"listen", "--buffer", "0"}, "--buffer"},
      {{"listen", "--control", "x"}, "--control"},
      {{"frobnicate"}, "unknown command"},
  };
  for (const auto& c : casos) {
    TPosprint p(c.Args);
    EXPECT_EQ(p.Esperar(), 2) << c.Mensagem;
    EXPECT_NE(p.Erro().find(c.Mensagem), std::string::npos) << p.Erro();
    EXPECT_NE(p.Erro().find("usage: posprint"), std::string::npos) << p.Erro();
  }
  TPosprint ajuda({"listen", "--help"});
  EXPECT_EQ(ajuda.Esperar(), 0);
  EXPECT_NE(ajuda.Saida().find("usage: posprint listen"), std::string::npos);
}

}  // namespace

}  // namespace pos::tools
