// TCP port kind against listeners on 127.0.0.1 played by the test.
#include "device/device_tcp.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "device/device.h"
#include "tests/support/expect_bytes.h"
#include "tests/support/loopback_printer.h"
#include "text/file_descriptor.h"

namespace pos::device {

namespace {

using Relogio = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The printer's side of one connection.
class TConexaoPeer {
 public:
  // Waits at most five seconds for the device's connection to be pending, so a missing connect
  // fails the test with an exception instead of blocking in accept4.
  explicit TConexaoPeer(const text::TFileDescriptor& Ouvinte) {
    pollfd p{Ouvinte.Get(), POLLIN, 0};
    if (::poll(&p, 1, 5000) != 1) throw std::runtime_error("no connection arrived");
    FSocket.Reset(::accept4(Ouvinte.Get(), nullptr, nullptr, SOCK_CLOEXEC));
  }
  // MSG_NOSIGNAL makes a send to a closed socket return an error rather than raise SIGPIPE.
  void Escrever(const std::string& s) const { ASSERT_EQ(::send(FSocket.Get(), s.data(), s.size(), MSG_NOSIGNAL), (ssize_t)s.size()); }
  std::string Ler(size_t Quantos) const {
    std::string r;
    auto Fim = Relogio::now() + 5s;
    // Polls in 20 ms slices until Quantos bytes came or five seconds passed; a recv of 0 or less
    // returns what came so far, which is how a device that closed shows as "".
    while (r.size() < Quantos && Relogio::now() < Fim) {
      pollfd p{FSocket.Get(), POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      char Buf[65536];
      ssize_t n = ::recv(FSocket.Get(), Buf, sizeof Buf, 0);
      if (n <= 0) break;
      r.append(Buf, static_cast<size_t>(n));
    }
    return r;
  }
  void Fechar() { FSocket.Reset(); }

 private:
  text::TFileDescriptor FSocket;
};

class DeviceTCP : public ::testing::Test {
 protected:
  void SetUp() override {
    // OuvirLoopback sets Porta, which the port name then carries.
    Ouvinte = OuvirLoopback(Porta);
    Dev.SetPorta("TCP:127.0.0.1:" + std::to_string(Porta));
    ASSERT_EQ(Dev.DeviceType(), dtTCP);
  }
  text::TFileDescriptor Ouvinte;
  int Porta = 0;
  TDevice Dev;
};

TEST(DeviceTCPPorta, AddressAndPortAreTakenFromTheName) {
  struct Caso {
    const char* Porta;
    const char* IP;
    const char* PortaTCP;
  } Casos[] = {
      {"TCP:192.168.0.50", "192.168.0.50", "9100"},  // no port: the printers' usual 9100
      {"TCP:impressora:9101", "impressora", "9101"},
      {"TCP:10.0.0.1:", "10.0.0.1", "9100"},
      {"TCP:10.0.0.1:9100123", "10.0.0.1", "91001"},  // at most five characters
      {"tcp:h:1:2", "h", "1:2"},
      {"TCP:", "", "9100"},
      {"TCP", "", "9100"},
  };
  for (const Caso& c : Casos) {
    std::string IP, PortaTCP;
    TDeviceTCP::DividirPorta(c.Porta, IP, PortaTCP);
    EXPECT_EQ(IP, c.IP) << c.Porta;
    EXPECT_EQ(PortaTCP, c.PortaTCP) << c.Porta;
  }
}

TEST_F(DeviceTCP, BytesCrossBothWaysOnTheGivenPort) {
  Dev.Ativar();
  // The peer accepts only after Ativar returned: the loopback handshake completes against the
  // listen queue before accept.
  TConexaoPeer Peer(Ouvinte);
  EXPECT_EQ(Dev.DeviceTCP()->IP(), "127.0.0.1");
  EXPECT_EQ(Dev.DeviceTCP()->PortaTCP(), std::to_string(Porta));

  std::string Dados = Bytes({0x1B, 0x40, 0x00, 0xFF, 0x0A, 0x10, 0x04, 0x01});
  Dev.EnviaString(Dados);
  Dev.EnviaByte(0x07);
  // The single byte from EnviaByte arrives after the string's bytes.
  EXPECT_BYTES(Peer.Ler(Dados.size() + 1), Dados + Bytes({0x07}));

  Peer.Escrever(Bytes({0x16, 0x00}));
  EXPECT_BYTES(Dev.LeString(2000, 2), Bytes({0x16, 0x00}));
}

TEST_F(DeviceTCP, ReadModes) {
  Dev.Ativar();
  TConexaoPeer Peer(Ouvinte);
  Peer.Escrever("versao 1.2\x03" "depois");
  // The read stops at the terminator, drops it and keeps "depois" as read-ahead that the next
  // reads and BytesParaLer draw on.
  EXPECT_EQ(Dev.LeString(2000, 0, "\x03"), "versao 1.2");
  EXPECT_EQ(Dev.LeString(2000, 3), "dep");
  EXPECT_EQ(Dev.BytesParaLer(), 3);
  EXPECT_EQ(Dev.LeString(2000), "ois");
  Peer.Escrever("\x12");
  EXPECT_EQ(Dev.LeByte(2000), 0x12);
}

TEST_F(DeviceTCP, ReadsEndAtTheirTimeOut) {
  Dev.SetTimeOutMilissegundos(300);
  Dev.Ativar();
  TConexaoPeer Peer(Ouvinte);
  Peer.Escrever("ab");
  auto Inicio = Relogio::now();
  EXPECT_EQ(Dev.LeString(0, 5), "ab");  // 0: the facade's 300 ms
  // Only two of five bytes ever come, so the read runs out its whole time-out; 290 ms leaves room
  // for timer granularity.
  EXPECT_GE(Relogio::now() - Inicio, 290ms);
  // With nothing sent, a terminator read gives "" and a byte read gives 0 once their time-outs
  // pass.
  EXPECT_EQ(Dev.LeString(100, 0, "\n"), "");
  EXPECT_EQ(Dev.LeByte(50), 0);
}

TEST_F(DeviceTCP, PeerClosingMidReadGivesAShortAnswerAtOnce) {
  Dev.Ativar();
  TConexaoPeer Peer(Ouvinte);
  Peer.Escrever("OK");
  Peer.Fechar();
  auto Inicio = Relogio::now();
  // The peer closed, so both reads return with what came instead of waiting their 10 s.
  EXPECT_EQ(Dev.LeString(10000, 10), "OK");
  EXPECT_EQ(Dev.LeString(10000, 0, "\r"), "");
  EXPECT_LT(Relogio::now() - Inicio, 5s);
}

TEST_F(DeviceTCP, LimparDiscardsPendingInput) {
  Dev.Ativar();
  TConexaoPeer Peer(Ouvinte);
  Peer.Escrever("resposta velha");
  // Gives the old answer time to reach the device's socket, so Limpar has queued system input to
  // discard and not only an empty buffer.
  std::this_thread::sleep_for(50ms);
  Dev.Limpar();
  EXPECT_EQ(Dev.BytesParaLer(), 0);
  Peer.Escrever("nova");
  EXPECT_EQ(Dev.LeString(2000, 4), "nova");
}

TEST_F(DeviceTCP, ChunkedSendLogsChunksAndPauses) {
  const std::string Log = ::testing::TempDir() + "tcp_log_" + std::to_string(::getpid());
  Dev.ArqLOG = Log;
  // Four-byte blocks with a 5 ms pause split ten bytes into 4, 4 and 2, each followed by a
  // Sleep(5) line, the last one too.
  Dev.SendBytesCount = 4;
  Dev.SendBytesInterval = 5;
  Dev.Ativar();
  TConexaoPeer Peer(Ouvinte);
  Dev.EnviaString("0123456789");
  EXPECT_EQ(Peer.Ler(10), "0123456789");

  std::ifstream f(Log, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  std::vector<std::string> Linhas;
  std::string Linha;
  while (std::getline(s, Linha)) {
    if (Linha.find("  TDeviceTCP.EnviaString") != std::string::npos || Linha.find("  BytesToSend:") != std::string::npos ||
        Linha.find("  Sleep(") != std::string::npos)
      Linhas.push_back(Linha.substr(22));
  }
  std::vector<std::string> Esperado = {"  TDeviceTCP.EnviaString\r", "  BytesToSend:4\r", "  Sleep(5)\r",
                                       "  BytesToSend:4\r",          "  Sleep(5)\r",       "  BytesToSend:2\r",
                                       "  Sleep(5)\r"};
  EXPECT_EQ(Linhas, Esperado);
  std::remove(Log.c_str());
}

TEST_F(DeviceTCP, ReconnectingClosesThePreviousConnection) {
  Dev.Ativar();
  TConexaoPeer Primeira(Ouvinte);
  Dev.Desativar();
  // Desativar closed the socket, so the peer sees end of stream and Ler returns "" without waiting
  // five seconds.
  EXPECT_EQ(Primeira.Ler(1), "");  // closed by the port
  Dev.Ativar();
  TConexaoPeer Segunda(Ouvinte);
  Dev.EnviaString("x");
  EXPECT_EQ(Segunda.Ler(1), "x");
}

TEST(DeviceTCPConexao, RefusedConnectionRaisesNamingTheAddress) {
  // PortaSemOuvinte yields a loopback port with no listener, so the connect is refused.
  const int Porta = PortaSemOuvinte();
  TDevice Dev;
  Dev.SetPorta("TCP:127.0.0.1:" + std::to_string(Porta));
  try {
    Dev.Ativar();
    FAIL();
  } catch (const std::runtime_error& E) {
    EXPECT_NE(std::string(E.what()).find("127.0.0.1:" + std::to_string(Porta)), std::string::npos) << E.what();
  }
  EXPECT_FALSE(Dev.Ativo());
}

TEST(DeviceTCPConexao, ConnectionThatNeverCompletesEndsAtTheTimeOut) {
  // A listener whose backlog is full leaves further handshakes unanswered.
  int Porta = 0;
  const text::TFileDescriptor Ouvinte = OuvirLoopback(Porta, 0);
  std::vector<text::TFileDescriptor> Clientes;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(Porta));
  // Four non-blocking connects fill the listener's queue without waiting; Clientes keeps them open
  // so the queue stays full for the whole test.
  for (int i = 0; i < 4; ++i) {
    text::TFileDescriptor c(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
    ::connect(c.Get(), reinterpret_cast<sockaddr*>(&a), sizeof a);
    Clientes.push_back(std::move(c));
  }
  std::this_thread::sleep_for(100ms);

  TDevice Dev;
  Dev.SetTimeOutMilissegundos(400);
  Dev.SetPorta("TCP:127.0.0.1:" + std::to_string(Porta));
  auto Inicio = Relogio::now();
  EXPECT_THROW(Dev.Ativar(), std::runtime_error);
  auto Tempo = Relogio::now() - Inicio;
  // At least 390 ms shows Ativar waited out its 400 ms time-out instead of failing at once; 10 s
  // bounds a hang.
  EXPECT_GE(Tempo, 390ms);
  EXPECT_LT(Tempo, 10s);
  EXPECT_FALSE(Dev.Ativo());
}

TEST(DeviceTCPConexao, BadAddressesRaise) {
  // One name per check: empty address, port not a number, port 0, port above 65535 and a host
  // under the reserved .invalid domain, which cannot resolve.
  for (const char* Porta : {"TCP:", "TCP:127.0.0.1:abc", "TCP:127.0.0.1:0", "TCP:127.0.0.1:99999",
                            "TCP:nome-que-nao-existe.invalid"}) {
    TDevice Dev;
    Dev.SetTimeOutMilissegundos(500);
    Dev.SetPorta(Porta);
    EXPECT_THROW(Dev.Ativar(), std::runtime_error) << Porta;
    EXPECT_FALSE(Dev.Ativo());
  }
}

TEST(DeviceTCPConexao, SendingWithoutAConnectionRaises) {
  TDevice Dev;
  Dev.SetPorta("TCP:127.0.0.1:1");
  // The port was never activated, so both send and read throw.
  EXPECT_THROW(Dev.EnviaString("x"), std::runtime_error);
  EXPECT_THROW(Dev.LeString(10, 1), std::runtime_error);
}

}  // namespace

}  // namespace pos::device
