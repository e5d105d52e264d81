// Whole polling cycles against a real MariaDB and real CUPS queues: what each
// printer receives, which items are marked, and what the operator is shown.
#include <chrono>
#include <set>

#include "tests/integration/dispatch_fixture.h"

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

  EXPECT_TRUE(janela.mensagens.empty()) << janela.mensagens.front();
  EXPECT_TRUE(janela.erros.empty()) << janela.erros.front();
  EXPECT_TRUE(janela.timerAtivo);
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
        " 19:42 HORA IMP: 00:00", "MESA    : ## 12 ##", "COMANDA : 33", "Código  : ",
        "0,5 - PIZZA GRANDE (ITEM)",  // produto2 above 0: the item's own name
        "1/2 : CALABRESA", "1/2 : MUÇARELA", "BORDA 1/2 : CATUPIRY", "BORDA 1/2 : CHEDDAR",
        "OBS: SEM CEBOLA", "              SENHA: 57"}) {
    EXPECT_TRUE(Contem(t, texto)) << texto;
  }
  // The tags became control sequences: none reaches the paper.
  EXPECT_EQ(t.find("<e>"), std::string::npos);
  EXPECT_EQ(t.find("</corte_parcial>"), std::string::npos);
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
  EXPECT_TRUE(Contem(jobs[0], "ATENDENTE:  DATA: 30/12/1899 00:00 HORA IMP: 00:00"));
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
    ASSERT_TRUE(janela.erros.empty()) << janela.erros.front();
    for (size_t i = 0; i < itens.size(); ++i) {
      EXPECT_EQ(Impresso(codigos[i]), itens[i].*r.esperado)
          << itens[i].nome << " with cancelados=" << (r.cancelados ? r.cancelados : "-")
          << " finalizados=" << (r.finalizados ? r.finalizados : "-");
    }
  }
}

// The counter's printer and model as shown in the window decide whether a
// ticket is submitted; a refused ticket leaves its item pending.
TEST_F(Cycle, RefusedSubmissionsLeaveTheItemPendingAndSendNothing) {
  InstalarFilas(1);
  struct Caso {
    const char* modelo;
    bool comFila;
    bool imprime;
  } casos[] = {
      {"EPSON", true, true},     {"epson", true, false}, {"", true, false},
      {"EPSON", false, false},   {"DATECS", true, true}, {"SUNMI", true, true},
      {"BEMATECH", true, true},  {"EPSON ", true, false},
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
    EXPECT_TRUE(janela.mensagens.empty());
    EXPECT_TRUE(janela.timerAtivo);
  }
  EXPECT_EQ(Impressora(1).Trabalhos(1500ms).size(), trabalhos);
}

TEST_F(Cycle, QueueNotInstalledShowsThePrintFailureAndStopsTheCycle) {
  InstalarFilas(2);
  janela.impressora[1] = "fila_que_nao_existe_" + std::to_string(::getpid());
  const int64_t primeiro = NovoItem();
  const int64_t segundo = NovoItem();
  const int64_t outroBalcao = NovoItem({{"produto", 102}});
  banco->Exec("update mesa set status = 'C' where codigo = 13");  // the monitor would free it
  despacho->Timer1Timer();
  ASSERT_EQ(janela.mensagens.size(), 1u);
  EXPECT_EQ(janela.mensagens[0].rfind("Falha ao imprimir :", 0), 0u) << janela.mensagens[0];
  EXPECT_NE(janela.mensagens[0].find(janela.impressora[1]), std::string::npos) << janela.mensagens[0];
  EXPECT_TRUE(janela.erros.empty());
  EXPECT_FALSE(janela.timerAtivo);
  EXPECT_FALSE(Impresso(primeiro));
  EXPECT_FALSE(Impresso(segundo));
  EXPECT_FALSE(Impresso(outroBalcao));  // the remaining counters were skipped
  EXPECT_TRUE(Impressora(2).Trabalhos(1500ms).empty());
  EXPECT_EQ(banco->Valor("select status from mesa where codigo = 13"), "C");

  // The operator picks the right queue and switches polling on again: the
  // engine was left ready to be pointed at another queue.
  janela.impressora[1] = filas[0]->Nome();
  despacho->Timer1Timer();
  EXPECT_EQ(janela.mensagens.size(), 1u);
  EXPECT_TRUE(janela.timerAtivo);
  EXPECT_EQ(Impressora(1).EsperarTrabalhos(2).size(), 2u);
  EXPECT_TRUE(Impresso(primeiro));
  EXPECT_TRUE(Impresso(segundo));
  EXPECT_TRUE(Impresso(outroBalcao));
}

TEST_F(Cycle, UnreachableDatabaseShowsTheConnectionErrorOnceAndLeavesPollingOff) {
  InstalarFilas(1);
  NovoItem();
  TDbConnectionParams p = banco->Params();
  p.Port = 1;  // nobody listens there
  p.Socket.clear();
  conexao.Configure(p);
  despacho->Timer1Timer();
  ASSERT_EQ(janela.mensagens.size(), 1u);
  EXPECT_EQ(janela.mensagens[0].rfind("Erro na conexão: ", 0), 0u) << janela.mensagens[0];
  EXPECT_GT(janela.mensagens[0].size(), std::string("Erro na conexão: ").size());
  EXPECT_FALSE(janela.timerAtivo);
  EXPECT_FALSE(conexao.Connected());

  // The next opening connects again with the settings in force then.
  conexao.Configure(banco->Params());
  despacho->Timer1Timer();
  EXPECT_EQ(janela.mensagens.size(), 1u);
  EXPECT_TRUE(janela.timerAtivo);
  EXPECT_EQ(Impressora(1).EsperarTrabalhos(1).size(), 1u);
}

TEST_F(Cycle, CompanyThatIsNotANumberIsAConnectionErrorAndNothingIsSent) {
  InstalarFilas(1);
  const int64_t item = NovoItem();
  for (const char* empresa : {"abc", "1 or 1=1", ""}) {
    janela.mensagens.clear();
    janela.empresa = empresa;
    despacho->Timer1Timer();
    ASSERT_EQ(janela.mensagens.size(), 1u) << empresa;
    EXPECT_EQ(janela.mensagens[0],
              std::string("Erro na conexão: Número da empresa inválido: \"") + empresa +
                  "\" não é um número inteiro");
    EXPECT_FALSE(janela.timerAtivo);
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
  EXPECT_TRUE(janela.mensagens.empty());
  EXPECT_TRUE(janela.erros.empty());
  EXPECT_TRUE(janela.timerAtivo);
  EXPECT_TRUE(Impresso(a));
  EXPECT_FALSE(Impresso(b));
  janela.aoProcessarEventos = nullptr;
  despacho->Timer1Timer();
  EXPECT_TRUE(Impresso(b));
  EXPECT_EQ(Impressora(1).EsperarTrabalhos(2).size(), 2u);
}

TEST_F(Cycle, DatabaseLostMidCycleEndsWithAClearMessageAndNoUnprintedItemMarked) {
  InstalarFilas(1);
  const int64_t a = NovoItem();
  const int64_t b = NovoItem();
  janela.aoProcessarEventos = [&] {
    if (janela.eventosProcessados == 2) {
      banco->Exec("kill connection " + DbSelectValue(conexao, "select connection_id()"));
    }
  };
  despacho->Timer1Timer();
  // The second ticket was printed; marking it found the session gone.
  ASSERT_EQ(janela.mensagens.size(), 1u);
  EXPECT_EQ(janela.mensagens[0].rfind("Falha ao imprimir :", 0), 0u) << janela.mensagens[0];
  EXPECT_FALSE(janela.timerAtivo);
  EXPECT_TRUE(Impresso(a));
  EXPECT_FALSE(Impresso(b));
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
