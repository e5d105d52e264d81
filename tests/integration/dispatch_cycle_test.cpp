// Whole polling cycles against a real MariaDB and real CUPS queues: what each
// printer receives, which items are marked, and what the operator is shown.
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <set>

#include "tests/integration/dispatch_fixture.h"

namespace pos::dispatch {

namespace {

using namespace std::chrono_literals;

using Cycle = CozinhaTeste;

TEST_F(Cycle, SingleTicketsGoToEachCounterQueueAndTheirItemsAreMarked) {
  InstalarFilas(2);
  const int64_t mesa = NovoItem();
  const int64_t entrega = NovoItem({{"tipo", "D"}, {"cod", 77}, {"mesa", nullptr}});
  const int64_t lanche = NovoItem({{"produto", 102}, {"quantidade", 2.0},
                                   {"status_integracao", "P"}});  // counter 2

  despacho->Timer1Timer();

  EXPECT_TRUE(janela.avisos.empty()) << janela.avisos.front();
  EXPECT_EQ(janela.ErroCiclo(), "");
  EXPECT_TRUE(janela.timerAtivo);
  EXPECT_EQ(janela.Balcao(1).TicketsImpressos, 2);
  // The job just handed over may still be on its way: "; 1 trabalho na fila".
  EXPECT_EQ(janela.Balcao(1).Linha(std::time(nullptr), 120).rfind("Balcão 1 — " + janela.impressora[1] + " (EPSON): ok", 0),
            0u);
  const auto b1 = Impressora(1).EsperarTrabalhos(2);
  const auto b2 = Impressora(2).EsperarTrabalhos(1);
  ASSERT_EQ(b1.size(), 2u);
  ASSERT_EQ(b2.size(), 1u);
  // Table orders first, then the others.
  EXPECT_TRUE(Contem(b1[0], "MESA    : ## 12 ##"));
  EXPECT_TRUE(Contem(b1[1], "ENTREGA: #77#"));
  EXPECT_TRUE(Contem(b2[0], "2 - X-SALADA"));
  for (int64_t codigo : {mesa, entrega, lanche}) {
    EXPECT_TRUE(Impresso(codigo)) << codigo;
    EXPECT_EQ(Campo(codigo, "entregue"), Campo(codigo, "quantidade"));
    EXPECT_EQ(Campo(codigo, "status_integracao"), "A");
    EXPECT_EQ(Campo(codigo, "tipoatendimento"), "4");
    EXPECT_NE(Campo(codigo, "hora_entregue"), "");
  }
  // Printed items are not selected again.
  despacho->Timer1Timer();
  EXPECT_EQ(Impressora(1).Trabalhos(1500ms).size(), 2u);
}

TEST_F(Cycle, TicketCarriesTheRowsFieldsThroughTheEngine) {
  InstalarFilas(1);
  banco->Exec("update parametros_producao set utilizasenha = 'S'");
  NovoItem({{"comanda", 33}, {"senha", 57}, {"obs", "SEM CEBOLA"}, {"produto2", 1},
            {"sabor1", 201}, {"sabor2", 202}, {"borda1", 301}, {"borda2", 302},
            {"quantidade", 0.5}});
  despacho->Timer1Timer();
  const auto jobs = Impressora(1).EsperarTrabalhos(1);
  ASSERT_EQ(jobs.size(), 1u);
  const std::string& t = jobs[0];
  for (const char* texto :
       {"BALCAO: 1", "Cantina São João                                ", "ATENDENTE: ana DATA: ",
        " 19:42 HORA IMP: ", "MESA    : ## 12 ##", "COMANDA : 33", "Código  : ",
        "0,5 - PIZZA GRANDE (ITEM)",  // produto2 above 0: the item's own name
        "1/2 : CALABRESA", "1/2 : MUÇARELA", "BORDA 1/2 : CATUPIRY", "BORDA 1/2 : CHEDDAR",
        "OBS: SEM CEBOLA", "              SENHA: 57"}) {
    EXPECT_TRUE(Contem(t, texto)) << texto;
  }
  // The tags became control sequences: none reaches the paper.
  EXPECT_EQ(t.find("<e>"), std::string::npos);
  EXPECT_EQ(t.find("</corte_parcial>"), std::string::npos);
}

// An ERP that keeps quantities as DECIMAL: the ticket shows the shortest form
// with the decimal comma, whatever the process's locale (the @pt_BR run).
TEST_F(Cycle, DecimalQuantitiesPrintInShortestFormWithTheDecimalComma) {
  InstalarFilas(1);
  banco->QuantidadesComo("DECIMAL(10,3)");
  const struct {
    double quantidade;
    const char* linha;
  } casos[] = {{0.5, "0,5 - PIZZA GRANDE"}, {1.5, "1,5 - PIZZA GRANDE"}, {2, "2 - PIZZA GRANDE"},
               {12.25, "12,25 - PIZZA GRANDE"}, {0.125, "0,125 - PIZZA GRANDE"}};
  std::vector<int64_t> codigos;
  for (const auto& c : casos) codigos.push_back(NovoItem({{"quantidade", c.quantidade}}));
  despacho->Timer1Timer();
  const auto jobs = Impressora(1).EsperarTrabalhos(5);
  ASSERT_EQ(jobs.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_TRUE(Contem(jobs[i], casos[i].linha)) << casos[i].linha;
    EXPECT_TRUE(Impresso(codigos[i]));
    EXPECT_EQ(Campo(codigos[i], "entregue"), Campo(codigos[i], "quantidade"));
  }
}

TEST_F(Cycle, RowWithEmptyColumnsStillPrintsAndIsMarked) {
  InstalarFilas(1);
  banco->Exec("delete from parametros");  // a company without parameters
  const int64_t item = NovoItem({{"mesa", nullptr}, {"usuario", nullptr}, {"hora_pedido", nullptr},
                                 {"data", nullptr}, {"cod", nullptr}, {"tela", nullptr},
                                 {"nomeproduto", nullptr}, {"tipo", "D"}});
  despacho->Timer1Timer();
  const auto jobs = Impressora(1).EsperarTrabalhos(1);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_TRUE(Contem(jobs[0], std::string(48, ' ')));
  EXPECT_TRUE(Contem(jobs[0], "ATENDENTE:  DATA: 30/12/1899 00:00 HORA IMP: "));
  EXPECT_TRUE(Contem(jobs[0], "ENTREGA: ##"));
  EXPECT_TRUE(Impresso(item));
  EXPECT_EQ(Campo(item, "tipoatendimento"), "0");
}

// Which items one cycle prints, for each combination of the ERP switches.
TEST_F(Cycle, SelectionFollowsTheErpSwitchesAndChannelHolds) {
  InstalarFilas(1);
  struct Item {
    const char* nome;
    TColunas colunas;
    bool comCancelados, comFinalizados, semNenhum;
  };
  const std::vector<Item> itens = {
      {"aberto", {}, true, true, true},
      {"finalizado", {{"status", "F"}}, false, true, false},
      {"cancelado", {{"status", "C"}}, true, false, false},
      {"cancelado liberado", {{"status", "C"}, {"pedido", -1}}, true, false, false},
      {"aberto pedido -1", {{"pedido", -1}}, false, false, false},
      {"ja entregue", {{"entregue", 1.0}}, false, false, false},
      {"ifood retido I", {{"tela", "IFOOD"}, {"status_integracao", "I"}}, false, false, false},
      {"ifood retido P", {{"tela", "IFOOD"}, {"status_integracao", "P"}}, false, false, false},
      {"ifood aceito", {{"tela", "IFOOD"}, {"status_integracao", "A"}}, true, true, true},
      {"app retido", {{"tela", "APP"}, {"status_integracao", "N"}}, false, false, false},
      {"app aceito", {{"tela", "APP"}, {"status_integracao", "I"}}, true, true, true},
      {"viagem", {{"tipo", "V"}}, true, true, true},
      {"outro balcao sem fila", {{"produto", 103}}, false, false, false},
  };
  struct Rodada {
    const char* cancelados;
    const char* finalizados;
    bool Item::*esperado;
  } rodadas[] = {
      {"S", "N", &Item::comCancelados},
      {"s", "S", &Item::comFinalizados},  // only "S" exactly switches on
      {nullptr, nullptr, &Item::semNenhum},
  };
  for (const Rodada& r : rodadas) {
    banco->Exec("delete from items_atendimento");
    banco->Exec("delete from parametrizacao");
    if (r.cancelados) Parametrizar("IMPRIME_CANCELADOS_BALCAO", r.cancelados);
    if (r.finalizados) Parametrizar("IMPRIME_FINALIZADOS", r.finalizados);
    std::vector<int64_t> codigos;
    for (const Item& it : itens) codigos.push_back(NovoItem(it.colunas));
    despacho->Timer1Timer();
    ASSERT_EQ(janela.ErroCiclo(), "");
    for (size_t i = 0; i < itens.size(); ++i) {
      EXPECT_EQ(Impresso(codigos[i]), itens[i].*r.esperado)
          << itens[i].nome << " with cancelados=" << (r.cancelados ? r.cancelados : "-")
          << " finalizados=" << (r.finalizados ? r.finalizados : "-");
    }
  }
}

// The counter's printer and model as shown in the window decide whether a
// ticket is submitted; a refused ticket leaves its item pending and the
// counter says why.
TEST_F(Cycle, RefusedSubmissionsLeaveTheItemPendingSendNothingAndSayWhy) {
  InstalarFilas(1);
  struct Caso {
    const char* modelo;
    bool comFila;
    bool imprime;
    const char* motivo;
  } casos[] = {
      {"EPSON", true, true, ""},
      {"epson", true, false, "Modelo de impressora desconhecido: \"epson\""},
      {"", true, false, "Nenhum modelo de impressora escolhido"},
      {"EPSON", false, false, "Nenhuma fila de impressão configurada"},
      {"DATECS", true, true, ""},
      {"SUNMI", true, true, ""},
      {"BEMATECH", true, true, ""},
      {"EPSON ", true, false, "Modelo de impressora desconhecido: \"EPSON \""},
  };
  size_t trabalhos = 0;
  for (const Caso& c : casos) {
    banco->Exec("delete from items_atendimento");
    const int64_t item = NovoItem();
    janela.modelo[1] = c.modelo;
    janela.impressora[1] = c.comFila ? filas[0]->Nome() : "";
    despacho->Timer1Timer();
    if (c.imprime) ++trabalhos;
    EXPECT_EQ(Impresso(item), c.imprime) << "model '" << c.modelo << "' queue " << c.comFila;
    EXPECT_EQ(Impressora(1).EsperarTrabalhos(trabalhos, 10s).size(), trabalhos) << c.modelo;
    EXPECT_EQ(janela.Balcao(1).Problema, c.motivo);
    EXPECT_EQ(janela.Balcao(1).ItensAguardando, c.imprime ? 0 : 1);
    EXPECT_TRUE(janela.timerAtivo);
  }
  EXPECT_EQ(Impressora(1).Trabalhos(1500ms).size(), trabalhos);
}

// One counter's failure stays with that counter: the others print, the
// monitor runs, polling goes on, and the fault is told once.
TEST_F(Cycle, QueueNotInstalledIsReportedForItsCounterWhileTheOthersPrint) {
  InstalarFilas(2);
  janela.impressora[1] = "fila_que_nao_existe_" + std::to_string(::getpid());
  const int64_t primeiro =
      NovoItem({{"hora_pedido", db::TDbValue::Time(db::TDbDateTime::Time(19, 40))}});
  const int64_t segundo = NovoItem();
  const int64_t outroBalcao = NovoItem({{"produto", 102}});
  banco->Exec("update mesa set status = 'C' where codigo = 13");  // the monitor frees it
  for (int ciclo = 0; ciclo < 2; ++ciclo) despacho->Timer1Timer();

  const std::string problema = "Impressora não encontrada [" + janela.impressora[1] + "]";
  EXPECT_EQ(janela.Balcao(1).Linha(std::time(nullptr), 120),
            "Balcão 1 — " + janela.impressora[1] + " (EPSON): " + problema +
                "; 2 itens aguardando desde 19:40");
  ASSERT_EQ(janela.avisos.size(), 1u);  // two failing cycles, one notice
  EXPECT_EQ(janela.avisos[0].rfind("Balcão 1 — ", 0), 0u) << janela.avisos[0];
  EXPECT_EQ(janela.ErroCiclo(), "");
  EXPECT_TRUE(janela.timerAtivo);
  EXPECT_FALSE(Impresso(primeiro));
  EXPECT_FALSE(Impresso(segundo));
  EXPECT_TRUE(Impresso(outroBalcao));
  EXPECT_EQ(Impressora(2).EsperarTrabalhos(1).size(), 1u);
  EXPECT_EQ(banco->Valor("select status from mesa where codigo = 13"), "L");

  // The operator picks the right queue: the engine was left ready to be
  // pointed at another queue, and the fault clears.
  janela.impressora[1] = filas[0]->Nome();
  despacho->Timer1Timer();
  EXPECT_EQ(Impressora(1).EsperarTrabalhos(2).size(), 2u);
  EXPECT_TRUE(Impresso(primeiro));
  EXPECT_TRUE(Impresso(segundo));
  EXPECT_EQ(janela.avisos.size(), 1u);
  ASSERT_EQ(janela.relatorios.back().Resolvidas.size(), 1u);
  EXPECT_FALSE(janela.relatorios.back().HaFalha());
}

// A printer that is off behind its queue: CUPS takes the jobs and holds
// them, retrying; the counter shows them, and fails once they are older
// than allowed. A stopped queue says so too.
TEST_F(Cycle, JobsHeldByAQueueWhosePrinterIsDownAreShownOnTheCounter) {
  InstalarFilas(2);
  // Nobody listens on the discard port: the printer behind queue 1 is off.
  const std::string desligada = filas[0]->Nome();
  ASSERT_EQ(std::system(("lpadmin -p " + desligada + " -v socket://127.0.0.1:9 >/dev/null 2>&1").c_str()), 0);
  ASSERT_EQ(std::system(("cupsdisable " + filas[1]->Nome()).c_str()), 0);
  NovoItem();
  NovoItem({{"produto", 102}});
  despacho->AlertaRetido = 0;
  despacho->Timer1Timer();
  despacho->Timer1Timer();  // the queue had a moment to try the printer

  const TEstadoBalcao& b1 = janela.Balcao(1);
  ASSERT_TRUE(b1.EstadoFila.has_value()) << b1.ErroEstadoFila;
  EXPECT_EQ(b1.EstadoFila->TrabalhosRetidos, 1);
  EXPECT_NE(b1.Linha(std::time(nullptr), 0).find("; 1 trabalho retido na fila desde "), std::string::npos)
      << b1.Linha(std::time(nullptr), 0);
  EXPECT_TRUE(b1.Falhando(std::time(nullptr), 0));
  EXPECT_FALSE(b1.Falhando(std::time(nullptr), 120));  // young jobs are no alarm yet

  const TEstadoBalcao& b2 = janela.Balcao(2);
  ASSERT_TRUE(b2.EstadoFila.has_value()) << b2.ErroEstadoFila;
  EXPECT_TRUE(b2.EstadoFila->Parada);
  EXPECT_NE(b2.Linha(std::time(nullptr), 0).find("fila parada no servidor de impressão"), std::string::npos);
  EXPECT_EQ(janela.avisos.size(), 2u);  // one notice per counter, not per cycle

  ASSERT_EQ(std::system(("cupsenable " + filas[1]->Nome()).c_str()), 0);
  EXPECT_EQ(Impressora(2).EsperarTrabalhos(1).size(), 1u);
}

TEST_F(Cycle, CompanyThatIsNotANumberIsAConnectionErrorAndNothingIsSent) {
  InstalarFilas(1);
  const int64_t item = NovoItem();
  for (const char* empresa : {"abc", "1 or 1=1", ""}) {
    janela.empresa = empresa;
    despacho->Timer1Timer();
    EXPECT_EQ(janela.ErroCiclo(), std::string("Erro na conexão: Número da empresa inválido: \"") +
                                      empresa + "\" não é um número inteiro");
    EXPECT_TRUE(janela.timerAtivo);
  }
  EXPECT_FALSE(Impresso(item));
}

TEST_F(Cycle, CompanyParametersAreReadAgainOnlyAfterADisconnection) {
  InstalarFilas(1);
  despacho->Timer1Timer();
  banco->Exec("update parametros set fantasia = 'Outro Nome'");
  NovoItem();
  despacho->Timer1Timer();
  auto jobs = Impressora(1).EsperarTrabalhos(1);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_TRUE(Contem(jobs[0], "Cantina São João"));

  conexao.Disconnect();  // "Gravar" or showing the window
  NovoItem();
  despacho->Timer1Timer();
  jobs = Impressora(1).EsperarTrabalhos(2);
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_TRUE(Contem(jobs[1], "Outro Nome"));
}

TEST_F(Cycle, EventsAreHandledOncePerRowAndATickMeanwhileIsIgnored) {
  InstalarFilas(1);
  NovoItem();
  NovoItem();
  int aninhados = 0;
  janela.aoProcessarEventos = [&] {
    ++aninhados;
    despacho->Timer1Timer();  // the timer fired while the walk pumps events
  };
  despacho->Timer1Timer();
  EXPECT_EQ(janela.eventosProcessados, 2);
  EXPECT_EQ(Impressora(1).EsperarTrabalhos(2).size(), 2u);
  EXPECT_EQ(Impressora(1).Trabalhos(1500ms).size(), 2u);
  EXPECT_TRUE(janela.timerAtivo);
}

TEST_F(Cycle, ReconfiguringTheConnectionMidCycleStopsQuietlyWithNothingLost) {
  InstalarFilas(1);
  const int64_t a = NovoItem();
  const int64_t b = NovoItem();
  janela.aoProcessarEventos = [&] {
    if (janela.eventosProcessados == 2) conexao.Configure(banco->Params());  // "Gravar"
  };
  despacho->Timer1Timer();
  EXPECT_TRUE(janela.avisos.empty());
  EXPECT_EQ(janela.ErroCiclo(), "");
  EXPECT_TRUE(janela.timerAtivo);
  EXPECT_TRUE(Impresso(a));
  EXPECT_FALSE(Impresso(b));
  janela.aoProcessarEventos = nullptr;
  despacho->Timer1Timer();
  EXPECT_TRUE(Impresso(b));
  EXPECT_EQ(Impressora(1).EsperarTrabalhos(2).size(), 2u);
}

TEST_F(Cycle, DatabaseLostMidCycleEndsTheCycleAndTheNextOnePrintsTheRest) {
  InstalarFilas(1);
  const int64_t a = NovoItem();
  const int64_t b = NovoItem();
  janela.aoProcessarEventos = [&] {
    if (janela.eventosProcessados == 2) {
      banco->Exec("kill connection " + DbSelectValue(conexao, "select connection_id()"));
    }
  };
  despacho->Timer1Timer();
  EXPECT_NE(janela.ErroCiclo().find("Lost connection"), std::string::npos) << janela.ErroCiclo();
  EXPECT_TRUE(janela.timerAtivo);
  EXPECT_TRUE(Impresso(a));
  EXPECT_FALSE(Impresso(b));
  EXPECT_EQ(Impressora(1).EsperarTrabalhos(1).size(), 1u);

  janela.aoProcessarEventos = nullptr;
  despacho->Timer1Timer();
  EXPECT_EQ(janela.ErroCiclo(), "");
  EXPECT_TRUE(Impresso(b));
  EXPECT_EQ(Impressora(1).EsperarTrabalhos(2).size(), 2u);
  EXPECT_EQ(Impressora(1).Trabalhos(1000ms).size(), 2u);
}

// The ticket reached the queue, the mark did not reach the ERP: the operator
// is told exactly that, and the next cycle finds the job in the print server
// and marks the item without printing it again. While the ERP keeps refusing
// that mark, only its counter waits: the other counters print.
TEST_F(Cycle, TicketPrintedButNotMarkedSaysSoAndIsMarkedNextCycleWithoutReprinting) {
  InstalarFilas(2);
  const int64_t item = NovoItem();
  banco->Exec("create trigger item_recusa before update on items_atendimento for each row "
              "begin if new.codigo = " + std::to_string(item) +
              " then signal sqlstate '45000' set message_text = 'item travado'; end if; end");
  despacho->Timer1Timer();
  EXPECT_EQ(janela.ErroCiclo(), "Balcão 1: o ticket do item " + std::to_string(item) +
                                    " (PIZZA GRANDE) foi impresso, mas não foi possível marcá-lo como "
                                    "impresso: item travado. O próximo ciclo o marca, sem "
                                    "imprimi-lo de novo.");
  EXPECT_FALSE(Impresso(item));
  EXPECT_TRUE(janela.timerAtivo);
  EXPECT_EQ(Impressora(1).EsperarTrabalhos(1).size(), 1u);

  const int64_t outro = NovoItem({{"produto", 102}});  // counter 2
  despacho->Timer1Timer();
  EXPECT_EQ(janela.ErroCiclo(), "Balcão 1: o ticket do item " + std::to_string(item) +
                                    " foi impresso, mas não foi possível marcá-lo como impresso: "
                                    "item travado. O próximo ciclo tenta de novo, sem imprimi-lo.");
  EXPECT_TRUE(Impresso(outro));
  EXPECT_EQ(Impressora(2).EsperarTrabalhos(1).size(), 1u);
  EXPECT_FALSE(Impresso(item));

  banco->Exec("drop trigger item_recusa");
  despacho->Timer1Timer();
  EXPECT_EQ(janela.ErroCiclo(), "");
  EXPECT_TRUE(Impresso(item));
  EXPECT_EQ(Impressora(1).Trabalhos(1500ms).size(), 1u);
}

// The print time is the database's clock when the ticket is composed.
TEST_F(Cycle, PrintTimeIsTheDatabasesTimeOfPrinting) {
  InstalarFilas(1);
  NovoItem();
  const std::string antes = banco->Valor("select time_format(current_time(), '%H:%i')");
  despacho->Timer1Timer();
  const std::string depois = banco->Valor("select time_format(current_time(), '%H:%i')");
  const auto jobs = Impressora(1).EsperarTrabalhos(1);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_TRUE(Contem(jobs[0], "HORA IMP: " + antes) || Contem(jobs[0], "HORA IMP: " + depois));
}

TEST_F(Cycle, NoPendingItemsPrintsNothingAndStillRunsTheMonitor) {
  InstalarFilas(1);
  banco->Exec("update mesa set status = 'C' where codigo = 13");
  despacho->Timer1Timer();
  EXPECT_EQ(banco->Valor("select status from mesa where codigo = 13"), "L");
  EXPECT_TRUE(Impressora(1).Trabalhos(1000ms).empty());
  EXPECT_TRUE(janela.timerAtivo);
}

}  // namespace

}  // namespace pos::dispatch
