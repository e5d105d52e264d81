/*
 * Checks the pure statement builders and table-status rules against exact expected text and
 * tables, so any change to a statement's spacing, order or quoting shows up here. Cauda cuts away
 * the fixed head of a selection so that the switch-driven tail can be compared whole. The monitor
 * rules are checked as full transition tables: every starting letter against every combination of
 * counts. The company-number parser is checked both for what it accepts and for naming the refused
 * text in its error.
 */
#include "dispatch/erp_schema.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace pos::dispatch {

namespace {

// The selection after its fixed head, which ends with "and ( ".
std::string Cauda(const std::string& sql) {
  // The end of the where clause shared by every selection; everything after it depends on the
  // arguments. A missing marker fails through EXPECT_NE, but the test still goes on.
  const std::string fim = "(i.status = \"C\") ) )   and ( ";
  const size_t p = sql.find(fim);
  EXPECT_NE(p, std::string::npos);
  return sql.substr(p + fim.size());
}

TEST(SelecaoPedidos, HeadSelectsPendingAndReleasedCancelledItemsWithEveryTicketColumn) {
  const std::string sql = erp::SqlSelecaoPedidos("P", false, 1, false, false);
  // rfind at position 0 returning 0 means the statement begins with this text.
  EXPECT_EQ(sql.rfind("select i.data,  i.cliente,  mesa.nome as mesa,  i.pedido, i.status,  ", 0), 0u);
  for (const char* campo :
       {"as nomeprod,", "as situacaoimpresso,", "as situacao,", "sb4.nome as nomesab4,",
        "bo2.nome as nomebor2,", "usuario.login as nomeusua  from items_atendimento as i  "}) {
    EXPECT_NE(sql.find(campo), std::string::npos) << campo;
  }
  // Items with pedido 0, plus those with pedido -1 only while their status is "C".
  EXPECT_NE(sql.find(" where ( (i.pedido = 0) or ( (i.pedido = -1) and (i.status = \"C\") ) )   and ( "),
            std::string::npos);
}

TEST(SelecaoPedidos, PiecesFollowSwitchesCounterKindAndGrouping) {
  const std::string filtros =
      "  and case when (i.tela = \"IFOOD\") then i.status_integracao not in (\"I\",\"P\") "
      "           when (i.tela = \"APP\") then i.status_integracao not in (\"N\") else true end "
      "  and (i.impresso = 0 and i.entregue <> i.quantidade) "
      "  and subgrupo.balcao = ";
  // Both switches off leave only status "A". Cancelados adds unprinted "C" items, and finalizados
  // widens "A" to "A","F". The counter number is joined straight into the text. Grouping puts
  // "mesa" for "P" or "cod" for "D" first in the order by.
  struct Caso {
    const char* tipo;
    bool agrupa;
    int balcao;
    bool cancelados, finalizados;
    std::string cauda;
  } casos[] = {
      {"P", false, 1, false, false,
       " (i.status = \"A\")  )" + filtros +
           "1  and case when 'P' = \"P\" then i.tipo = \"P\" else i.tipo <> \"P\" end "
           " order by subgrupo.ordenacao, i.codigo"},
      {"D", true, 5, true, true,
       " (i.status in(\"A\", \"F\"))  or ((i.status = \"C\" ) and (i.impresso = 0))  )" + filtros +
           "5  and case when 'D' = \"P\" then i.tipo = \"P\" else i.tipo <> \"P\" end "
           " order by cod, subgrupo.ordenacao, i.codigo"},
      {"P", true, 2, true, false,
       " (i.status = \"A\")  or ((i.status = \"C\" ) and (i.impresso = 0))  )" + filtros +
           "2  and case when 'P' = \"P\" then i.tipo = \"P\" else i.tipo <> \"P\" end "
           " order by mesa, subgrupo.ordenacao, i.codigo"},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(Cauda(erp::SqlSelecaoPedidos(c.tipo, c.agrupa, c.balcao, c.cancelados, c.finalizados)),
              c.cauda)
        << c.tipo << " " << c.balcao;
  }
}

// Doubling keeps a quote inside the kind from ending the literal. For example, "x'y" is joined as
// 'x''y'.
TEST(SelecaoPedidos, OrderKindIsQuotedWithEmbeddedQuotesDoubled) {
  EXPECT_EQ(erp::EntreAspasSimples("D"), "'D'");
  EXPECT_EQ(erp::EntreAspasSimples("it's"), "'it''s'");
  EXPECT_NE(erp::SqlSelecaoPedidos("x'y", false, 1, false, false).find("case when 'x''y' = \"P\""),
            std::string::npos);
}

TEST(BaixaItem, SingleAndGroupedUpdatesDifferOnlyInAssignmentOrder) {
  // Both statements set the same columns with the numbers joined in; only hora_entregue and
  // status_integracao swap places.
  EXPECT_EQ(erp::SqlBaixaItemSimples(3, 1234),
            "update items_atendimento    set entregue = quantidade,        status_integracao = \"A\","
            "        hora_entregue = current_time(),        tipoatendimento = 3,        impresso = 1 "
            " where codigo = 1234");
  EXPECT_EQ(erp::SqlBaixaItemAgrupado(0, 7),
            "update items_atendimento    set entregue = quantidade,        hora_entregue = current_time(),"
            "        status_integracao = \"A\",        tipoatendimento = 0,        impresso = 1 "
            " where codigo = 7");
}

TEST(MonitorMesa, TransitionTable) {
  // Columns: A and X, A only, X only, neither; "-" keeps the status.
  struct Linha {
    const char* atual;
    const char* novos[4];
  } tabela[] = {
      {"L", {"P", "C", "F", "L"}}, {"C", {"P", "C", "F", "L"}}, {"F", {"P", "C", "F", "L"}},
      {"O", {"P", "C", "F", "L"}}, {"P", {"P", "C", "P", "L"}}, {"S", {"P", "S", "F", "-"}},
      {"B", {"B", "B", "B", "B"}}, {"R", {"R", "R", "R", "R"}}, {"Z", {"-", "-", "-", "-"}},
      {"", {"-", "-", "-", "-"}},  {"LL", {"-", "-", "-", "-"}},
  };
  // Pairs of (qtdea, qtdex) matching the four columns above.
  const int64_t contagens[4][2] = {{2, 1}, {5, 0}, {0, 3}, {0, 0}};
  for (const Linha& l : tabela) {
    for (int i = 0; i < 4; ++i) {
      // value_or("-") tells "keeps its status" apart from a returned letter. "B" and "R" return
      // their own letter rather than nothing.
      const auto novo = erp::NovoStatusMesa(l.atual, contagens[i][0], contagens[i][1]);
      EXPECT_EQ(novo.value_or("-"), l.novos[i]) << "status " << l.atual << " column " << i;
    }
  }
}

// An update is written only when the derived letter differs from the current one. A release
// happens only when the table ends up "L" with qtdec above 0. For example, "L" with counts 0,0,1
// gives no letter but a release, while "L" with 1,0,1 becomes "C" and releases nothing.
TEST(MonitorMesa, OnlyAChangedLetterOrAFreeTableWithPendingCancellationsIsWritten) {
  struct Caso {
    const char* atual;
    int64_t a, x, c;
    const char* novo;  // "-": no update
    bool libera;
  } casos[] = {
      {"C", 0, 0, 0, "L", false},  // freed, nothing to release
      {"C", 0, 0, 2, "L", true},   // freed with pending cancellations
      {"L", 0, 0, 1, "-", true},   // free already: released again at every cycle
      {"L", 0, 0, 0, "-", false},  // free, nothing pending: nothing at all
      {"L", 1, 0, 1, "C", false},  // occupied again: its cancellations wait
      {"P", 0, 1, 0, "-", false},
      {"S", 0, 0, 3, "-", false},  // keeps "S": no release either
      {"B", 0, 0, 3, "-", false},
      {"R", 1, 1, 0, "-", false},
      {"Z", 0, 0, 3, "-", false},
  };
  for (const Caso& c : casos) {
    const erp::TMudancaMesa m = erp::MudancaMesa(c.atual, c.a, c.x, c.c);
    EXPECT_EQ(m.NovoStatus.value_or("-"), c.novo) << c.atual << " " << c.a << c.x << c.c;
    EXPECT_EQ(m.LiberarCancelados, c.libera) << c.atual << " " << c.a << c.x << c.c;
  }
}

TEST(Empresa, WholeNumbersAreAcceptedAndAnythingElseIsRefusedByName) {
  EXPECT_EQ(erp::EmpresaComoNumero("1"), 1);
  // Surrounding spaces and a leading minus sign are accepted.
  EXPECT_EQ(erp::EmpresaComoNumero(" 12 "), 12);
  EXPECT_EQ(erp::EmpresaComoNumero("-3"), -3);
  // Refused inputs include empty or blank text, trailing text after a number, decimals, a lone
  // sign, and a 20-digit value beyond int64.
  for (const char* ruim : {"", " ", "abc", "1 or 1=1", "1;drop table log", "1.5", "+",
                           "99999999999999999999"}) {
    try {
      erp::EmpresaComoNumero(ruim);
      ADD_FAILURE() << "accepted " << ruim;
    } catch (const std::invalid_argument& e) {
      // The refused text must appear between double quotes in the message.
      EXPECT_NE(std::string(e.what()).find(std::string("\"") + ruim + "\""), std::string::npos);
    }
  }
}

}  // namespace

}  // namespace pos::dispatch
