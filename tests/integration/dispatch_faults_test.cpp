// The polling cycle against servers that fail under it: a MariaDB server and
// a CUPS daemon of this test alone (tests/support/private_servers.h), frozen,
// killed and restarted by their pids while items wait on several counters.
// Every scenario checks what matters to a kitchen once the fault clears:
// no item marked without a job, nothing printed twice, nothing left pending,
// and a cycle that ends within its time-outs instead of hanging.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "device/device_raw.h"
#include "tests/integration/dispatch_fixture.h"
#include "tests/support/private_servers.h"

namespace pos::dispatch {

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Short waits so that each frozen server costs seconds, not minutes.
constexpr unsigned kTempoLimiteBanco = 2;
constexpr int kTempoLimiteCups = 2;

// The private servers, started once for the whole program before anything
// reads CUPS_SERVER or POS_TEST_MYSQL_* (libcups keeps the first server it
// is pointed at).
class ServidoresPrivados : public ::testing::Environment {
 public:
  void SetUp() override {
    char modelo[] = "/tmp/pos-faults.XXXXXX";
    ASSERT_NE(::mkdtemp(modelo), nullptr);
    pasta = modelo;
    fs::permissions(pasta, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    banco = std::make_unique<TMariaDbPrivado>(pasta);
    cups = std::make_unique<TCupsdPrivado>(pasta);
    banco->ExportarAmbiente();
    cups->ExportarAmbiente();
    device::DefinirTempoLimiteCups(kTempoLimiteCups);
  }
  void TearDown() override {
    cups.reset();
    banco.reset();
    std::error_code e;
    fs::remove_all(pasta, e);
  }
  static inline fs::path pasta;
  static inline std::unique_ptr<TMariaDbPrivado> banco;
  static inline std::unique_ptr<TCupsdPrivado> cups;
};

class Faults : public CozinhaTeste {
 protected:
  void SetUp() override {
    CozinhaTeste::SetUp();
    db::TDbConnectionParams p = banco->Params();
    p.ConnectTimeout = p.ReadTimeout = p.WriteTimeout = kTempoLimiteBanco;
    conexao.Configure(p);
    InstalarFilas(3);
  }

  // Items on counters 1 to 3 (products 100, 102, 103), each a ticket of its own.
  std::map<int64_t, std::string> Itens(int porBalcao) {
    std::map<int64_t, std::string> itens;
    const int produtos[] = {100, 102, 103};
    for (int b = 0; b < 3; ++b) {
      for (int i = 0; i < porBalcao; ++i) {
        const std::string nome = "PRATO " + std::to_string(b + 1) + "-" + std::to_string(i);
        itens[NovoItem({{"produto", produtos[b]}, {"nomeproduto", nome}, {"produto2", 1}})] = nome;
      }
    }
    return itens;
  }

  // What reached the printers and the ERP for these items.
  struct TContagem {
    int semTrabalho = 0;    // marked printed, but no printer received it
    int duplicados = 0;     // printed more than once
    int pendentes = 0;      // not marked
  };
  TContagem Contar(const std::map<int64_t, std::string>& itens) {
    std::map<std::string, int> impressos;
    for (int b = 1; b <= 3; ++b) {
      for (const std::string& job : Impressora(b).Trabalhos(1500ms)) {
        for (const auto& [codigo, nome] : itens) {
          // Names end with their number: "PRATO 1-1" must not count "PRATO 1-10".
          if (job.find(nome + "\r") != std::string::npos || job.find(nome + "\n") != std::string::npos) {
            ++impressos[nome];
          }
        }
      }
    }
    TContagem c;
    for (const auto& [codigo, nome] : itens) {
      const bool marcado = Impresso(codigo);
      if (marcado && impressos[nome] == 0) ++c.semTrabalho;
      if (impressos[nome] > 1) ++c.duplicados;
      if (!marcado) ++c.pendentes;
    }
    return c;
  }

  // A cycle, timed.
  std::chrono::milliseconds Ciclo() {
    const auto inicio = std::chrono::steady_clock::now();
    despacho->Timer1Timer();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - inicio);
  }

  TMariaDbPrivado& Banco() { return *ServidoresPrivados::banco; }
  TCupsdPrivado& Cups() { return *ServidoresPrivados::cups; }
};

TEST_F(Faults, FrozenDatabaseFailsTheCycleWithinItsTimeOutsAndTheRestPrintsOnceThawed) {
  despacho->Timer1Timer();  // the session now exists and is kept
  const auto itens = Itens(3);
  Banco().Congelar();
  const auto duracao = Ciclo();
  const std::string erro = janela.ErroCiclo();
  Banco().Descongelar();
  EXPECT_TRUE(erro.find("Erro na conexão: ") != std::string::npos ||
              erro.find("Lost connection") != std::string::npos)
      << erro;
  // A ping and a connection attempt, each bounded, and nothing else waits.
  EXPECT_LT(duracao, 5 * kTempoLimiteBanco * 1000ms) << erro;
  EXPECT_TRUE(janela.timerAtivo);

  for (int ciclo = 0; ciclo < 3; ++ciclo) despacho->Timer1Timer();
  EXPECT_EQ(janela.ErroCiclo(), "");
  const TContagem c = Contar(itens);
  EXPECT_EQ(c.semTrabalho, 0);
  EXPECT_EQ(c.duplicados, 0);
  EXPECT_EQ(c.pendentes, 0);
}

TEST_F(Faults, DatabaseRestartedBetweenCyclesCostsNothing) {
  despacho->Timer1Timer();
  Banco().Parar();
  Banco().Retomar();
  banco->Admin().DropIfLost();  // the test's own session died too
  const auto itens = Itens(2);
  despacho->Timer1Timer();
  EXPECT_EQ(janela.ErroCiclo(), "");
  EXPECT_TRUE(janela.avisos.empty()) << janela.avisos.front();
  EXPECT_EQ(Contar(itens).pendentes, 0);
}

TEST_F(Faults, StoppedPrintServerIsNamedAsSuchAndItsCountersPrintOnceItIsBack) {
  const auto itens = Itens(2);
  Cups().Parar();
  despacho->Timer1Timer();
  for (int b = 1; b <= 3; ++b) {
    EXPECT_EQ(janela.Balcao(b).Problema.rfind("Servidor de impressão inacessível (", 0), 0u)
        << janela.Balcao(b).Problema;
    EXPECT_EQ(janela.Balcao(b).ItensAguardando, 2);
  }
  EXPECT_EQ(janela.ErroCiclo(), "");  // the table monitor still ran
  EXPECT_TRUE(janela.timerAtivo);
  Cups().Retomar();

  for (int ciclo = 0; ciclo < 3; ++ciclo) despacho->Timer1Timer();
  EXPECT_FALSE(janela.relatorios.back().HaFalha()) << janela.relatorios.back().Falhas().front().Texto;
  const TContagem c = Contar(itens);
  EXPECT_EQ(c.semTrabalho, 0);
  EXPECT_EQ(c.duplicados, 0);
  EXPECT_EQ(c.pendentes, 0);
}

TEST_F(Faults, FrozenPrintServerFailsTheCycleWithinOneTimeOutAndRecoversOnceThawed) {
  const auto itens = Itens(2);
  Cups().Congelar();
  const auto duracao = Ciclo();
  const TEstadoBalcao b1 = janela.Balcao(1);
  const TEstadoBalcao b3 = janela.Balcao(3);
  Cups().Descongelar();
  EXPECT_EQ(b1.Problema.rfind("Servidor de impressão inacessível (", 0), 0u) << b1.Problema;
  EXPECT_EQ(b3.Problema, b1.Problema);  // counter 3 did not wait again
  // One request waits its time-out; the other counters and the queues'
  // states are not asked while the server is known to be out of reach.
  EXPECT_LT(duracao, 4 * kTempoLimiteCups * 1000ms);

  for (int ciclo = 0; ciclo < 3; ++ciclo) despacho->Timer1Timer();
  const TContagem c = Contar(itens);
  EXPECT_EQ(c.semTrabalho, 0);
  EXPECT_LE(c.duplicados, 1);  // at most the ticket in flight when it froze
  EXPECT_EQ(c.pendentes, 0);
}

}  // namespace

}  // namespace pos::dispatch

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new pos::dispatch::ServidoresPrivados);
  return RUN_ALL_TESTS();
}
