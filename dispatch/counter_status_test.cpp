// Faults are told once: what makes two cycles' faults the same one, and
// what a counter's line says about its queue.
#include <gtest/gtest.h>

#include "dispatch/counter_status.h"

namespace pos::dispatch {

namespace {

// The fixed end of every cycle in these tests. Fila derives MaisAntigo from it, so job ages are
// exact: idade 300 gives MaisAntigo 999700, which is held under the default AlertaRetido of 120.
constexpr std::time_t kFim = 1000000;

// Only counter 2 (index 1) gets a queue, a model and the given problem. The other counters have no
// problem, no queue error and no EstadoFila, so Falhando is false for them and the counter-2 fault
// is the only fault in the report.
TRelatorioCiclo Relatorio(const std::string& problema, bool servidor, int aguardando) {
  TRelatorioCiclo r;
  r.Fim = kFim;
  // Counters need their real numbers: Comparar treats Balcao 0 as the cycle's own error, which is
  // resolved as soon as its key disappears.
  for (int n = 1; n <= db::kNumeroBalcoes; ++n) r.Balcoes[static_cast<size_t>(n - 1)].Balcao = n;
  TEstadoBalcao& b = r.Balcoes[1];
  b.Fila = "bar";
  b.Modelo = "EPSON";
  b.Verificado = true;
  b.Problema = problema;
  b.ServidorInacessivel = servidor;
  b.ItensAguardando = aguardando;
  return r;
}

// Counter 2's queue as CUPS reports it; `idade` is how long the oldest of
// the `trabalhos` jobs has waited (the alert comes at 120 s).
device::TEstadoFila Fila(bool parada, bool aceita, int trabalhos = 0, int idade = 0) {
  device::TEstadoFila f;
  f.Parada = parada;
  f.AceitaTrabalhos = aceita;
  f.TrabalhosRetidos = trabalhos;
  // With no jobs, MaisAntigo stays 0, and Retido never reports a queue whose MaisAntigo is 0.
  f.MaisAntigo = trabalhos > 0 ? kFim - idade : 0;
  return f;
}

// Leaves the server flag false and no items waiting, so the fault key comes from the queue state
// unless a problem is given.
TRelatorioCiclo ComFila(const device::TEstadoFila& fila, const std::string& problema = "") {
  TRelatorioCiclo r = Relatorio(problema, false, 0);
  r.Balcoes[1].EstadoFila = fila;
  return r;
}

// The three queue states with no jobs: running and accepting, stopped, and rejecting.
const device::TEstadoFila kRodando = Fila(false, true);
const device::TEstadoFila kParada = Fila(true, true);
const device::TEstadoFila kRecusa = Fila(false, false);

TEST(MemoriaFalhas, AFaultIsNewOnceAndResolvedOnlyWhenItsCounterPrintsAgain) {
  struct Caso {
    const char* oQue;
    TRelatorioCiclo antes, depois;
    size_t novas, resolvidas;
  } casos[] = {
      {"more items waiting", Relatorio("Impressora não encontrada [bar]", false, 2),
       Relatorio("Impressora não encontrada [bar]", false, 5), 0, 0},
      {"the server's reason changes", Relatorio("Servidor de impressão inacessível (x): sem resposta", true, 1),
       Relatorio("Servidor de impressão inacessível (x): não aceita conexões", true, 1), 0, 0},
      {"another fault of the same counter", Relatorio("Impressora não encontrada [bar]", false, 1),
       Relatorio("Modelo de impressora desconhecido: \"X\"", false, 1), 1, 0},
      {"cleared", Relatorio("Impressora não encontrada [bar]", false, 1), Relatorio("", false, 0), 0, 1},

      // The queue stopped by the print server, and the jobs piling up in it.
      {"stopped -> stopped with a young job", ComFila(kParada), ComFila(Fila(true, true, 1, 10)), 0, 0},
      {"stopped -> stopped with held jobs", ComFila(kParada), ComFila(Fila(true, true, 10, 300)), 0, 0},
      {"stopped, a young job -> the job is held", ComFila(Fila(true, true, 1, 10)),
       ComFila(Fila(true, true, 10, 130)), 0, 0},
      {"held jobs -> the queue stops as well", ComFila(Fila(false, true, 3, 300)),
       ComFila(Fila(true, true, 3, 400)), 1, 0},
      {"stopped and held -> started, the jobs still held", ComFila(Fila(true, true, 10, 300)),
       ComFila(Fila(false, true, 10, 310)), 1, 0},
      {"stopped and held -> started and emptied", ComFila(Fila(true, true, 10, 300)), ComFila(kRodando), 0, 1},
      {"stopped -> started", ComFila(kParada), ComFila(kRodando), 0, 1},
      {"stopped -> started, a young job on its way", ComFila(kParada), ComFila(Fila(false, true, 1, 5)), 0, 1},
      {"stopped -> stopped and a print problem", ComFila(kParada),
       ComFila(kParada, "Modelo de impressora desconhecido: \"X\""), 1, 0},

      // The queue that refuses jobs.
      {"rejecting -> rejecting with held jobs", ComFila(kRecusa), ComFila(Fila(false, false, 4, 600)), 0, 0},
      {"stopped -> stopped and rejecting", ComFila(kParada), ComFila(Fila(true, false)), 1, 0},
      {"stopped and rejecting -> only rejecting", ComFila(Fila(true, false, 2, 300)),
       ComFila(Fila(false, false, 2, 300)), 1, 0},
      {"rejecting -> accepting", ComFila(kRecusa), ComFila(kRodando), 0, 1},
  };
  // A fresh memory per case makes antes's only fault, counter 2's, new. For example, held jobs
  // turning into a stopped queue changes the key from fila:retidos to fila:parada: one new fault,
  // and no recovery because counter 2 is still failing.
  for (Caso& c : casos) {
    TMemoriaFalhas memoria;
    memoria.Comparar(c.antes);
    EXPECT_EQ(c.antes.Novas.size(), 1u) << c.oQue;
    memoria.Comparar(c.depois);
    EXPECT_EQ(c.depois.Novas.size(), c.novas) << c.oQue;
    EXPECT_EQ(c.depois.Resolvidas.size(), c.resolvidas) << c.oQue;
    // Nothing is resolved while the counter's queue does not run.
    const TEstadoBalcao& b = c.depois.Balcoes[1];
    // A stopped or rejecting queue always makes Falhando true, so counter 2 still has a fault, and
    // Comparar keeps its old faults out of Resolvidas.
    if (b.EstadoFila && (b.EstadoFila->Parada || !b.EstadoFila->AceitaTrabalhos)) {
      EXPECT_TRUE(c.depois.Resolvidas.empty()) << c.oQue;
      EXPECT_TRUE(c.depois.HaFalha()) << c.oQue;
    }
  }
}

// A fault that outlives its first notice is not told again, however the
// other faults around it come and go.
TEST(MemoriaFalhas, TheCyclesErrorAndEachCounterAreToldApart) {
  TMemoriaFalhas memoria;
  // Three faults: the cycle's error, counter 2's stopped queue, and counter 4's problem (index 3).
  TRelatorioCiclo r1 = ComFila(kParada);
  r1.Erro = "Erro na conexão: sem resposta";
  r1.Balcoes[3].Fila = "cozinha";
  r1.Balcoes[3].Problema = "Impressora não encontrada [cozinha]";
  memoria.Comparar(r1);
  EXPECT_EQ(r1.Novas.size(), 3u);

  // Five jobs aged 500 in a queue that is still stopped keep the key balcao2:fila:parada, so
  // nothing is new.
  TRelatorioCiclo r2 = ComFila(Fila(true, true, 5, 500));  // the error and counter 4 cleared
  memoria.Comparar(r2);
  EXPECT_TRUE(r2.Novas.empty());
  // Resolvidas follows the order of the previous faults: the cycle's error, whose Texto is Erro
  // itself, and then counter 4.
  ASSERT_EQ(r2.Resolvidas.size(), 2u);
  EXPECT_EQ(r2.Resolvidas[0].Texto, "Erro na conexão: sem resposta");
  EXPECT_EQ(r2.Resolvidas[1].Balcao, 4);
}

TEST(EstadoBalcao, AQueueThatDoesNotPrintIsNeverOk) {
  const std::string parada =
      "fila parada no servidor de impressão: os tickets não saem até a fila ser reativada "
      "(cupsenable bar, ou na página de administração do CUPS)";
  const std::string recusa =
      "a fila recusa trabalhos: nenhum ticket entra até ela voltar a aceitar "
      "(cupsaccept bar, ou na página de administração do CUPS)";
  // The expected time is built with HoraCurta itself, so the expected lines hold in any local time
  // zone.
  const std::string desde = " desde " + HoraCurta(kFim - 300, kFim);
  const struct {
    const char* oQue;
    TRelatorioCiclo r;
    bool falhando;
    std::string linha;
  } casos[] = {
      {"running", ComFila(kRodando), false, "ok"},
      {"a young job on its way", ComFila(Fila(false, true, 1, 10)), false,
       "ok; 1 trabalho na fila desde " + HoraCurta(kFim - 10, kFim)},
      {"held jobs", ComFila(Fila(false, true, 10, 300)), true,
       "ok; 10 trabalhos retidos na fila" + desde + " (impressora desligada ou sem papel?)"},
      {"stopped", ComFila(kParada), true, parada},
      {"stopped with held jobs", ComFila(Fila(true, true, 10, 300)), true,
       parada + "; 10 trabalhos retidos na fila" + desde + " (impressora desligada ou sem papel?)"},
      {"rejecting", ComFila(kRecusa), true, recusa},
      {"stopped and rejecting", ComFila(Fila(true, false)), true, parada + "; " + recusa},
      {"a problem first, then the stop", ComFila(kParada, "Impressora não encontrada [bar]"), true,
       "Impressora não encontrada [bar]; " + parada},
  };
  for (const auto& c : casos) {
    const TEstadoBalcao& b = c.r.Balcoes[1];
    // Each line starts with the counter's name, queue and model, because Relatorio sets all three
    // for counter 2.
    EXPECT_EQ(b.Linha(kFim, c.r.AlertaRetido), "Balcão 2 — bar (EPSON): " + c.linha) << c.oQue;
    EXPECT_EQ(b.Falhando(kFim, c.r.AlertaRetido), c.falhando) << c.oQue;
    // HaFalha must agree with Falhando because Erro is empty and counter 2 is the only counter
    // that can fail.
    EXPECT_EQ(c.r.HaFalha(), c.falhando) << c.oQue;
  }
}

}  // namespace

}  // namespace pos::dispatch
