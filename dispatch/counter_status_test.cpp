// Faults are told once: what makes two cycles' faults the same one.
#include <gtest/gtest.h>

#include "dispatch/counter_status.h"

namespace pos::dispatch {

namespace {

TRelatorioCiclo Relatorio(const std::string& problema, bool servidor, int aguardando) {
  TRelatorioCiclo r;
  r.Fim = 1000000;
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

TEST(MemoriaFalhas, AFaultIsNewOnceWhateverItsCountsOrTheServersReason) {
  struct Caso {
    const char* oQue;
    TRelatorioCiclo antes, depois;
    size_t novas, resolvidas;
  } casos[] = {
      {"more items waiting", Relatorio("Impressora não encontrada [bar]", false, 2),
       Relatorio("Impressora não encontrada [bar]", false, 5), 0, 0},
      {"the server's reason changes", Relatorio("Servidor de impressão inacessível (x): sem resposta", true, 1),
       Relatorio("Servidor de impressão inacessível (x): não aceita conexões", true, 1), 0, 0},
      {"another fault", Relatorio("Impressora não encontrada [bar]", false, 1),
       Relatorio("Modelo de impressora desconhecido: \"X\"", false, 1), 1, 1},
      {"cleared", Relatorio("Impressora não encontrada [bar]", false, 1), Relatorio("", false, 0), 0, 1},
  };
  for (Caso& c : casos) {
    TMemoriaFalhas memoria;
    memoria.Comparar(c.antes);
    EXPECT_EQ(c.antes.Novas.size(), 1u) << c.oQue;
    memoria.Comparar(c.depois);
    EXPECT_EQ(c.depois.Novas.size(), c.novas) << c.oQue;
    EXPECT_EQ(c.depois.Resolvidas.size(), c.resolvidas) << c.oQue;
  }
}

}  // namespace

}  // namespace pos::dispatch
