// Two workstations, one kitchen: two shipped controllers in two folders on
// the same ERP database and company. The database's named lock makes one
// active and keeps the other waiting; when the active one dies or loses the
// lock's session, the waiting one takes over. Each workstation has printers
// of its own, so the printers say which controller printed what.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/faults/cozinha_privada.h"

namespace pos::app {

namespace {

using namespace std::chrono_literals;
using namespace controle;

// A cycle a second; the fast lane as shipped.
const TSecaoControle kAjustes{};
constexpr auto kIntervalo = std::chrono::milliseconds(1000);
// The waiting controller takes the lock at its next tick, so within two
// intervals; the bound checked is wider, for a sanitized build on a loaded
// machine (the measured time is printed).
constexpr auto kLimiteTomada = 5 * kIntervalo;

std::string EstaMaquina() {
  char nome[256] = {};
  ::gethostname(nome, sizeof nome - 1);
  return nome;
}

class DoisPostos : public CozinhaPrivada {
 protected:
  void SetUp() override {
    CozinhaPrivada::SetUp();
    if (HasFatalFailure()) return;
    try {
      FAtivo = &NovoPosto("ativo", kAjustes);
      FEspera = &NovoPosto("espera", kAjustes);
    } catch (const std::exception& e) {
      FAIL() << e.what();
    }
  }

  // Sessions on the ERP database other than the test's own.
  int SessoesDosControladores() {
    return std::stoi(DbSelectValue(FBanco->Admin(),
                                   "select count(*) from information_schema.processlist "
                                   "where db = database() and id <> connection_id()"));
  }

  // Starts the first workstation, lets it print one item per counter (it is
  // active then), starts the second and waits until it has asked for the
  // lock a few times (it waits then).
  void AtivoEEspera() {
    Pedir(Pratos(1, kBalcoes));
    Iniciar(*FAtivo);
    ASSERT_TRUE(EsperarImpressaoEmCurso(*FAtivo, kBalcoes)) << Saidas();
    const int antes = SessoesDosControladores();
    Iniciar(*FEspera);
    ASSERT_TRUE(EsperarAte([&] { return SessoesDosControladores() > antes; }, kEsperaInicio))
        << "the second controller never reached the database\n"
        << Saidas();
    std::this_thread::sleep_for(3 * kIntervalo);
    ASSERT_TRUE(FAtivo->controlador->Rodando()) << Saidas();
    ASSERT_TRUE(FEspera->controlador->Rodando()) << Saidas();
    ASSERT_EQ(FEspera->TotalDeTrabalhos(), 0u) << "the second controller printed while the first was active";
  }

  TPosto* FAtivo = nullptr;
  TPosto* FEspera = nullptr;
};

TEST_F(DoisPostos, OneOfTwoControllersStartedTogetherPrintsEveryItemOnce) {
  Pedir(Pratos(1, kItens));
  Iniciar(*FAtivo);
  Iniciar(*FEspera);
  ASSERT_TRUE(EsperarCozinhaEmDia(kEsperaInicio + kTresCiclos)) << Saidas();
  // A controller that printed too would do so within its next cycles.
  std::this_thread::sleep_for(3 * kIntervalo);

  const TApuracao a = Apurar();
  const size_t deA = FAtivo->TotalDeTrabalhos();
  const size_t deB = FEspera->TotalDeTrabalhos();
  std::printf("STANDBY: %s printed %zu jobs, %s printed %zu; printed twice %d\n",
              FAtivo->nome.c_str(), deA, FEspera->nome.c_str(), deB, a.duasVezes);
  EXPECT_EQ(a.impressos, kItens);
  EXPECT_EQ(a.duasVezes, 0) << a.detalhes;
  EXPECT_EQ(a.marcadosSemTrabalho, 0) << a.detalhes;
  EXPECT_EQ(a.pendentes, 0);
  EXPECT_EQ(std::min(deA, deB), 0u) << "both controllers printed";
  EXPECT_EQ(std::max(deA, deB), static_cast<size_t>(kItens));
  EXPECT_TRUE(FAtivo->controlador->Rodando());
  EXPECT_TRUE(FEspera->controlador->Rodando());
  EXPECT_NE(DonoDaTrava(), 0);
  EXPECT_EQ(HostAtivo(), EstaMaquina());
  if (HasFailure()) ADD_FAILURE() << Saidas();
}

// What takes the active controller away in the middle of a walk.
enum class TPerda {
  Morte,        // SIGKILL: the server sees the session end
  SessaoMorta,  // KILL CONNECTION of the lock's session; the program lives on
};
struct TCasoTomada {
  const char* nome;
  TPerda perda;
};
std::ostream& operator<<(std::ostream& o, const TCasoTomada& c) { return o << c.nome; }

class Tomada : public DoisPostos, public ::testing::WithParamInterface<TCasoTomada> {};

TEST_P(Tomada, StandbyTakesOverAndNothingIsLost) {
  const TCasoTomada caso = GetParam();
  AtivoEEspera();
  if (HasFatalFailure()) return;
  Pedir(Pratos(kBalcoes + 1, kItens));
  ASSERT_TRUE(EsperarImpressaoEmCurso(*FAtivo, kBalcoes + kTrabalhosAntesDaFalha)) << Saidas();

  const long long dono = DonoDaTrava();
  ASSERT_NE(dono, 0);
  const size_t saidaAntes = FAtivo->Saida().size();
  const auto inicio = Relogio::now();
  if (caso.perda == TPerda::Morte) {
    FAtivo->controlador->Matar();
  } else {
    FBanco->Admin().ExecuteText("kill connection " + std::to_string(dono));
  }
  // Items marked by now: the controller that lost the lock may still mark
  // the ticket it had already sent, and print no other.
  const std::set<int> marcadosNaPerda = Itens(true);
  const int pendentesNaPerda = Pendentes();

  double trava = -1, primeiro = -1;
  EsperarAte(
      [&] {
        if (trava < 0) {
          const long long agora = DonoDaTrava();
          if (agora != 0 && agora != dono) trava = SegundosDesde(inicio);
        }
        if (primeiro < 0 && FEspera->TotalDeTrabalhos() > 0) primeiro = SegundosDesde(inicio);
        return trava >= 0 && primeiro >= 0;
      },
      kEsperaInicio, 20ms);
  std::printf("TAKEOVER %s: lock taken again %.2f s and the standby's first ticket %.2f s after "
              "the loss (interval %.1f s)\n",
              caso.nome, trava, primeiro, kIntervalo.count() / 1000.0);
  std::fflush(stdout);
  ASSERT_GE(primeiro, 0) << "the standby never printed\n" << Saidas();
  EXPECT_GE(trava, 0);
  EXPECT_LE(trava, std::chrono::duration<double>(kLimiteTomada).count());

  EsperarCozinhaEmDia(kTresCiclos);
  Relatar(caso.nome, pendentesNaPerda, SegundosDesde(inicio));

  // What the first controller printed that was not marked when it lost the
  // lock: at most the ticket in flight.
  std::vector<int> depois;
  for (const std::string& t : FAtivo->Trabalhos()) {
    for (int n : PratosDoTrabalho(t)) {
      if (marcadosNaPerda.count(n) == 0) depois.push_back(n);
    }
  }
  EXPECT_LE(depois.size(), 1u) << "the first controller went on printing after it lost the lock";
  if (caso.perda == TPerda::SessaoMorta) {
    EXPECT_TRUE(FAtivo->controlador->Rodando());
    // It says why it stopped.
    EXPECT_NE(FAtivo->Saida().find(kMarcaRelato, saidaAntes), std::string::npos) << Saidas();
  }
  EXPECT_TRUE(FEspera->controlador->Rodando());
}

INSTANTIATE_TEST_SUITE_P(
    Standby, Tomada,
    ::testing::Values(TCasoTomada{"ActiveKilledMidWalk", TPerda::Morte},
                      TCasoTomada{"ActiveLockSessionKilledMidWalk", TPerda::SessaoMorta}),
    [](const ::testing::TestParamInfo<TCasoTomada>& info) { return std::string(info.param.nome); });

// The active controller dies while its tickets wait in CUPS (its counter 1
// printer is out of paper). The standby takes over its journal: those
// tickets are followed to their end, not printed again, and every item is on
// paper once the paper is back.
TEST_F(DoisPostos, StandbyFollowsTheTicketsTheDeadControllerLeftInCups) {
  AtivoEEspera();
  if (HasFatalFailure()) return;
  TImpressoraTermica& semPapel = FAtivo->filas.at(0)->Impressora();
  const std::string fila = FAtivo->filas.at(0)->Nome();
  semPapel.SemPapel(true);
  Pedir(Pratos(kBalcoes + 1, kItens));
  ASSERT_TRUE(EsperarAte([&] { return TrabalhosNaFila(fila) >= 2; }, kEsperaInicio)) << Saidas();
  const int pendentesNaPerda = Pendentes();
  FAtivo->controlador->Matar();
  ASSERT_TRUE(EsperarAte([&] { return FEspera->TotalDeTrabalhos() > 0; }, kEsperaInicio)) << Saidas();
  semPapel.SemPapel(false);
  const auto inicio = Relogio::now();
  EsperarCozinhaEmDia(kTresCiclos);
  Relatar("StandbyFollowsTheDeadControllersJobs", pendentesNaPerda, SegundosDesde(inicio));
  EXPECT_EQ(Apurar().reimpressos, 0);
  // Every ticket of the dead controller closed by the one that took over.
  EXPECT_TRUE(EsperarAte([&] { return TicketsAbertos() == 0; }, kTresCiclos)) << Saidas();
}

// The lock is per company: the controllers of two companies on one database
// are both active. (The items carry no company, so both print the same
// pending items; only the locks are checked.)
TEST_F(CozinhaPrivada, EachCompanyHasItsOwnActiveController) {
  FBanco->Exec(
      "insert into parametros (empresa, fantasia, naocontrolacomanda, databaseatendimento, "
      "tipoatendimento) values (2, 'Outra Empresa', 0, curdate(), 3)");
  FBanco->Exec("insert into parametros_producao (empresa, utilizasenha) values (2, 'N')");
  TPosto& um = NovoPosto("empresa1", kAjustes, "1");
  TPosto& dois = NovoPosto("empresa2", kAjustes, "2");
  Iniciar(um);
  Iniciar(dois);
  ASSERT_TRUE(EsperarAte([&] { return DonoDaTrava("1") != 0 && DonoDaTrava("2") != 0; },
                         kEsperaInicio))
      << Saidas();
  const long long dono1 = DonoDaTrava("1");
  const long long dono2 = DonoDaTrava("2");
  EXPECT_NE(dono1, dono2);
  // Each writes who it is just after taking its lock.
  EXPECT_TRUE(EsperarAte([&] { return HostAtivo("1") == EstaMaquina() && HostAtivo("2") == EstaMaquina(); },
                         kEsperaInicio))
      << HostAtivo("1") << " / " << HostAtivo("2");
  // And both stay active.
  std::this_thread::sleep_for(3 * kIntervalo);
  EXPECT_EQ(DonoDaTrava("1"), dono1);
  EXPECT_EQ(DonoDaTrava("2"), dono2);
  EXPECT_TRUE(um.controlador->Rodando());
  EXPECT_TRUE(dois.controlador->Rodando());
  if (HasFailure()) ADD_FAILURE() << Saidas();
}

}  // namespace

}  // namespace pos::app
