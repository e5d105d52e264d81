// Raw printer-queue port against a private CUPS scheduler (CUPS_SERVER, started
// by scripts/servers/cups) whose queues deliver to a loopback listener.
#include "device/device_raw.h"

#include <cups/cups.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "device/device.h"
#include "tests/support/expect_bytes.h"
#include "tests/support/loopback_printer.h"
#include "tests/support/raw_queue.h"
#include "text/file_descriptor.h"

namespace pos::device {

namespace {

using namespace std::chrono_literals;

// The socket backend delivers after the job was queued.
constexpr auto kEntrega = 30s;

// Builds a name unique per process and per call: the process id keeps concurrent test runs apart
// and the shared atomic counter keeps calls within one run apart, e.g. "pos_inexistente_4242_0"
// and then "pos_inexistente_4242_1".
std::string NomeUnico(const std::string& Base) {
  static std::atomic<int> n{0};
  return Base + "_" + std::to_string(::getpid()) + "_" + std::to_string(n++);
}

// The command's output is discarded. The result is std::system's raw status, so callers compare it
// with 0 to mean the command ran and exited successfully.
int Executar(const std::string& Comando) { return std::system((Comando + " >/dev/null 2>&1").c_str()); }

struct TTrabalho {
  std::string Titulo;
  std::string Formato;
  ipp_jstate_t Estado;
};

// Asks the scheduler for every job of the queue, finished ones included (CUPS_WHICHJOBS_ALL, and 0
// so it is not limited to the caller's own jobs). It copies only what the tests check and frees
// the libcups array before returning; when the call yields no jobs the loop does nothing.
std::vector<TTrabalho> TrabalhosDaFila(const std::string& Fila) {
  std::vector<TTrabalho> r;
  cups_job_t* Jobs = nullptr;
  int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &Jobs, Fila.c_str(), 0, CUPS_WHICHJOBS_ALL);
  // The null checks are needed because a job may carry no title or format, and building a
  // std::string from a null pointer is undefined.
  for (int i = 0; i < n; ++i) r.push_back({Jobs[i].title ? Jobs[i].title : "", Jobs[i].format ? Jobs[i].format : "", Jobs[i].state});
  cupsFreeJobs(n, Jobs);
  return r;
}

// Every test in this suite needs the private scheduler. A fatal assertion in SetUp makes
// googletest skip the test body, so no body runs against whatever scheduler libcups would
// otherwise pick.
class DeviceRaw : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* Servidor = std::getenv("CUPS_SERVER");
    ASSERT_TRUE(Servidor && *Servidor)
        << "CUPS_SERVER is not set: run the tests through scripts/test, which starts a private CUPS "
           "(scripts/servers/cups start DIR)";
    cupsSetServer(nullptr);  // re-read the environment
  }
};

TEST_F(DeviceRaw, EachSendIsOneJobWithTheBytesUnchanged) {
  TImpressoraLoopback Impressora;
  TFilaRaw Fila("pos_raw", Impressora.Porta());
  TDevice Dev;
  Dev.SetPorta("RAW:" + Fila.Nome());
  ASSERT_EQ(Dev.DeviceType(), dtRawPrinter);
  Dev.Ativar();
  ASSERT_TRUE(Dev.Ativo());

  // The first payload mixes control bytes with NUL and 0xFF, which must arrive untouched. The
  // second is 70000 bytes, more than 64 KiB, and byte i is i*7 truncated to a char (byte 37 is 259
  // mod 256 = 3), so a dropped, repeated or reordered stretch shows up in the comparison.
  const std::string Primeiro = Bytes({0x1B, 0x40, 'P', 'e', 'd', 'i', 'd', 'o', 0x00, 0xFF, 0x0A, 0x1D, 0x56, 0x01});
  std::string Segundo(70000, '\0');
  for (size_t i = 0; i < Segundo.size(); ++i) Segundo[i] = static_cast<char>(i * 7);
  Dev.EnviaString(Primeiro);
  Dev.EnviaString(Segundo);

  // Waits up to kEntrega for two separate deliveries: each EnviaString must become its own job,
  // not one joined stream.
  auto Trabalhos = Impressora.EsperarTrabalhos(2, kEntrega);
  ASSERT_EQ(Trabalhos.size(), 2u);
  // CUPS may run the two jobs in either order only if it wanted to; it keeps queue order.
  EXPECT_BYTES(Trabalhos[0], Primeiro);
  EXPECT_BYTES(Trabalhos[1], Segundo);

  // On the scheduler side both jobs carry the default title and the raw format, so CUPS runs no
  // filter that could alter the bytes.
  auto Jobs = TrabalhosDaFila(Fila.Nome());
  ASSERT_EQ(Jobs.size(), 2u);
  for (const auto& j : Jobs) {
    EXPECT_EQ(j.Titulo, "TDevice");
    EXPECT_EQ(j.Formato, CUPS_FORMAT_RAW);
  }
}

TEST_F(DeviceRaw, JobTitleIsNomeDocumento) {
  TImpressoraLoopback Impressora;
  TFilaRaw Fila("pos_titulo", Impressora.Porta());
  TDevice Dev;
  // The expected title checked below shows that leading and trailing blanks are trimmed and inner
  // blanks are kept.
  Dev.SetNomeDocumento("  Pedido 42 Mesa 7  ");
  Dev.SetPorta("RAW:" + Fila.Nome());
  Dev.Ativar();
  Dev.EnviaString("X");
  ASSERT_EQ(Impressora.EsperarTrabalhos(1, kEntrega).size(), 1u);
  auto Jobs = TrabalhosDaFila(Fila.Nome());
  ASSERT_EQ(Jobs.size(), 1u);
  EXPECT_EQ(Jobs[0].Titulo, "Pedido 42 Mesa 7");
}

TEST_F(DeviceRaw, EmptySendStillMakesAJob) {
  TImpressoraLoopback Impressora;
  TFilaRaw Fila("pos_vazio", Impressora.Porta());
  TDevice Dev;
  Dev.SetPorta("RAW:" + Fila.Nome());
  Dev.Ativar();
  // An empty send still creates a queued job, which the count below includes, though it carries no
  // data.
  Dev.EnviaString("");
  Dev.EnviaString("depois");
  auto Jobs = TrabalhosDaFila(Fila.Nome());
  ASSERT_EQ(Jobs.size(), 2u);
  EXPECT_EQ(Jobs[0].Titulo, "TDevice");
  // The data that did reach the printer is exactly the second send's.
  auto Trabalhos = Impressora.EsperarTrabalhos(1, kEntrega);
  // Joining every delivery makes the check hold whether or not the empty job reaches the printer
  // as a delivery of its own.
  std::string Tudo;
  for (const auto& t : Trabalhos) Tudo += t;
  EXPECT_BYTES(Tudo, std::string("depois"));
}

TEST_F(DeviceRaw, QueueNameIsMatchedWithoutRegardToCase) {
  TImpressoraLoopback Impressora;
  TFilaRaw Fila("Pos_Caixa", Impressora.Porta());
  std::string Outra;
  // Swaps the case of every ASCII letter, 32 being the distance between 'a' and 'A', so
  // "Pos_Caixa" becomes "pOS_cAIXA". Digits and underscores stay as they are.
  for (char c : Fila.Nome()) Outra += static_cast<char>((c >= 'a' && c <= 'z') ? c - 32 : (c >= 'A' && c <= 'Z') ? c + 32 : c);

  TDevice Dev;
  // Both the "raw:" prefix and the queue name differ in case from the queue as created.
  Dev.SetPorta("raw:" + Outra);
  EXPECT_EQ(Dev.Porta(), "raw:" + Outra);  // kept as typed
  Dev.Ativar();
  Dev.EnviaString("abc");
  auto Trabalhos = Impressora.EsperarTrabalhos(1, kEntrega);
  ASSERT_EQ(Trabalhos.size(), 1u);
  EXPECT_EQ(Trabalhos[0], "abc");

  // The plain queue name, without "RAW:", designates the queue as well.
  TDevice Simples;
  // A bare name, with no prefix, is classified as a raw printer. GetLabelPrinterIndex finds the
  // queue despite the case difference and gives -1 for a name that matches no queue.
  EXPECT_EQ(Simples.DeduzirTipoPorta(Outra), dtRawPrinter);
  EXPECT_GE(Simples.DeviceRaw()->GetLabelPrinterIndex(Outra), 0);
  EXPECT_EQ(Simples.DeviceRaw()->GetLabelPrinterIndex(Outra + "_nao"), -1);
}

TEST_F(DeviceRaw, MissingQueueFailsAtActivation) {
  const std::string Nome = NomeUnico("pos_inexistente");
  // The log path is unique per process and call, so parallel runs never share a file; it is
  // removed at the end.
  std::string Log = ::testing::TempDir() + NomeUnico("raw_log") + ".log";
  TDevice Dev;
  // ArqLOG is set before activating, so the text of the failed activation's exception is written
  // to this file, as checked below.
  Dev.ArqLOG = Log;
  Dev.SetPorta("RAW:" + Nome);
  try {
    Dev.Ativar();
    FAIL() << "Ativar accepted a queue that does not exist";
  } catch (const std::runtime_error& E) {
    EXPECT_EQ(std::string(E.what()), "Impressora não encontrada [" + Nome + "]");
  }
  // After the failed activation the device stays inactive.
  EXPECT_FALSE(Dev.Ativo());
  std::ifstream f(Log);
  std::string Conteudo((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_NE(Conteudo.find("Exception: Impressora não encontrada [" + Nome + "]"), std::string::npos);
  std::remove(Log.c_str());
}

TEST_F(DeviceRaw, QueueRemovedAfterActivationFailsTheSend) {
  TImpressoraLoopback Impressora;
  TFilaRaw Fila("pos_sumiu", Impressora.Porta());
  const std::string Nome = Fila.Nome();
  TDevice Dev;
  Dev.SetPorta("RAW:" + Nome);
  // Activation succeeds while the queue exists. Removing the queue afterwards shows that the send
  // looks it up again and reports the same text as a queue missing at activation.
  Dev.Ativar();
  Fila.Remover();
  try {
    Dev.EnviaString("nunca");
    FAIL() << "a send to a removed queue was reported as done";
  } catch (const std::runtime_error& E) {
    EXPECT_EQ(std::string(E.what()), "Impressora não encontrada [" + Nome + "]");
  }
}

TEST_F(DeviceRaw, QueueThatRejectsJobsFailsTheSend) {
  TImpressoraLoopback Impressora;
  TFilaRaw Fila("pos_rejeita", Impressora.Porta());
  // cupsreject leaves the queue in place but makes it refuse new jobs. Activation therefore
  // succeeds and only the job submission fails.
  ASSERT_EQ(Executar("cupsreject " + Fila.Nome()), 0);
  TDevice Dev;
  Dev.SetPorta("RAW:" + Fila.Nome());
  Dev.Ativar();
  try {
    Dev.EnviaString("nunca");
    FAIL() << "a job the queue refused was reported as done";
  } catch (const std::runtime_error& E) {
    // Only the queue name has to appear in the message; the rest of the text is whatever the
    // refusal produced.
    EXPECT_NE(std::string(E.what()).find(Fila.Nome()), std::string::npos) << E.what();
  }
}

TEST_F(DeviceRaw, UnreachablePrinterDoesNotHoldTheSend) {
  // A port where nothing listens: the job waits in CUPS, not in the caller.
  TFilaRaw Fila("pos_desligada", PortaSemOuvinte());
  TDevice Dev;
  Dev.SetPorta("RAW:" + Fila.Nome());
  Dev.Ativar();
  auto Inicio = std::chrono::steady_clock::now();
  Dev.EnviaString("fila espera");
  // The send must return within 20 s. The job still counted in the queue shows that the data waits
  // in the scheduler.
  EXPECT_LT(std::chrono::steady_clock::now() - Inicio, 20s);
  EXPECT_EQ(TrabalhosDaFila(Fila.Nome()).size(), 1u);
}

TEST_F(DeviceRaw, ReadingReturnsNothingAtOnce) {
  TImpressoraLoopback Impressora;
  TFilaRaw Fila("pos_leitura", Impressora.Porta());
  TDevice Dev;
  Dev.SetPorta("RAW:" + Fila.Nome());
  Dev.Ativar();
  auto Inicio = std::chrono::steady_clock::now();
  // The reads get 5000 ms time-outs, yet the whole block must finish within 4 s. So a raw queue
  // answers at once: empty text, byte 0, nothing pending, and EmLinha true.
  EXPECT_EQ(Dev.LeString(5000, 10), "");
  EXPECT_EQ(Dev.LeByte(5000), 0);
  EXPECT_EQ(Dev.BytesParaLer(), 0);
  EXPECT_TRUE(Dev.EmLinha(5));
  EXPECT_LT(std::chrono::steady_clock::now() - Inicio, 4s);
}

TEST_F(DeviceRaw, ListsQueuesAsRawPorts) {
  TImpressoraLoopback Impressora;
  TFilaRaw Fila("pos_lista", Impressora.Porta());
  TDevice Dev;
  std::vector<std::string> Portas{"primeira"};
  // Existing entries are kept, and each queue is added as "RAW:" followed by its name.
  Dev.AcharPortasRAW(Portas);
  ASSERT_GE(Portas.size(), 2u);
  EXPECT_EQ(Portas[0], "primeira");  // appended, not cleared
  EXPECT_NE(std::find(Portas.begin(), Portas.end(), "RAW:" + Fila.Nome()), Portas.end());
}

TEST_F(DeviceRaw, StarUsesTheDefaultQueue) {
  TImpressoraLoopback Impressora;
  TFilaRaw Fila("pos_padrao", Impressora.Porta());
  // lpadmin -d makes this queue the scheduler's default destination, which both "*" and "RAW:*"
  // must resolve to.
  ASSERT_EQ(Executar("lpadmin -d " + Fila.Nome()), 0);
  for (const std::string Porta : {"*", "RAW:*"}) {
    TDevice Dev;
    Dev.SetPorta(Porta);
    EXPECT_EQ(Dev.DeviceType(), dtRawPrinter);
    Dev.Ativar();
    // Each device sends its own port text, so the order of deliveries shows which spelling
    // produced which job.
    Dev.EnviaString(Porta);
  }
  auto Trabalhos = Impressora.EsperarTrabalhos(2, kEntrega);
  ASSERT_EQ(Trabalhos.size(), 2u);
  EXPECT_EQ(Trabalhos[0], "*");
  EXPECT_EQ(Trabalhos[1], "RAW:*");
}

TEST_F(DeviceRaw, UnreachableSchedulerIsNamedAsSuchAndListsNoQueue) {
  // Nobody listens there: that is the server's failure, not a missing queue.
  const int Porta = PortaSemOuvinte();
  // Points libcups at a loopback port with no listener for the rest of this test.
  // cupsSetServer(nullptr) at the end returns to CUPS_SERVER for later tests.
  cupsSetServer(("127.0.0.1:" + std::to_string(Porta)).c_str());
  TDevice Dev;
  Dev.SetPorta("*");
  EXPECT_THROW(
      {
        try {
          Dev.Ativar();
        } catch (const std::runtime_error& E) {
          const std::string Esperado =
              "Servidor de impressão inacessível (127.0.0.1:" + std::to_string(Porta) + "): não aceita conexões (";
          // rfind with position 0 is a starts-with test; the system's error text after the opening
          // parenthesis is not checked. The exception is then rethrown so that EXPECT_THROW also
          // sees it.
          EXPECT_EQ(std::string(E.what()).rfind(Esperado, 0), 0u) << E.what();
          throw;
        }
      },
      std::runtime_error);
  std::vector<std::string> Portas;
  Dev.AcharPortasRAW(Portas);
  // Listing queues against an unreachable scheduler yields nothing instead of throwing.
  EXPECT_TRUE(Portas.empty());
  cupsSetServer(nullptr);
}

// A relay between the client and the private scheduler that counts the
// connections made through it and can cut them all, as a scheduler that
// restarts does.
class TRevezamento {
 public:
  explicit TRevezamento(const std::string& Servidor) {
    const size_t DoisPontos = Servidor.rfind(':');
    FPortaServidor = std::stoi(Servidor.substr(DoisPontos + 1));
    FSocket = OuvirLoopback(FPorta);
    FThread = std::thread([this] { Rodar(); });
  }
  // Once FParar is set the loop ends within one 20 ms poll, and the join must finish before the
  // sockets are destroyed.
  ~TRevezamento() {
    FParar = true;
    FThread.join();
  }
  std::string Servidor() const { return "127.0.0.1:" + std::to_string(FPorta); }
  int Conexoes() const { return FConexoes; }
  // Blocks until the relay thread has dropped every pair and cleared the flag, so the cut is done
  // by the time this returns. The client's next request must then open a new connection, which
  // Conexoes counts.
  void CortarTodas() { FCortar = true; while (FCortar) std::this_thread::sleep_for(5ms); }

 private:
  // Each pass polls the listening socket plus both sockets of every pair. It then either accepts
  // one new client or forwards bytes in both directions.
  void Rodar() {
    char Buf[16384];
    while (!FParar) {
      // FPares is touched only on this thread, so the cut requested by CortarTodas is carried out
      // here, before the poll list is built.
      if (FCortar) {
        FPares.clear();
        FCortar = false;
      }
      // Layout of p: index 0 is the listening socket, and pair i sits at 1+2i (client side) and
      // 2+2i (scheduler side). The forwarding loop below relies on this layout.
      std::vector<pollfd> p{{FSocket.Get(), POLLIN, 0}};
      for (const auto& [a, b] : FPares) {
        p.push_back({a.Get(), POLLIN, 0});
        p.push_back({b.Get(), POLLIN, 0});
      }
      // The 20 ms timeout bounds how late FParar and FCortar are noticed. On a timeout or an error
      // the pass starts over.
      if (::poll(p.data(), p.size(), 20) <= 0) continue;
      if (p[0].revents & POLLIN) {
        text::TFileDescriptor c(::accept4(FSocket.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        text::TFileDescriptor s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(FPortaServidor));
        // A client is kept and counted only when its connection to the scheduler succeeds;
        // otherwise neither descriptor is kept and Conexoes is unchanged.
        if (c.IsOpen() && s.IsOpen() && ::connect(s.Get(), reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
          FPares.emplace_back(std::move(c), std::move(s));
          ++FConexoes;
        }
        // After an accept, p no longer matches FPares, because a pair was appended without poll
        // entries. Forwarding therefore waits for the next pass.
        continue;
      }
      for (size_t i = 0; i < FPares.size(); ++i) {
        const int a = FPares[i].first.Get();
        const int b = FPares[i].second.Get();
        bool Fim = false;
        // Each direction of a pair uses its own revents. A read of 0 (peer closed), a read error,
        // or a write that takes fewer bytes than were read marks the pair as ended.
        for (auto [De, Para, R] : {std::tuple{a, b, p[1 + 2 * i].revents}, std::tuple{b, a, p[2 + 2 * i].revents}}) {
          if (!(R & (POLLIN | POLLHUP | POLLERR))) continue;
          const ssize_t n = ::read(De, Buf, sizeof Buf);
          if (n <= 0 || ::write(Para, Buf, static_cast<size_t>(n)) != n) Fim = true;
        }
        if (Fim) {
          // Erasing shifts the later pairs while p keeps the old layout, so the pass stops here
          // and the remaining pairs wait for the next poll.
          FPares.erase(FPares.begin() + static_cast<std::ptrdiff_t>(i));
          break;
        }
      }
    }
  }

  text::TFileDescriptor FSocket;
  int FPorta = 0;
  int FPortaServidor = 0;
  std::atomic<bool> FParar{false};
  std::atomic<bool> FCortar{false};
  // Incremented on the relay thread and read by the test thread, hence atomic, as are the two
  // flags above.
  std::atomic<int> FConexoes{0};
  std::thread FThread;
  std::vector<std::pair<text::TFileDescriptor, text::TFileDescriptor>> FPares;  // client, scheduler
};

// Routes all libcups traffic of a test through a fresh relay so that scheduler connections can be
// counted. TearDown points libcups back at CUPS_SERVER before the relay is destroyed with the
// fixture.
class QueueSession : public DeviceRaw {
 protected:
  void SetUp() override {
    DeviceRaw::SetUp();
    Revezamento = std::make_unique<TRevezamento>(std::getenv("CUPS_SERVER"));
    cupsSetServer(Revezamento->Servidor().c_str());
  }
  void TearDown() override { cupsSetServer(nullptr); }
  std::unique_ptr<TRevezamento> Revezamento;
};

TEST_F(QueueSession, OneConnectionServesLookUpsJobsAndQueueStates) {
  TImpressoraLoopback Impressora;
  TFilaRaw Fila("pos_sessao", Impressora.Porta());
  {
    // Without a session: the activation's look-up, then each send's
    // look-up and job together.
    TDevice Dev;
    Dev.SetPorta("RAW:" + Fila.Nome());
    Dev.Ativar();
    Dev.EnviaString("a");
    Dev.EnviaString("b");
    EXPECT_EQ(Revezamento->Conexoes(), 3);
  }
  const int Antes = Revezamento->Conexoes();
  {
    TSessaoFilas Sessao;
    TSessaoFilas Interna;  // changes nothing
    for (const char* Dados : {"c", "d", "e"}) {
      TDevice Dev;
      Dev.SetPorta("RAW:" + Fila.Nome());
      Dev.Ativar();
      Dev.EnviaString(Dados);
    }
    EXPECT_NO_THROW(TDeviceRaw::EstadoFila(Fila.Nome()));
  }
  // Inside the session, the three activations, three sends and the queue-state query all shared a
  // single new connection.
  EXPECT_EQ(Revezamento->Conexoes() - Antes, 1);
  const auto Trabalhos = Impressora.EsperarTrabalhos(5, kEntrega);
  ASSERT_EQ(Trabalhos.size(), 5u);
  // Five jobs in all: a and b from the first block, then c, d and e from the session, delivered in
  // send order.
  EXPECT_EQ(Trabalhos[4], "e");
}

TEST_F(QueueSession, ListIsReadOnceAndAFailedJobOrAClosedConnectionIsReplaced) {
  TImpressoraLoopback Impressora;
  TFilaRaw Fila("pos_lista_uma", Impressora.Porta());
  // Both queues deliver to the same loopback printer. Only jobs the scheduler accepted reach it,
  // so exactly two deliveries are expected at the end.
  TFilaRaw Removida("pos_removida", Impressora.Porta());
  const std::string NomeRemovida = Removida.Nome();
  std::optional<TFilaRaw> Nova;
  {
    TSessaoFilas Sessao;
    TDevice Dev;
    Dev.SetPorta("RAW:" + Fila.Nome());
    // This first activation in the session reads the queue list that later look-ups in the same
    // session use.
    Dev.Ativar();
    // Added after the session read the list: not seen until the next one.
    Nova.emplace("pos_nova", Impressora.Porta());
    TDevice Outro;
    Outro.SetPorta("RAW:" + Nova->Nome());
    // The queue exists on the scheduler but not in the list already read, so activation fails.
    EXPECT_THROW(Outro.Ativar(), std::runtime_error);
    // Removed after the session read the list: its job fails by name.
    TDevice Orfao;
    Orfao.SetPorta("RAW:" + NomeRemovida);
    // Activation succeeds from the list; the queue is removed on the scheduler only afterwards.
    Orfao.Ativar();
    Removida.Remover();
    try {
      Orfao.EnviaString("nunca");
      ADD_FAILURE() << "a job to a removed queue was reported as done";
    } catch (const std::runtime_error& E) {
      EXPECT_EQ(std::string(E.what()), "Impressora não encontrada [" + NomeRemovida + "]");
    }
    const int Conexoes = Revezamento->Conexoes();
    Dev.EnviaString("depois da falha");  // on a new connection
    EXPECT_EQ(Revezamento->Conexoes(), Conexoes + 1);
    Revezamento->CortarTodas();  // the scheduler restarted
    Dev.EnviaString("depois do corte");
    // Two new connections since the count was taken: one after the failed job and one after the
    // cut.
    EXPECT_EQ(Revezamento->Conexoes(), Conexoes + 2);
  }
  TDevice Dev;
  Dev.SetPorta("RAW:" + Nova->Nome());
  // Once the session ends, a new look-up sees the queue that was added during it.
  EXPECT_NO_THROW(Dev.Ativar());
  const auto Trabalhos = Impressora.EsperarTrabalhos(2, kEntrega);
  ASSERT_EQ(Trabalhos.size(), 2u);
  EXPECT_EQ(Trabalhos[0], "depois da falha");
  EXPECT_EQ(Trabalhos[1], "depois do corte");
}

}  // namespace

}  // namespace pos::device
