// Tickets followed to their end through the journal, against a real MariaDB
// and real CUPS queues: a job that CUPS cancels or loses prints again headed
// REIMPRESSÃO, a ticket whose send is in doubt is settled with CUPS instead
// of printed twice, and a database user that may not create the journal
// still prints.
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/integration/dispatch_fixture.h"

namespace pos::dispatch {

namespace {

using namespace std::chrono_literals;

class Journal : public CozinhaTeste {
 protected:
  // Points queue `fila` at the printer listening on loopback port `porta`.
  static void Apontar(const std::string& fila, int porta) {
    ASSERT_EQ(std::system(("lpadmin -p " + fila + " -v socket://127.0.0.1:" + std::to_string(porta) +
                           " >/dev/null 2>&1")
                              .c_str()),
              0);
  }
  std::string Ticket(const std::string& campo, const std::string& onde) {
    return banco->Valor("select " + campo + " from controle_impressao_ticket where " + onde);
  }
  // Waits (bounded) until `cond` holds.
  template <typename F>
  static bool Esperar(F cond, std::chrono::milliseconds limite = 15s) {
    const auto fim = std::chrono::steady_clock::now() + limite;
    while (!cond()) {
      if (std::chrono::steady_clock::now() > fim) return false;
      std::this_thread::sleep_for(100ms);
    }
    return true;
  }
};

// A job that someone cancels in the queue while the printer cannot take it:
// the fast lane sees it, the next cycle prints the ticket again with the
// reason on its head, and the operator is told once, naming the counter and
// the item.
TEST_F(Journal, CancelledJobPrintsAgainHeadedWithTheReason) {
  InstalarFilas(1);
  const std::string fila = filas[0]->Nome();
  Apontar(fila, 9);  // nobody listens there: the printer is off
  despacho->SondaAtiva = true;
  despacho->IntervaloSondaMs = 0;
  const int64_t item = NovoItem();
  despacho->Timer1Timer();
  ASSERT_TRUE(Impresso(item));  // the ERP's contract: marked once CUPS took it
  ASSERT_EQ(Ticket("estado", "1 = 1"), "F");
  const std::string trabalho = Ticket("trabalho", "1 = 1");
  ASSERT_NE(trabalho, "0");

  ASSERT_EQ(std::system(("cancel -a " + fila + " >/dev/null 2>&1").c_str()), 0);
  EXPECT_TRUE(Esperar([&] { return despacho->Sondar(); }));
  Apontar(fila, Impressora(1).Porta());  // the printer is back
  despacho->Timer1Timer();
  EXPECT_EQ(janela.ErroCiclo(), "");
  const auto jobs = Impressora(1).EsperarTrabalhos(1);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_TRUE(Contem(jobs[0], "REIMPRESSÃO"));
  EXPECT_TRUE(Contem(jobs[0], "trabalho cancelado na fila"));
  EXPECT_TRUE(Contem(jobs[0], "1 - PIZZA GRANDE"));
  ASSERT_EQ(janela.avisos.size(), 1u);
  EXPECT_EQ(janela.avisos[0], "Balcão 1 — " + fila + ": o ticket do item " + std::to_string(item) +
                                  " não foi impresso (trabalho cancelado na fila); ele é impresso "
                                  "de novo com o título REIMPRESSÃO.");
  EXPECT_EQ(Ticket("concat(estado, ' ', motivo)", "trabalho = " + trabalho),
            "R trabalho cancelado na fila");
  EXPECT_EQ(Ticket("count(*)", "reimpressao_de is not null"), "1");

  // Followed to its end: once CUPS completes the reprint, its row closes and
  // nothing prints again.
  EXPECT_TRUE(Esperar([&] {
    despacho->Timer1Timer();
    return Ticket("estado", "reimpressao_de is not null") == "I";
  }));
  EXPECT_EQ(Impressora(1).Trabalhos(1500ms).size(), 1u);
  EXPECT_EQ(janela.avisos.size(), 1u);
  EXPECT_FALSE(despacho->Sondar());
}

// A queue deleted with its jobs: they are lost, and print again on the queue
// the counter has now.
TEST_F(Journal, JobsOfADeletedQueueAreLostAndPrintOnTheCountersQueue) {
  InstalarFilas(2);
  const std::string velha = filas[0]->Nome();
  Apontar(velha, 9);
  const int64_t a = NovoItem();
  const int64_t b = NovoItem();
  despacho->Timer1Timer();
  ASSERT_EQ(Ticket("count(*)", "estado = 'F'"), "2");
  filas[0]->Remover();
  janela.impressora[1] = filas[1]->Nome();  // counter 1 now prints on the second queue
  despacho->Timer1Timer();
  const auto jobs = Impressora(2).EsperarTrabalhos(2);
  ASSERT_EQ(jobs.size(), 2u);
  for (const std::string& j : jobs) {
    EXPECT_TRUE(Contem(j, "REIMPRESSÃO"));
    EXPECT_TRUE(Contem(j, "perdido pelo servidor de impressão: a fila " + velha + " não existe mais"));
  }
  // One notice for the counter's lost tickets.
  ASSERT_EQ(janela.avisos.size(), 1u);
  EXPECT_EQ(janela.avisos[0], "Balcão 1 — " + velha + ": os 2 tickets dos itens " + std::to_string(a) +
                                  ", " + std::to_string(b) +
                                  " não foram impressos (perdido pelo servidor de impressão: a fila " +
                                  velha + " não existe mais); eles são impressos de novo com o título "
                                  "REIMPRESSÃO.");
}

// Killed after writing a ticket's row and before sending it: nothing reached
// CUPS, so the row is closed as never sent and the item prints once, by the
// walk, without a reprint heading.
TEST_F(Journal, TicketInDoubtThatNeverReachedCupsPrintsOnce) {
  InstalarFilas(1);
  despacho->Timer1Timer();  // creates the journal
  const int64_t item = NovoItem();
  banco->Exec(
      "insert into controle_impressao_ticket (empresa, balcao, fila, modelo, itens, texto, estado, "
      "criado) values (1, 1, '" + filas[0]->Nome() + "', 'EPSON', '" + std::to_string(item) +
      "', 'x', 'E', now())");
  // A new controller, as after a restart.
  despacho = std::make_unique<TDespachoCozinha>(janela, conexao, *PosPrinter1);
  despacho->Timer1Timer();
  EXPECT_EQ(janela.ErroCiclo(), "");
  EXPECT_EQ(Ticket("concat(estado, ' ', motivo)", "texto = 'x'"),
            "N sem trabalho no servidor de impressão");
  EXPECT_TRUE(Impresso(item));
  const auto jobs = Impressora(1).Trabalhos(1500ms);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_FALSE(Contem(jobs[0], "REIMPRESSÃO"));
}

// A database user that may not create tables: told once what to run, and
// the kitchen prints as it always did.
TEST_F(Journal, UserWithoutCreateRightIsToldOnceAndStillPrints) {
  InstalarFilas(1);
  const std::string usuario = "semcreate_" + std::to_string(::getpid());
  banco->Exec("drop user if exists '" + usuario + "'@'%'");
  banco->Exec("create user '" + usuario + "'@'%' identified by 'x'");
  banco->Exec("grant select, insert, update, delete on " + banco->Nome() + ".* to '" + usuario + "'@'%'");
  db::TDbConnectionParams p = banco->Params();
  p.User = usuario;
  p.Password = "x";
  conexao.Configure(p);
  const int64_t a = NovoItem();
  despacho->Timer1Timer();
  const int64_t b = NovoItem();
  despacho->Timer1Timer();
  EXPECT_EQ(janela.ErroCiclo(), "");
  EXPECT_TRUE(Impresso(a));
  EXPECT_TRUE(Impresso(b));
  EXPECT_EQ(Impressora(1).EsperarTrabalhos(2).size(), 2u);
  ASSERT_EQ(janela.avisos.size(), 1u);
  EXPECT_NE(janela.avisos[0].find("/usr/share/controle-impressao/controle_impressao_tickets.sql"),
            std::string::npos)
      << janela.avisos[0];
  EXPECT_NE(janela.avisos[0].find("CREATE command denied"), std::string::npos) << janela.avisos[0];
  banco->Exec("drop user '" + usuario + "'@'%'");
}

// A counter that cannot print at all (an unknown model) writes no journal
// row cycle after cycle: nothing was sent, nothing is to follow.
TEST_F(Journal, ACounterRefusedBeforeSendingWritesNoRow) {
  InstalarFilas(1);
  janela.modelo[1] = "HAL9000";
  const int64_t item = NovoItem();
  despacho->Timer1Timer();
  despacho->Timer1Timer();
  EXPECT_EQ(janela.Balcao(1).Problema, "Modelo de impressora desconhecido: \"HAL9000\"");
  EXPECT_FALSE(Impresso(item));
  EXPECT_EQ(banco->Valor("select count(*) from controle_impressao_ticket"), "0");
}

// Ended tickets older than the days kept go, with their items; an open one
// (another company's, which this controller does not follow) stays however
// old.
TEST_F(Journal, OldEndedTicketsArePruned) {
  InstalarFilas(1);
  despacho->Timer1Timer();  // creates the journal, and prunes once an hour
  banco->Exec(
      "insert into controle_impressao_ticket (codigo, empresa, balcao, fila, modelo, itens, texto, "
      "trabalho, estado, criado) values "
      "(101, 1, 1, 'f', 'EPSON', '1', 'x', 7, 'I', now() - interval 4 day), "
      "(102, 2, 1, 'f', 'EPSON', '2', 'x', 8, 'F', now() - interval 4 day), "
      "(103, 1, 1, 'f', 'EPSON', '3', 'x', 9, 'I', now() - interval 1 day)");
  banco->Exec("insert into controle_impressao_ticket_item (item, ticket) values (1, 101), (2, 102), (3, 103)");
  despacho = std::make_unique<TDespachoCozinha>(janela, conexao, *PosPrinter1);
  despacho->Timer1Timer();
  EXPECT_EQ(banco->Valor("select group_concat(codigo order by codigo) from controle_impressao_ticket"),
            "102,103");
  EXPECT_EQ(banco->Valor("select group_concat(ticket order by ticket) from controle_impressao_ticket_item"),
            "102,103");
}

}  // namespace

}  // namespace pos::dispatch
