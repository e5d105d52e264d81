// Two controllers on one ERP: the database's named lock lets one print and
// keeps the other waiting, which takes over when the first lets go. Both run
// here against the same private database and the same CUPS queues, each
// with its own connection, engine and window.
#include <unistd.h>

#include <chrono>
#include <map>

#include "tests/integration/dispatch_fixture.h"

namespace pos::dispatch {

namespace {

using namespace std::chrono_literals;

class Standby : public CozinhaTeste {
 protected:
  void SetUp() override {
    CozinhaTeste::SetUp();
    InstalarFilas(3);
    for (int b = 1; b <= 3; ++b) {
      janela2.impressora[b] = janela.impressora[b];
      janela2.modelo[b] = janela.modelo[b];
    }
    conexao2.Configure(banco->Params());
    PosPrinter2 = std::make_unique<posprinter::TPosPrinter>();
    despacho2 = std::make_unique<TDespachoCozinha>(janela2, conexao2, *PosPrinter2);
  }

  // Items on counters 1 to 3, named so that a job tells which it holds.
  std::map<int64_t, std::string> Itens(int porBalcao) {
    std::map<int64_t, std::string> itens;
    const int produtos[] = {100, 102, 103};
    for (int b = 0; b < 3; ++b) {
      for (int i = 0; i < porBalcao; ++i) {
        const std::string nome = "PRATO " + std::to_string(b + 1) + "-" + std::to_string(i) + ".";
        itens[NovoItem({{"produto", produtos[b]}, {"nomeproduto", nome}, {"produto2", 1}})] = nome;
      }
    }
    return itens;
  }
  // How many times each item was printed, over every printer.
  std::map<std::string, int> VezesImpressos(const std::map<int64_t, std::string>& itens) {
    std::map<std::string, int> vezes;
    for (int b = 1; b <= 3; ++b) {
      for (const std::string& job : Impressora(b).Trabalhos(1500ms)) {
        for (const auto& [codigo, nome] : itens) {
          if (job.find(nome) != std::string::npos) ++vezes[nome];
        }
      }
    }
    return vezes;
  }
  static int Impressos(const TJanelaTeste& j) {
    int n = 0;
    for (const auto& r : j.relatorios) {
      for (const auto& b : r.Balcoes) n += b.TicketsImpressos;
    }
    return n;
  }

  db::TDbConnection conexao2;
  TJanelaTeste janela2;
  std::unique_ptr<posprinter::TPosPrinter> PosPrinter2;
  std::unique_ptr<TDespachoCozinha> despacho2;
};

std::string EstaMaquina() {
  char nome[256] = {};
  ::gethostname(nome, sizeof nome - 1);
  return nome;
}

TEST_F(Standby, OneControllerPrintsEveryItemOnceAndTheOtherSaysWhoIsActive) {
  const auto itens = Itens(4);
  for (int ciclo = 0; ciclo < 3; ++ciclo) {
    despacho->Timer1Timer();
    despacho2->Timer1Timer();
  }
  for (const auto& [codigo, nome] : itens) EXPECT_TRUE(Impresso(codigo)) << nome;
  for (const auto& [nome, vezes] : VezesImpressos(itens)) EXPECT_EQ(vezes, 1) << nome;
  EXPECT_EQ(Impressos(janela), 12);
  EXPECT_EQ(Impressos(janela2), 0);
  EXPECT_EQ(janela.relatorios.back().Espera, "");
  EXPECT_EQ(janela2.relatorios.back().Espera, "Em espera: o controle ativo está em " + EstaMaquina());
  EXPECT_FALSE(janela2.relatorios.back().HaFalha());  // waiting is no fault
  EXPECT_TRUE(janela2.timerAtivo);
}

// The active controller's lock session is killed from the server as its
// walk begins: it prints nothing more, and the other controller takes over
// at its next tick and prints everything, once.
TEST_F(Standby, ActiveThatLosesItsLockStopsAtOnceAndTheOtherTakesOver) {
  despacho->Timer1Timer();
  despacho2->Timer1Timer();
  ASSERT_NE(janela2.relatorios.back().Espera, "");
  const auto itens = Itens(2);
  const std::string trava = despacho->NomeTrava();
  janela.aoProcessarEventos = [&] {
    if (janela.eventosProcessados == 1) {
      banco->Exec("kill connection " + banco->Valor("select is_used_lock('" + trava + "')"));
    }
  };
  despacho->Timer1Timer();
  EXPECT_NE(janela.ErroCiclo().find("único controle ativo"), std::string::npos) << janela.ErroCiclo();
  for (const auto& b : janela.relatorios.back().Balcoes) EXPECT_EQ(b.TicketsImpressos, 0);
  janela.aoProcessarEventos = nullptr;

  despacho2->Timer1Timer();
  EXPECT_EQ(janela2.relatorios.back().Espera, "");
  EXPECT_EQ(Impressos(janela2), 6);
  despacho->Timer1Timer();  // the first is the one waiting now
  EXPECT_NE(janela.relatorios.back().Espera, "");

  for (const auto& [codigo, nome] : itens) EXPECT_TRUE(Impresso(codigo)) << nome;
  for (const auto& [nome, vezes] : VezesImpressos(itens)) EXPECT_EQ(vezes, 1) << nome;
}

TEST_F(Standby, EachCompanyHasItsOwnActiveControllerAndTheRuleCanBeSwitchedOff) {
  janela2.empresa = "2";
  despacho->Timer1Timer();
  despacho2->Timer1Timer();
  EXPECT_EQ(janela.relatorios.back().Espera, "");
  EXPECT_EQ(janela2.relatorios.back().Espera, "");

  janela2.empresa = "1";
  despacho2->ControleExclusivo = false;
  despacho2->Timer1Timer();
  EXPECT_EQ(janela2.relatorios.back().Espera, "");
  EXPECT_EQ(janela2.ErroCiclo(), "");
}

}  // namespace

}  // namespace pos::dispatch
