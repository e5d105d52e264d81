// The shipped controller under faults: controle-impressao, run as an
// installer runs it, prints a kitchen of five counters (a loopback printer
// behind a raw queue each) from a private ERP database, while the test kills,
// stops or freezes that database's MariaDB server or the CUPS daemon, or
// deletes a counter's queue. Every item is a product of its own ("PRATO
// 017"), so the text of each job names the item it printed; the kitchen and
// its counts are in cozinha_privada.h.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/faults/cozinha_privada.h"

namespace pos::app {

namespace {

using namespace std::chrono_literals;
using namespace controle;
namespace fs = std::filesystem;

// The controller's settings: a cycle a second and time-outs short enough
// that a frozen server fails a cycle in seconds.
const TSecaoControle kAjustes{};
// How long a killed or stopped server stays away.
constexpr auto kDuracaoFalha = 3s;
// A frozen server stays frozen at least this long (beyond every time-out)
// and until the controller has reported the failed cycle.
constexpr auto kCongelamentoMinimo =
    1s + 1s * std::max(TSecaoControle{}.TempoLimiteBanco, TSecaoControle{}.TempoLimiteImpressao);
// A cycle hitting a frozen server fails within this bound.
constexpr auto kLimiteFalhaRelatada = 35s;

// One workstation on the private kitchen.
class CozinhaSobFalhas : public CozinhaPrivada {
 protected:
  void SetUp() override {
    CozinhaPrivada::SetUp();
    if (HasFatalFailure()) return;
    try {
      FPosto = &NovoPosto("controle", kAjustes);
    } catch (const std::exception& e) {
      FAIL() << e.what();
    }
  }

  void Iniciar() { CozinhaPrivada::Iniciar(*FPosto); }
  bool EsperarImpressaoEmCurso() { return CozinhaPrivada::EsperarImpressaoEmCurso(*FPosto); }
  std::string Saida() const { return FPosto->Saida(); }
  size_t TrabalhosDoBalcao(int balcao) { return FPosto->TrabalhosDoBalcao(balcao); }

  TPosto* FPosto = nullptr;
};

// ---- A server fails under the controller -----------------------------------------

enum class TServidor { Banco, Cups };
enum class TGolpe { Matar, Parar, Congelar };
enum class TMomento {
  MeioDaImpressao,  // some tickets printed, many items pending
  Ocioso,           // everything printed; new items come after the fault
};

struct TFalha {
  const char* nome;
  TServidor servidor;
  TGolpe golpe;
  TMomento momento;
  int vezes = 1;  // strikes, each in the middle of a walk again
};

std::ostream& operator<<(std::ostream& o, const TFalha& f) { return o << f.nome; }

class ServidorFalha : public CozinhaSobFalhas, public ::testing::WithParamInterface<TFalha> {};

TEST_P(ServidorFalha, EveryItemPrintsOnceAfterTheFaultClears) {
  const TFalha falha = GetParam();
  TServidorPrivado& servidor = falha.servidor == TServidor::Banco
                                   ? static_cast<TServidorPrivado&>(*FBancoServidor)
                                   : static_cast<TServidorPrivado&>(*FCups);
  // An idle controller needs only a connection to lose: a few items first.
  Pedir(Pratos(1, falha.momento == TMomento::Ocioso ? kBalcoes * 2 : kItens));
  Iniciar();

  int pendentesNaFalha = 0;
  if (falha.momento == TMomento::MeioDaImpressao) {
    ASSERT_TRUE(EsperarImpressaoEmCurso()) << "no walk got under way; output of the controller:\n"
                                           << Saida();
    pendentesNaFalha = Pendentes();
  } else {
    ASSERT_TRUE(EsperarCozinhaEmDia(kEsperaInicio + kTresCiclos))
        << "the first items did not print; output of the controller:\n"
        << Saida();
  }

  for (int vez = 1; vez <= falha.vezes; ++vez) {
    if (vez > 1) {
      // Again in the middle of a walk: a few more tickets on paper first.
      const size_t jaImpressos = FPosto->TotalDeTrabalhos();
      ASSERT_TRUE(EsperarAte([&] { return FPosto->TotalDeTrabalhos() >= jaImpressos + 3; },
                             kEsperaInicio))
          << Saida();
    }
    const size_t saidaAntes = Saida().size();
    const auto inicioFalha = Relogio::now();
    switch (falha.golpe) {
      case TGolpe::Matar:
        servidor.Matar();
        break;
      case TGolpe::Parar:
        servidor.Parar();
        break;
      case TGolpe::Congelar:
        servidor.Congelar();
        break;
    }
    if (falha.golpe == TGolpe::Congelar) {
      // The cycle that meets the frozen server must give up and say so.
      const bool relatada =
          EsperarAte([&] { return Saida().find(kMarcaRelato, saidaAntes) != std::string::npos; },
                     kLimiteFalhaRelatada);
      const double aposSegundos = SegundosDesde(inicioFalha);
      EXPECT_TRUE(relatada) << "nothing reported " << kLimiteFalhaRelatada.count()
                            << " s into the freeze; output of the controller:\n"
                            << Saida();
      std::printf("FAULT %s: reported %.1f s into the freeze\n", falha.nome, aposSegundos);
      std::fflush(stdout);
      std::this_thread::sleep_until(inicioFalha + kCongelamentoMinimo);
      servidor.Descongelar();
    } else {
      std::this_thread::sleep_for(kDuracaoFalha);
      ASSERT_NO_THROW(servidor.Retomar());
    }
  }
  ASSERT_TRUE(FPosto->controlador->Rodando()) << Saida();

  const auto fimFalha = Relogio::now();
  if (falha.momento == TMomento::Ocioso) {
    // The first cycle after the fault meets a connection that died with it.
    // The test's own connection died too: the first try may fail.
    ASSERT_TRUE(EsperarAte(
        [&] {
          try {
            Pedir(Pratos(kItens + 1, kItens + kItens / 2));
            return true;
          } catch (const std::exception&) {
            return false;
          }
        },
        10s));
  }
  EsperarCozinhaEmDia(kTresCiclos);
  // A ticket whose mark or answer was lost with the fault is found in CUPS,
  // never printed twice. Only a cupsd stopped or killed mid-walk prints, per
  // queue, the job it was handing to its printer again from its start once
  // it is back: CUPS's own resend, without the reprint heading.
  const bool cupsInterrompido = falha.servidor == TServidor::Cups && falha.golpe != TGolpe::Congelar;
  Relatar(falha.nome, pendentesNaFalha, SegundosDesde(fimFalha), cupsInterrompido ? kBalcoes : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ServidorFalha,
    ::testing::Values(
        TFalha{"MariaDbKilledMidWalk", TServidor::Banco, TGolpe::Matar, TMomento::MeioDaImpressao},
        TFalha{"MariaDbKilledTwiceMidWalk", TServidor::Banco, TGolpe::Matar,
               TMomento::MeioDaImpressao, 2},
        TFalha{"MariaDbRestartedWhileIdle", TServidor::Banco, TGolpe::Parar, TMomento::Ocioso},
        TFalha{"MariaDbFrozenMidWalk", TServidor::Banco, TGolpe::Congelar,
               TMomento::MeioDaImpressao},
        TFalha{"CupsdStoppedMidWalk", TServidor::Cups, TGolpe::Parar, TMomento::MeioDaImpressao},
        TFalha{"CupsdKilledMidWalk", TServidor::Cups, TGolpe::Matar, TMomento::MeioDaImpressao},
        TFalha{"CupsdFrozenMidWalk", TServidor::Cups, TGolpe::Congelar, TMomento::MeioDaImpressao}),
    [](const ::testing::TestParamInfo<TFalha>& info) { return std::string(info.param.nome); });

// ---- Tickets that CUPS took and did not print -------------------------------------------

// Counter 1's printer runs out of paper; its tickets pile up in CUPS, and
// someone cancels them all there. The controller prints each cancelled
// ticket again under the reprint heading, says so, and once the paper is
// back every item is on paper.
TEST_F(CozinhaSobFalhas, JobsCancelledInCupsWhileThePrinterHasNoPaperPrintAgain) {
  TImpressoraTermica& impressora = FPosto->filas.at(0)->Impressora();
  const std::string fila = FPosto->filas.at(0)->Nome();
  impressora.SemPapel(true);
  // More tickets than the printer's buffer and socket take: the rest pile
  // up in CUPS.
  const std::vector<int> pratos = Pratos(1, kProdutos, {1});
  Pedir(pratos);
  Iniciar();
  ASSERT_TRUE(EsperarAte([&] { return TrabalhosNaFila(fila) >= 3; }, kEsperaInicio))
      << "no jobs piled up in the queue\n" << Saida();
  const size_t saidaAntes = Saida().size();
  ASSERT_EQ(std::system(("cancel -a " + fila + " >/dev/null 2>&1").c_str()), 0);
  const auto cancelados = Relogio::now();
  // Told while the paper is still out: the reprints wait in the queue.
  EXPECT_TRUE(EsperarAte(
      [&] { return Saida().find("trabalho cancelado na fila", saidaAntes) != std::string::npos; },
      kTresCiclos))
      << Saida();
  std::printf("CANCELLED: the controller said so %.1f s after the cancel\n", SegundosDesde(cancelados));
  impressora.SemPapel(false);
  const auto fimFalha = Relogio::now();
  EsperarCozinhaEmDia(kTresCiclos);
  Relatar("JobsCancelledWhileOutOfPaper", static_cast<int>(pratos.size()), SegundosDesde(fimFalha));
  EXPECT_GT(Apurar().reimpressos, 0);
}

// The controller is killed (SIGKILL) in the middle of a walk, again and
// again, and started again each time. With the database frozen first it
// dies waiting on it, most likely between CUPS taking a ticket and its mark.
// Each time the next controller finds the ticket in doubt in CUPS, marks
// it, and prints nothing twice.
struct TMorteDoControle {
  const char* nome;
  bool congelarBanco;
  int vezes;
};
std::ostream& operator<<(std::ostream& o, const TMorteDoControle& m) { return o << m.nome; }

class ControleMorto : public CozinhaSobFalhas, public ::testing::WithParamInterface<TMorteDoControle> {};

TEST_P(ControleMorto, PrintsNothingTwiceAndEveryTicketIsFollowedToItsEnd) {
  const TMorteDoControle caso = GetParam();
  Pedir(Pratos(1, kItens));
  Iniciar();
  ASSERT_TRUE(EsperarImpressaoEmCurso()) << Saida();
  const int pendentesNaFalha = Pendentes();
  for (int vez = 1; vez <= caso.vezes; ++vez) {
    // Right after a job reaches the printer the controller is marking it.
    const size_t antes = FPosto->TotalDeTrabalhos();
    ASSERT_TRUE(EsperarAte([&] { return FPosto->TotalDeTrabalhos() > antes; }, kEsperaInicio, 5ms))
        << Saida();
    if (caso.congelarBanco) {
      FBancoServidor->Congelar();
      std::this_thread::sleep_for(300ms);
    }
    FPosto->controlador->Matar();
    if (caso.congelarBanco) FBancoServidor->Descongelar();
    Iniciar();
  }
  const auto fimFalha = Relogio::now();
  EsperarCozinhaEmDia(kEsperaInicio + kTresCiclos);
  Relatar(caso.nome, pendentesNaFalha, SegundosDesde(fimFalha));
  EXPECT_EQ(Apurar().reimpressos, 0);
  // Every ticket followed to its end, those of the killed controllers too.
  EXPECT_TRUE(EsperarAte([&] { return TicketsAbertos() == 0; }, kTresCiclos))
      << TicketsAbertos() << " tickets not ended\n" << Saida();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ControleMorto,
    ::testing::Values(TMorteDoControle{"ControllerKilledBetweenAcceptanceAndMark", true, 3},
                      TMorteDoControle{"ControllerKilledMidWalkFiveTimes", false, 5}),
    [](const ::testing::TestParamInfo<TMorteDoControle>& info) { return std::string(info.param.nome); });

// ---- A counter's queue disappears ----------------------------------------------------

// Counter 3's queue is deleted while the other counters print: they go on
// printing, cycle after cycle, while it is gone; once it is back (same name,
// same printer) its items print too.
TEST_F(CozinhaSobFalhas, QueueDeletedOtherCountersKeepPrinting) {
  const std::set<int> outros = {1, 2, 4, 5};
  Pedir(Pratos(1, kItens, outros));
  Iniciar();
  ASSERT_TRUE(EsperarImpressaoEmCurso()) << "no walk got under way; output of the controller:\n"
                                         << Saida();

  // Counter 3 has nothing queued yet, so deleting its queue loses no job.
  TFilaTermicaTeste& fila3 = *FPosto->filas.at(2);
  const int pendentesNaFalha = Pendentes();
  ASSERT_EQ(std::system(("lpadmin -x " + fila3.Nome() + " >/dev/null 2>&1").c_str()), 0);

  // New items for every counter while the queue is gone: the others'
  // must print, counter 3's must wait.
  const std::vector<int> doBalcao3 = Pratos(kItens + 1, kItens + 50, {3});
  const std::vector<int> dosOutros = Pratos(kItens + 1, kItens + 50, outros);
  Pedir(doBalcao3);
  Pedir(dosOutros);
  const bool outrosImprimiram = EsperarAte(
      [&] {
        const std::map<int, int> vezes = VezesImpresso();
        for (int n : Pratos(1, kItens + 50, outros)) {
          if (vezes.count(n) == 0) return false;
        }
        return true;
      },
      kTresCiclos);
  EXPECT_TRUE(outrosImprimiram)
      << "the other counters stopped while counter 3's queue was gone; output of the "
         "controller:\n"
      << Saida();
  EXPECT_EQ(TrabalhosDoBalcao(3), 0u);
  {
    const std::set<int> pendentes = Itens(false);
    for (int n : doBalcao3) EXPECT_EQ(pendentes.count(n), 1u) << NomePrato(n) << " not pending";
  }
  ASSERT_TRUE(FPosto->controlador->Rodando()) << Saida();

  const std::string readicionar = "lpadmin -p " + fila3.Nome() + " -E -v socket://127.0.0.1:" +
                                  std::to_string(fila3.Impressora().Porta()) +
                                  " -m raw >/dev/null 2>&1";
  ASSERT_EQ(std::system(readicionar.c_str()), 0);
  const auto fimFalha = Relogio::now();
  EsperarCozinhaEmDia(kTresCiclos);
  EXPECT_EQ(TrabalhosDoBalcao(3), doBalcao3.size());
  Relatar("QueueDeletedOtherCountersKeepPrinting", pendentesNaFalha, SegundosDesde(fimFalha));
}

// ---- Start-up ------------------------------------------------------------------------------

// A port that is not a number stops the start-up with a message box; the
// session's SIGTERM must still end the program at once, successfully, and
// free the folder's lock.
TEST(ControleImpressaoFaults, SigtermEndsTheProgramWhileAStartUpBoxIsOpen) {
  char modelo[] = "/tmp/pos-faults.XXXXXX";
  ASSERT_NE(::mkdtemp(modelo), nullptr);
  const fs::path pasta = modelo;
  struct TApagar {
    fs::path p;
    ~TApagar() {
      std::error_code ec;
      fs::remove_all(p, ec);
    }
  } apagar{pasta};
  std::unique_ptr<TCupsdPrivado> cups;
  ASSERT_NO_THROW(cups = std::make_unique<TCupsdPrivado>(pasta));

  db::TDbConnectionParams banco;
  banco.HostName = "127.0.0.1";
  banco.Database = "erp";
  banco.User = "caixa";
  banco.Password = "segredo";
  GravarConfiguracao(pasta / "ERP.INI", banco, "45132x", {}, kAjustes);
  const fs::path saida = pasta / "controlador.log";

  TControlador programa(pasta, saida, cups->CupsServer());
  // The box follows the message on standard error.
  const bool mensagem = EsperarAte(
      [&] {
        const std::string s = LerArquivo(saida);
        return s.find("45132x") != std::string::npos || s.find("PORT") != std::string::npos;
      },
      kEsperaInicio);
  ASSERT_TRUE(mensagem) << "no message about the port; output:\n" << LerArquivo(saida);
  ASSERT_TRUE(programa.Rodando()) << LerArquivo(saida);
  std::this_thread::sleep_for(500ms);

  programa.Sinal(SIGTERM);
  ASSERT_TRUE(programa.Esperar(10s)) << "SIGTERM did not end the program in 10 s; output:\n"
                                     << LerArquivo(saida);
  EXPECT_TRUE(WIFEXITED(programa.Status()) && WEXITSTATUS(programa.Status()) == 0)
      << DescreverStatus(programa.Status()) << "\n"
      << LerArquivo(saida);
  EXPECT_FALSE(fs::exists(pasta / ".controle-impressao.lock"));
}

}  // namespace

}  // namespace pos::app
