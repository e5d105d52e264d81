// The table-status monitor, the error log, the setting look-ups and the
// printed-items listing against a real MariaDB. No counter has a printer
// here, so every ticket is refused and nothing is printed.
#include <set>

#include "dispatch/printed_listing.h"
#include "tests/integration/dispatch_fixture.h"

namespace pos::dispatch {

namespace {

using Monitor = CozinhaTeste;

// Returns a date that is never today: the previous day of the same month, or, on the first day of
// a month, the fifteenth of June of the year before, since decrementing day 1 would give day 0.
db::TDbDateTime Ontem() {
  db::TDbDateTime d = db::TDbDateTime::Today();
  // Good enough for a date that differs from today.
  if (d.Dia > 1) {
    --d.Dia;
  } else {
    d = db::TDbDateTime::Date(d.Ano - 1, 6, 15);
  }
  return d;
}

// Each case creates its own table in a given status with some open items, some X items and some X
// items dated yesterday; one cycle must leave the status in the last column, e.g. L with one open
// and one X item becomes P, while L with only yesterday's items stays L.
TEST_F(Monitor, EveryTableGetsTheStatusItsItemsOfTheBusinessDateCall) {
  struct Caso {
    const char* atual;
    // abertos counts items created with the default status, x counts items of status X, and
    // deOutroDia counts X items dated yesterday, which must not be counted.
    int abertos, x, deOutroDia;
    const char* esperado;
  } casos[] = {
      {"L", 1, 0, 0, "C"}, {"L", 1, 1, 0, "P"}, {"L", 0, 1, 0, "F"}, {"L", 0, 0, 2, "L"},
      {"C", 0, 0, 0, "L"}, {"F", 2, 0, 0, "C"}, {"O", 0, 1, 0, "F"}, {"O", 1, 1, 0, "P"},
      {"P", 0, 1, 0, "P"}, {"P", 1, 0, 0, "C"}, {"P", 0, 0, 1, "L"}, {"S", 0, 0, 0, "S"},
      {"S", 1, 0, 0, "S"}, {"S", 0, 1, 0, "F"}, {"S", 1, 1, 0, "P"}, {"B", 1, 1, 0, "B"},
      {"R", 0, 0, 0, "R"}, {"Z", 1, 0, 0, "Z"}, {"P", 0, 0, 0, "L"},
  };
  // Clears the fixture's tables so that only the cases' tables, numbered from 101 in case order,
  // exist for the monitor.
  banco->Exec("delete from mesa");
  int mesa = 100;
  for (const Caso& c : casos) {
    ++mesa;
    banco->Exec("insert into mesa (codigo, nome, status) values (" + std::to_string(mesa) + ", 'M', '" +
                c.atual + "')");
    for (int i = 0; i < c.abertos; ++i) NovoItem({{"mesa", mesa}});
    for (int i = 0; i < c.x; ++i) NovoItem({{"mesa", mesa}, {"status", "X"}});
    for (int i = 0; i < c.deOutroDia; ++i) {
      NovoItem({{"mesa", mesa}, {"status", "X"}, {"data", db::TDbValue::Date(Ontem())}});
    }
  }
  despacho->Timer1Timer();
  ASSERT_EQ(janela.ErroCiclo(), "");
  EXPECT_TRUE(janela.timerAtivo);
  // Restarts from 100 so that the check walks the same table numbers that the setup loop assigned.
  mesa = 100;
  for (const Caso& c : casos) {
    ++mesa;
    EXPECT_EQ(banco->Valor("select status from mesa where codigo = " + std::to_string(mesa)),
              c.esperado)
        << "table " << mesa << " was " << c.atual << " with " << c.abertos << " A, " << c.x
        << " X";
  }
}

// Table 12 goes from C to L, so its pending cancelled item (pedido 0) is released with pedido -1;
// the one already ordered keeps 3, and table 13 stays B, so its cancelled item keeps 0.
TEST_F(Monitor, FreedTableReleasesItsPendingCancelledItemsOnly) {
  const int64_t cancelado = NovoItem({{"status", "C"}});
  const int64_t canceladoJaPedido = NovoItem({{"status", "C"}, {"pedido", 3}});
  const int64_t outraMesa = NovoItem({{"status", "C"}, {"mesa", 13}});
  banco->Exec("update mesa set status = 'C' where codigo = 12");
  banco->Exec("update mesa set status = 'B' where codigo = 13");
  despacho->Timer1Timer();
  EXPECT_EQ(banco->Valor("select status from mesa where codigo = 12"), "L");
  EXPECT_EQ(Campo(cancelado, "pedido"), "-1");
  EXPECT_EQ(Campo(canceladoJaPedido, "pedido"), "3");
  EXPECT_EQ(Campo(outraMesa, "pedido"), "0");
}

// With the business date set to yesterday, the item dated yesterday makes table 12 C, while
// today's open item at table 13 is ignored and that table stays L.
TEST_F(Monitor, CountsFollowTheErpBusinessDate) {
  banco->Admin().Execute("update parametros set databaseatendimento = :d",
                         {{"d", db::TDbValue::Date(Ontem())}});
  NovoItem({{"data", db::TDbValue::Date(Ontem())}});  // open yesterday: counted
  NovoItem({{"mesa", 13}});                       // open today: not counted
  despacho->Timer1Timer();
  EXPECT_EQ(banco->Valor("select status from mesa where codigo = 12"), "C");
  EXPECT_EQ(banco->Valor("select status from mesa where codigo = 13"), "L");
  const db::TDbDateTime d = despacho->retornaDataBaseAtendimento();
  EXPECT_EQ(d, Ontem());
  // A null business date makes the look-up fall back to today's date.
  banco->Exec("update parametros set databaseatendimento = null");
  EXPECT_EQ(despacho->retornaDataBaseAtendimento(), db::TDbDateTime::Today());
}

// The trigger makes every update of mesa fail, so each cycle's monitor run fails once; the literal
// 'caixa''s' is SQL for caixa's, and the double quotes must reach the log row unchanged.
TEST_F(Monitor, FailureIsLoggedWithItsMessageQuotesIncludedAndPollingGoesOn) {
  banco->Exec("update mesa set status = 'C' where codigo = 13");
  // The ERP refuses to change the table, with a message holding quotes.
  banco->Exec(
      "create trigger mesa_recusa before update on mesa for each row "
      "signal sqlstate '45000' set message_text = 'mesa \"bloqueada\" pelo caixa''s'");
  for (int ciclo = 0; ciclo < 2; ++ciclo) despacho->Timer1Timer();
  EXPECT_TRUE(janela.avisos.empty());
  EXPECT_EQ(janela.ErroCiclo(), "");
  EXPECT_TRUE(janela.timerAtivo);
  // Exactly one row per cycle shows that the failure is logged and not raised, so the window gets
  // no warning and the timer stays on.
  EXPECT_EQ(banco->Valor("select count(*) from log"), "2");  // one per cycle
  EXPECT_EQ(banco->Valor("select obs from log limit 1"),
            "ERRO AO ATUALIZAR STATUS DE MESA.ERRO: mesa \"bloqueada\" pelo caixa's");
  EXPECT_EQ(banco->Valor("select concat(empresa, '/', usuario, '/', setor, '/', acao) from log limit 1"),
            "1/0/0/A");
  EXPECT_EQ(banco->Valor("select data = current_date and hora is not null from log limit 1"), "1");
}

TEST_F(Monitor, NoTablesRunsNoScript) {
  banco->Exec("delete from mesa");
  despacho->Timer1Timer();
  const uint64_t primeiro = despacho->ComandosEnviados();
  // Taking control (the lock and the row saying who holds it), parameters,
  // the settings, the ticket journal (its two tables, its open tickets), 10
  // selections, business date, tables, pruning the journal (two).
  EXPECT_EQ(primeiro, 3u + 1u + 1u + 3u + 10u + 1u + 1u + 2u);
  // The second cycle already holds control, so only the settings, the ten selections, the business
  // date and the table read are sent; with no tables, no script follows and nothing is logged.
  despacho->Timer1Timer();
  EXPECT_EQ(despacho->ComandosEnviados() - primeiro, 1u + 10u + 1u + 1u);
  EXPECT_EQ(banco->Valor("select count(*) from log"), "0");
}

using Settings = CozinhaTeste;

// With "C" the value of the first row comes back, or "" when there is none; with "E" the statement
// is executed and "OK" returned; a failure throws with the statement wrapped in quotes and \r
// separators, followed by the server's message.
TEST_F(Settings, RetornaValorRunsOrExecutesAndNamesTheStatementOnFailure) {
  EXPECT_EQ(despacho->RetornaValor("select fantasia from parametros", "C"), "Cantina São João");
  EXPECT_EQ(despacho->RetornaValor("select fantasia from parametros where empresa = 9", "C"), "");
  EXPECT_EQ(despacho->RetornaValor("update parametros set fantasia = 'X'", "E"), "OK");
  EXPECT_EQ(banco->Valor("select fantasia from parametros"), "X");
  try {
    despacho->RetornaValor("select nada from tabela_inexistente", "C", "");
    FAIL() << "no error";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()),
              "Erro na execução do SQL: \r \"select nada from tabela_inexistente\n\" \r ERRO: Table '" +
                  banco->Nome() + ".tabela_inexistente' doesn't exist");
  }
}

// The look-up uses the window's company, so the same name gives S for company 1 and N for company
// 2; an unknown name gives "".
TEST_F(Settings, SettingIsReadForTheWindowsCompanyWithItsNameBound) {
  Parametrizar("IMPRIME_FINALIZADOS", "S");
  banco->Exec("insert into parametrizacao (campo, valor, empresa) values ('IMPRIME_FINALIZADOS', 'N', 2)");
  EXPECT_EQ(despacho->getParametrizacao("IMPRIME_FINALIZADOS"), "S");
  janela.empresa = "2";
  EXPECT_EQ(despacho->getParametrizacao("IMPRIME_FINALIZADOS"), "N");
  EXPECT_EQ(despacho->getParametrizacao("NAO_EXISTE"), "");
  // The quote-laden name is bound as a value, so it matches no row and gives "" instead of
  // widening the query.
  EXPECT_EQ(despacho->getParametrizacao("X' or '1'='1"), "");
  janela.empresa = "2 or 1=1";
  // A company that is not a plain number is refused with invalid_argument before any query result
  // is used.
  EXPECT_THROW(despacho->getParametrizacao("IMPRIME_FINALIZADOS"), std::invalid_argument);
}

// The look-up takes the first of two rows, so cancelled items are not printed, and the lower-case
// name still matches, so finished items are; the cycle must read both settings with those same
// results.
TEST_F(Settings, CycleReadsBothSettingsAtOnceWithTheValuesTheirLookupsGive) {
  InstalarFilas(1);
  // Two rows of one setting (the look-up takes the first) and a name in
  // other letters (the ERP's collation matches it).
  Parametrizar("IMPRIME_CANCELADOS_BALCAO", "N");
  Parametrizar("IMPRIME_CANCELADOS_BALCAO", "S");
  Parametrizar("imprime_finalizados", "S");
  ASSERT_EQ(despacho->getParametrizacao("IMPRIME_CANCELADOS_BALCAO"), "N");
  ASSERT_EQ(despacho->getParametrizacao("IMPRIME_FINALIZADOS"), "S");
  const int64_t finalizado = NovoItem({{"status", "F"}});
  const int64_t cancelado = NovoItem({{"status", "C"}, {"mesa", 13}});
  despacho->Timer1Timer();
  ASSERT_EQ(janela.ErroCiclo(), "");
  EXPECT_TRUE(Impresso(finalizado));
  EXPECT_FALSE(Impresso(cancelado));
}

TEST_F(Settings, ImprimirPedidosOnItsOwnReadsTheSettingsItself) {
  InstalarFilas(1);
  despacho->Timer1Timer();  // takes control; nothing to print
  Parametrizar("IMPRIME_FINALIZADOS", "S");
  const int64_t item = NovoItem({{"status", "F"}});
  const uint64_t antes = despacho->ComandosEnviados();
  despacho->ImprimirPedidos("P", false, 1);
  EXPECT_TRUE(Impresso(item));
  // The settings, the selection, the database's time, the ticket's journal
  // row and its item, and the marking with the journal's acceptance in one
  // transaction (its start, two statements, its commit).
  EXPECT_EQ(despacho->ComandosEnviados() - antes, 3u + 2u + 4u);
}

// Dropping the settings table makes the cycle's first look-up fail, and the error shown carries
// the statement with its company already filled in.
TEST_F(Settings, FailingLookupEndsTheCycleWithTheStatementAndItsValuesAndPollingGoesOn) {
  const int64_t item = NovoItem();
  banco->Exec("update mesa set status = 'C' where codigo = 13");
  banco->Exec("drop table parametrizacao");
  despacho->Timer1Timer();
  EXPECT_EQ(janela.ErroCiclo(),
            "Erro na execução do SQL: \r \"select valor from parametrizacao where campo = "
            "'IMPRIME_CANCELADOS_BALCAO' and empresa = 1\n\" \r ERRO: Table '" +
                banco->Nome() + ".parametrizacao' doesn't exist");
  // The failure reaches the window as exactly one warning, the same text as the cycle error.
  ASSERT_EQ(janela.avisos.size(), 1u);
  EXPECT_EQ(janela.avisos[0], janela.ErroCiclo());
  EXPECT_TRUE(janela.timerAtivo);  // the next cycle tries again
  EXPECT_FALSE(Impresso(item));
  // The cycle ends before the monitor runs, so table 13 keeps C and the item stays unprinted.
  EXPECT_EQ(banco->Valor("select status from mesa where codigo = 13"), "C");  // no monitor
}

using Listing = CozinhaTeste;

// Only items printed on the given date are listed, in descending code order; the unprinted item
// and yesterday's item are left out, leaving five.
TEST_F(Listing, ShowsThePrintedItemsOfTheDayNewestFirstWithNamesSpelledOut) {
  const db::TDbDateTime hoje = db::TDbDateTime::Today();
  const int64_t mesa =
      NovoItem({{"impresso", 1},
                {"hora_entregue", db::TDbValue::Time(db::TDbDateTime::Time(20, 5))},
                {"comanda", 8},
                {"quantidade", 1.5}});
  const int64_t cliente = NovoItem({{"impresso", 1}, {"tipo", "D"}, {"cliente", 1}, {"retirar", "JOAO"},
                                    {"status", "F"}});
  const int64_t viagem = NovoItem({{"impresso", 1}, {"tipo", "V"}, {"retirar", "MARIA"}, {"status", "C"}});
  const int64_t balcao = NovoItem({{"impresso", 1}, {"tipo", "B"}, {"cliente", 0}, {"status", "X"}});
  const int64_t estranho = NovoItem({{"impresso", 1}, {"tipo", "Q"}});
  NovoItem();                                                        // not printed
  NovoItem({{"impresso", 1}, {"data", db::TDbValue::Date(Ontem())}});  // another day

  const auto itens = ListarImpressos(conexao, hoje);
  ASSERT_EQ(itens.size(), 5u);
  // The unknown type letter Q is listed with an empty type name.
  EXPECT_EQ(itens[0].codigo, estranho);
  EXPECT_EQ(itens[0].tipo, "");
  EXPECT_EQ(itens[1].codigo, balcao);
  EXPECT_EQ(itens[1].tipo, "BALCAO");
  // Status X has no situation name and shows as "".
  EXPECT_EQ(itens[1].situacao, "");
  EXPECT_EQ(itens[2].codigo, viagem);
  EXPECT_EQ(itens[2].tipo, "VIAGEM");
  // For a takeaway item, the client column shows the name in retirar.
  EXPECT_EQ(itens[2].cliente, "MARIA");
  EXPECT_EQ(itens[2].situacao, "Cancelado");
  EXPECT_EQ(itens[3].codigo, cliente);
  EXPECT_EQ(itens[3].tipo, "DELIVERY");
  // For a delivery item with client 1, the client column shows that client's stored name instead
  // of retirar.
  EXPECT_EQ(itens[3].cliente, "Padaria Estrela Ltda");
  EXPECT_EQ(itens[3].situacao, "Finalizado");
  EXPECT_EQ(itens[4].codigo, mesa);
  EXPECT_EQ(itens[4].tipo, "MESA");
  EXPECT_EQ(itens[4].situacao, "Aberto");
  EXPECT_EQ(itens[4].mesa, "12");
  EXPECT_EQ(itens[4].comanda, "8");
  EXPECT_EQ(itens[4].cod, "500");
  EXPECT_EQ(itens[4].produto, "100");
  EXPECT_EQ(itens[4].nomeproduto, "PIZZA GRANDE (ITEM)");
  // The quantity uses a decimal comma and the delivery time is shown as hours and minutes only.
  EXPECT_EQ(itens[4].quantidade, "1,5");
  EXPECT_EQ(itens[4].hora_entregue, "20:05");
  EXPECT_EQ(itens[4].nomeatendente, "ana");
  EXPECT_EQ(itens[4].data, db::FormatDate(hoje));
}

// The MariaDB sequence table inserts 1005 printed items for today in one statement; the listing
// caps at 1000, keeping the newest.
TEST_F(Listing, ADayWithMoreThanAThousandShowsTheThousandNewest) {
  banco->Exec(
      "insert into items_atendimento (data, mesa, pedido, status, produto, quantidade, entregue, "
      "tipo, impresso) select current_date, 12, 0, 'A', 100, 1, 1, 'P', 1 from seq_1_to_1005");
  const int64_t maior = std::stoll(banco->Valor("select max(codigo) from items_atendimento"));
  const auto itens = ListarImpressos(conexao, db::TDbDateTime::Today());
  ASSERT_EQ(itens.size(), 1000u);
  // The first entry is the highest code and the last is 999 below it, so the test expects the
  // inserted codes to be consecutive.
  EXPECT_EQ(itens.front().codigo, maior);
  EXPECT_EQ(itens.back().codigo, maior - 999);
}

}  // namespace

}  // namespace pos::dispatch
