// The table monitor against the way it used to work, on the same data: one
// script holding an update for every table that derives a letter (a no-op
// when the letter is the one it has) and a release for every free table.
// The monitor now reads more and writes only what changes something; the
// tables, the items and the log rows must come out the same.
#include <cstdint>
#include <string>

#include "tests/integration/dispatch_fixture.h"

namespace pos::dispatch {

namespace {

// The monitor as it was: its query, its transition table and its script.
const char* const kConsultaAntiga =
    "select mesa.codigo as mesa, mesa.status,        (select count(codigo) qtde from "
    "items_atendimento i where i.status = \"A\" and i.mesa = mesa.codigo            and i.data "
    "= :data) qtdea,        (select count(codigo) qtde from items_atendimento i where i.status = "
    "\"X\" and i.mesa = mesa.codigo            and i.data = :data) qtdex   from mesa   order by "
    "mesa.codigo";

// "" keeps the status.
std::string LetraAntiga(const std::string& atual, bool a, bool x) {
  if (atual == "L" || atual == "C" || atual == "F" || atual == "O") return a && x ? "P" : a ? "C" : x ? "F" : "L";
  if (atual == "P") return a && x ? "P" : a ? "C" : x ? "P" : "L";
  if (atual == "S") return a && x ? "P" : a ? "S" : x ? "F" : "";
  if (atual == "B" || atual == "R") return atual;
  return "";
}

void MonitorAntigo(db::TDbConnection& c, const db::TDbDateTime& data) {
  try {
    db::TDbQuery q(c);
    q.SetSQL(kConsultaAntiga);
    q.SetParam("data", db::TDbValue::Date(data));
    q.Open();
    if (q.Eof()) return;
    db::TDbScriptRunner script(c);
    for (; !q.Eof(); q.Next()) {
      const std::string novo = LetraAntiga(q.FieldByName("status").AsString(),
                                           q.FieldByName("qtdea").AsInteger() > 0,
                                           q.FieldByName("qtdex").AsInteger() > 0);
      if (novo.empty()) continue;
      const std::string mesa = q.FieldByName("mesa").AsString();
      script.Add("update mesa    set status = '" + novo + "' where codigo = " + mesa +
                 "   and status <> '" + novo + "'; ");
      if (novo == "L") {
        script.Add("update items_atendimento    set pedido = -1  where mesa = " + mesa +
                   "   and pedido = 0    and status = \"C\"; ");
      }
    }
    script.Execute();
  } catch (const std::exception& e) {
    c.Execute(
        "insert into log (empresa, usuario, setor, data, hora, acao, obs)values(1, 0, 0, :data,"
        "current_time, \"A\", :obs)",
        {{"data", db::TDbValue::Date(db::TDbDateTime::Today())},
         {"obs", std::string("ERRO AO ATUALIZAR STATUS DE MESA.ERRO: ") + e.what()}});
  }
}

// A small deterministic generator, so that both databases get the same rows.
class TSorteio {
 public:
  explicit TSorteio(uint32_t semente) : FEstado(semente) {}
  uint32_t operator()(uint32_t n) {
    FEstado = FEstado * 1664525u + 1013904223u;
    return (FEstado >> 8) % n;
  }

 private:
  uint32_t FEstado;
};

// Tables in every status the monitor knows and some it does not; per table
// a few items of every kind it counts, releases or must leave alone. Every
// item is printed already, so a cycle over them prints nothing.
std::string SqlMesas(int mesas) {
  static const char* const kStatus[] = {"'L'", "'C'", "'F'", "'O'", "'P'", "'S'",
                                        "'B'", "'R'", "'Z'", "null", "'l'"};
  std::string sql = "insert into mesa (codigo, nome, status) values ";
  for (int m = 1; m <= mesas; ++m) {
    sql += (m > 1 ? ", (" : "(") + std::to_string(m) + ", 'M', " + kStatus[m % 11] + ")";
  }
  return sql;
}

std::string SqlItens(TSorteio& sorteio, int mesas, int rodada) {
  // status, pedido, whether of the business date
  static const struct {
    const char* status;
    int pedido;
    bool hoje;
  } kTipos[] = {
      {"A", 0, true},  {"X", 0, true},  {"C", 0, true}, {"C", 0, false}, {"C", -1, true},
      {"C", 3, true},  {"F", 0, true},  {"A", 0, false}, {"X", 0, false}, {"A", 5, true},
  };
  const int nTipos = static_cast<int>(sizeof kTipos / sizeof kTipos[0]);
  std::string sql =
      "insert into items_atendimento (data, mesa, pedido, status, produto, quantidade, entregue, "
      "tipo, impresso) values ";
  bool primeiro = true;
  for (int m = 1; m <= mesas + 2; ++m) {  // two tables that do not exist
    // Some tables have nothing; others up to five items.
    const uint32_t n = sorteio(3) == 0 ? 0 : sorteio(6);
    for (uint32_t i = 0; i < n; ++i) {
      const auto& t = kTipos[sorteio(static_cast<uint32_t>(nTipos))];
      sql += primeiro ? "(" : ", (";
      primeiro = false;
      sql += t.hoje ? "current_date" : "current_date - interval " + std::to_string(1 + rodada) + " day";
      sql += ", " + std::to_string(m) + ", " + std::to_string(t.pedido) + ", '" + t.status +
             "', 100, 1, 1, 'P', 1)";
    }
  }
  return primeiro ? "" : sql;
}

// The state the monitor is responsible for, as one text to compare.
std::string Estado(TBancoErpTeste& b) {
  return b.Valor("select group_concat(codigo, ':', coalesce(status, '~') order by codigo) from mesa") +
         "\n" +
         b.Valor("select group_concat(codigo, ':', pedido order by codigo) from items_atendimento") +
         "\n" +
         b.Valor("select group_concat(concat_ws('/', empresa, usuario, setor, data, acao, obs) "
                 "order by codigo separator '\n') from log");
}

class MonitorReference : public CozinhaTeste, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    CozinhaTeste::SetUp();
    try {
      referencia = std::make_unique<TBancoErpTeste>();
    } catch (const std::exception& e) {
      FAIL() << e.what();
    }
    banco->Exec("delete from mesa");
    Exec(SqlMesas(GetParam()));
  }
  // The same change in both databases.
  void Exec(const std::string& sql) {
    if (sql.empty()) return;
    banco->Exec(sql);
    referencia->Exec(sql);
  }
  // One monitor run on each side; returns the statements the monitor sent.
  uint64_t Rodar() {
    const uint64_t antes = despacho->ComandosEnviados();
    despacho->MonitorMesa();
    MonitorAntigo(referencia->Admin(), db::TDbDateTime::Today());
    return despacho->ComandosEnviados() - antes;
  }

  std::unique_ptr<TBancoErpTeste> referencia;
};

TEST_P(MonitorReference, SameTablesItemsAndLogRowsAsTheScriptThatUpdatedEveryTable) {
  const int mesas = GetParam();
  TSorteio sorteio(static_cast<uint32_t>(mesas));
  for (int rodada = 0; rodada < 4; ++rodada) {
    // New items arrive and some go (finished, moved off the date).
    Exec(SqlItens(sorteio, mesas, rodada));
    Exec("delete from items_atendimento where codigo % " + std::to_string(5 + rodada) + " = 0");
    Exec("update mesa set status = 'S' where codigo % 17 = " + std::to_string(rodada));
    Rodar();
    ASSERT_EQ(Estado(*banco), Estado(*referencia)) << "round " << rodada;
  }
  const std::string mudou = Estado(*banco);
  // Nothing changed: the monitor reads and writes nothing.
  EXPECT_EQ(Rodar(), 2u);  // the business date and the tables
  EXPECT_EQ(Estado(*banco), mudou);
  EXPECT_EQ(Estado(*banco), Estado(*referencia));

  // A table the ERP refuses to change: what came before it stays written,
  // what comes after does not, and one log row says why.
  const std::string presa = std::to_string(mesas / 2);
  Exec(SqlItens(sorteio, mesas, 9));
  Exec("update mesa set status = 'C' where codigo = " + presa);
  Exec("update items_atendimento set status = 'X', data = current_date where mesa = " + presa);
  Exec("insert into items_atendimento (data, mesa, pedido, status, impresso) values (current_date, " +
       presa + ", 0, 'X', 1)");
  Exec("create trigger mesa_recusa before update on mesa for each row begin if old.codigo = " + presa +
       " then signal sqlstate '45000' set message_text = 'mesa \"presa\" no caixa'; end if; end");
  Rodar();
  EXPECT_EQ(Estado(*banco), Estado(*referencia));
  EXPECT_EQ(banco->Valor("select count(*) from log"), "1");
  EXPECT_NE(Estado(*banco), mudou);
}

TEST_P(MonitorReference, CycleWithNothingToPrintSendsTheSameFewStatementsForAnyNumberOfTables) {
  TSorteio sorteio(7);
  banco->Exec(SqlItens(sorteio, GetParam(), 0));
  despacho->Timer1Timer();  // takes control and settles the tables
  ASSERT_EQ(janela.ErroCiclo(), "");
  const uint64_t antes = despacho->ComandosEnviados();
  despacho->Timer1Timer();
  ASSERT_EQ(janela.ErroCiclo(), "");
  // The settings, ten selections, the business date and the tables.
  EXPECT_EQ(despacho->ComandosEnviados() - antes, 1u + 10u + 1u + 1u);
}

INSTANTIATE_TEST_SUITE_P(Mesas, MonitorReference, ::testing::Values(50, 500),
                         [](const ::testing::TestParamInfo<int>& i) {
                           return std::to_string(i.param) + "Tables";
                         });

}  // namespace

}  // namespace pos::dispatch
