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

TEST(PosprintListen, BadArgumentsPrintUsage) {
  struct {
    std::vector<std::string> Args;
    const char* Mensagem;
  } casos[] = {
      {{"listen", "--port", "70000"}, "--port"},
      {{"listen", "--model", "NOPE"}, "unknown model"},
      {{"listen", "--paper-out", "--cover-open"}, "exclude"},
      {{"listen", "--bogus"}, "unknown option"},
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
