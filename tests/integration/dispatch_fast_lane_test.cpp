// The fast lane: a light probe between cycles tells the window that an item
// arrived, so that its ticket does not wait for the next regular tick.
#include <chrono>

#include "tests/integration/dispatch_fixture.h"

namespace pos::dispatch {

namespace {

using namespace std::chrono_literals;

class FastLane : public CozinhaTeste {
 protected:
  void SetUp() override {
    CozinhaTeste::SetUp();
    InstalarFilas(1);
    despacho->SondaAtiva = true;
    despacho->IntervaloSondaMs = 0;  // the tests probe right after a cycle
  }
};

TEST_F(FastLane, ProbeSeesOnlyItemsThatArrivedSinceTheLastCycleBegan) {
  EXPECT_FALSE(despacho->Sondar());  // no cycle yet: nothing to compare with
  despacho->Timer1Timer();
  EXPECT_FALSE(despacho->Sondar());
  const int64_t item = NovoItem();
  EXPECT_TRUE(despacho->Sondar());
  despacho->Timer1Timer();
  EXPECT_TRUE(Impresso(item));
  EXPECT_FALSE(despacho->Sondar());
}

TEST_F(FastLane, SwitchedOffTheProbeNeverWakesACycleAndTheCycleSendsWhatItDid) {
  despacho->SondaAtiva = false;
  despacho->Timer1Timer();  // takes control
  auto Ciclo = [&] {
    const uint64_t antes = despacho->ComandosEnviados();
    despacho->Timer1Timer();
    return despacho->ComandosEnviados() - antes;
  };
  const uint64_t semSonda = Ciclo();
  NovoItem();
  EXPECT_FALSE(despacho->Sondar());
  banco->Exec("delete from items_atendimento");  // the same tables and items as before
  despacho->SondaAtiva = true;
  // The only extra statement is the cycle noting the highest item key.
  EXPECT_EQ(Ciclo(), semSonda + 1);
}

TEST_F(FastLane, BurstOfItemsInOneTransactionPrintsEachOnce) {
  despacho->Timer1Timer();
  std::vector<int64_t> itens;
  banco->Exec("start transaction");
  for (int i = 0; i < 50; ++i) itens.push_back(NovoItem());
  banco->Exec("commit");
  ASSERT_TRUE(despacho->Sondar());
  despacho->Timer1Timer();
  for (int64_t item : itens) EXPECT_TRUE(Impresso(item)) << item;
  EXPECT_EQ(Impressora(1).EsperarTrabalhos(50).size(), 50u);
  EXPECT_EQ(Impressora(1).Trabalhos(1000ms).size(), 50u);
  EXPECT_FALSE(despacho->Sondar());
}

TEST_F(FastLane, ProbeDuringAnOutageIsToldOnceAndTheNextCycleAfterItPrints) {
  despacho->Timer1Timer();
  db::TDbConnectionParams fora = banco->Params();
  fora.Port = 1;  // nobody listens there
  fora.Socket.clear();
  conexao.Configure(fora);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(despacho->Sondar());
  despacho->Timer1Timer();  // the regular tick meets the same outage
  EXPECT_EQ(janela.ErroCiclo().rfind("Erro na conexão: ", 0), 0u) << janela.ErroCiclo();
  EXPECT_EQ(janela.avisos.size(), 1u);
  EXPECT_TRUE(janela.timerAtivo);

  conexao.Configure(banco->Params());
  const int64_t item = NovoItem();
  despacho->Timer1Timer();
  EXPECT_EQ(janela.ErroCiclo(), "");
  EXPECT_TRUE(Impresso(item));
}

}  // namespace

namespace {

// A probe that falls within one probe interval of the cycle's own reading
// sends nothing: an idle kitchen sees one statement per interval, not more.
TEST_F(FastLane, ProbeRightAfterTheCyclesReadingSendsNothing) {
  despacho->IntervaloSondaMs = 60000;
  despacho->Timer1Timer();
  NovoItem();
  const uint64_t antes = despacho->ComandosEnviados();
  EXPECT_FALSE(despacho->Sondar());
  EXPECT_EQ(despacho->ComandosEnviados(), antes);
}

}  // namespace

}  // namespace pos::dispatch
