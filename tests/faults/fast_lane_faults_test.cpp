// The fast lane of the shipped controller: between ten-second cycles a light
// check for new items runs a cycle at once when one arrived. Compared with
// the lane switched off, and under a database outage.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>

#include "tests/faults/cozinha_privada.h"

namespace pos::app {

namespace {

using namespace std::chrono_literals;
using namespace controle;

// Whether a job holding product n reached the workstation's printers.
bool Impresso(TPosto& posto, int n) {
  for (const std::string& t : posto.Trabalhos()) {
    for (int p : PratosDoTrabalho(t)) {
      if (p == n) return true;
    }
  }
  return false;
}

// The controller's reports on standard error from byte `desde` on: faults
// that appeared, and faults that cleared ("Resolvido: ...").
struct TRelatos {
  int novos = 0;
  int resolvidos = 0;
  std::string linhas;
};
TRelatos Relatos(const std::string& saida, size_t desde) {
  TRelatos r;
  std::istringstream linhas(saida.substr(std::min(desde, saida.size())));
  std::string linha;
  while (std::getline(linhas, linha)) {
    const size_t marca = linha.find(kMarcaRelato);
    if (marca == std::string::npos) continue;
    const bool resolvido = linha.compare(marca + std::strlen(kMarcaRelato), 10, "Resolvido:") == 0;
    ++(resolvido ? r.resolvidos : r.novos);
    r.linhas += linha + "\n";
  }
  return r;
}

struct TCasoSonda {
  const char* nome;
  int sondaMs;
};
std::ostream& operator<<(std::ostream& o, const TCasoSonda& c) { return o << c.nome; }

class Sonda : public CozinhaPrivada, public ::testing::WithParamInterface<TCasoSonda> {};

// An item that arrives right after a cycle: with the lane its ticket comes
// within a probe or two, well before the next tick; without it, with the
// next tick. The bound between them is half the interval, far from both.
TEST_P(Sonda, ItemInsertedRightAfterACyclePrintsBeforeTheNextTickOnlyWithTheFastLane) {
  const TCasoSonda caso = GetParam();
  TSecaoControle ajustes;
  ajustes.IntervaloMs = 10000;
  ajustes.SondaMs = caso.sondaMs;
  TPosto& posto = NovoPosto("sonda", ajustes);
  Pedir({1});
  Iniciar(posto);
  // The first cycle prints item 1; the next item comes as soon as it did.
  ASSERT_TRUE(EsperarAte([&] { return Impresso(posto, 1); },
                         kEsperaInicio + std::chrono::milliseconds(ajustes.IntervaloMs), 20ms))
      << Saidas();
  Pedir({6});
  const auto pedido = Relogio::now();
  ASSERT_TRUE(EsperarAte([&] { return Impresso(posto, 6); },
                         3 * std::chrono::milliseconds(ajustes.IntervaloMs), 20ms))
      << Saidas();
  const double segundos = SegundosDesde(pedido);
  std::printf("FAST LANE %s: item inserted right after a cycle printed %.2f s later "
              "(interval %.0f s)\n",
              caso.nome, segundos, ajustes.IntervaloMs / 1000.0);
  std::fflush(stdout);
  const double meioIntervalo = ajustes.IntervaloMs / 2000.0;
  if (caso.sondaMs > 0) {
    EXPECT_LT(segundos, meioIntervalo) << Saidas();
  } else {
    EXPECT_GT(segundos, meioIntervalo) << Saidas();
  }
}

INSTANTIATE_TEST_SUITE_P(FastLane, Sonda,
                         ::testing::Values(TCasoSonda{"On", 1000}, TCasoSonda{"Off", 0}),
                         [](const ::testing::TestParamInfo<TCasoSonda>& info) {
                           return std::string(info.param.nome);
                         });

// The database goes away between cycles: the probes that fail (several a
// second) and the cycle that fails with them are one fault, told once; when
// the database is back the fault clears and items print again.
TEST_F(CozinhaPrivada, ProbeDuringADatabaseOutageIsReportedOnceAndPollingResumes) {
  TSecaoControle ajustes;
  ajustes.IntervaloMs = 3000;
  ajustes.SondaMs = 250;
  TPosto& posto = NovoPosto("sonda", ajustes);
  Pedir({1});
  Iniciar(posto);
  ASSERT_TRUE(EsperarAte([&] { return Impresso(posto, 1); },
                         kEsperaInicio + std::chrono::milliseconds(ajustes.IntervaloMs)))
      << Saidas();
  std::this_thread::sleep_for(500ms);
  const size_t saidaAntes = posto.Saida().size();
  ASSERT_EQ(Relatos(posto.Saida(), 0).novos, 0) << Saidas();

  // Long enough for a regular tick and a score of probes to fail.
  FBancoServidor->Parar();
  std::this_thread::sleep_for(std::chrono::milliseconds(2 * ajustes.IntervaloMs));
  ASSERT_NO_THROW(FBancoServidor->Retomar());
  ASSERT_TRUE(posto.controlador->Rodando()) << Saidas();

  // The test's own session died too: the first try may fail.
  ASSERT_TRUE(EsperarAte(
      [&] {
        try {
          Pedir({6});
          return true;
        } catch (const std::exception&) {
          return false;
        }
      },
      10s));
  ASSERT_TRUE(EsperarAte([&] { return Impresso(posto, 6); },
                         3 * std::chrono::milliseconds(ajustes.IntervaloMs)))
      << "polling did not resume\n"
      << Saidas();
  EXPECT_TRUE(EsperarAte([&] { return Relatos(posto.Saida(), saidaAntes).resolvidos > 0; },
                         2 * std::chrono::milliseconds(ajustes.IntervaloMs)))
      << Saidas();
  const TRelatos r = Relatos(posto.Saida(), saidaAntes);
  std::printf("FAST LANE outage: %d fault line(s), %d cleared:\n%s", r.novos, r.resolvidos,
              r.linhas.c_str());
  EXPECT_EQ(r.novos, 1) << Saidas();
  EXPECT_EQ(r.resolvidos, 1) << Saidas();
}

}  // namespace

}  // namespace pos::app
