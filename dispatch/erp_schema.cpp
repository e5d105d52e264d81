/*
 * Builds the SQL text the dispatcher runs against the ERP database, plus two small decisions that
 * depend on query results. Most statements are fixed strings with named parameters such as
 * :empresa, :campo, :data, :mesa, :status and :codigo. The per-counter item selection and the
 * statements that mark an item printed are assembled from values instead: numbers go in through
 * std::to_string and the order type goes in through EntreAspasSimples. SqlItemPorCodigo and
 * SqlSelecaoPedidos share one column list, so a single item is read with the same columns the
 * ticket composers get. Each row of SqlMonitorMesas supplies the three counts that MudancaMesa
 * turns, through NovoStatusMesa, into a table status change and a release of cancellations.
 */
#include "dispatch/erp_schema.h"

#include <stdexcept>

#include "text/ascii.h"
#include "text/numbers.h"

namespace pos::dispatch {

namespace erp {

// The left outer join still yields the company's parametros row when it has no parametros_producao
// row; utilizasenha then comes back null.
const char* const SqlParametros =
    "select fantasia,  naocontrolacomanda, pp.utilizasenha, tipoatendimento\n"
    "from parametros\n"
    "left outer join parametros_producao pp on pp.empresa = parametros.empresa\n"
    "where parametros.empresa = :empresa";

int64_t EmpresaComoNumero(const std::string& empresa) {
  // Blanks around the number are forgiven, as the number boxes of the window
  // do; anything else makes the company unusable in a statement.
  int64_t numero = 0;
  // Only spaces are trimmed. For example, " 12 " gives 12, while "12a" fails to parse and throws
  // std::invalid_argument, whose message quotes the text exactly as given.
  if (!text::ParseInt64(text::TrimView(empresa, " "), numero)) {
    throw std::invalid_argument("Número da empresa inválido: \"" + empresa +
                                "\" não é um número inteiro");
  }
  return numero;
}

// Reads one setting, named by :campo, for one company; CampoImprimeCanceladosBalcao and
// CampoImprimeFinalizados are the field names the code passes as :campo.
const char* const SqlParametrizacao =
    "select valor from parametrizacao where campo = :campo and empresa = :empresa";

const char* const CampoImprimeCanceladosBalcao = "IMPRIME_CANCELADOS_BALCAO";
const char* const CampoImprimeFinalizados = "IMPRIME_FINALIZADOS";

// UNION ALL hands over each branch's rows as the branch produces them.
const char* const SqlParametrizacaoCiclo =
    "select 1 as n, valor from parametrizacao where campo = :campo1 and empresa = :empresa "
    "union all "
    "select 2 as n, valor from parametrizacao where campo = :campo2 and empresa = :empresa";

namespace {

// Every column the ticket composers read, for the items of the ERP.
#define POS_CAMPOS_ITENS \
    "select i.data,  i.cliente,  mesa.nome as mesa,  i.pedido, i.status,  i.nomeproduto,  " \
    "case when (coalesce(i.produto2, 0) > 0) then i.nomeproduto else produto.nome end as " \
    "nomeprod,  i.quantidade,  i.hora_pedido,  i.hora_entregue,  i.obs,  i.usuario,  " \
    "i.produto,  i.codigo,  i.cod,  i.tipo,  subgrupo.balcao,  subgrupo.ordenacao,  " \
    "i.vembuscar,  i.retirar,  i.comanda,  i.tela,  i.senha,  i.entregue,  i.impresso,  " \
    "i.tipoatendimento,  i.codigo_integracao,  i.status_integracao,  case when i.impresso = " \
    "1 then \"Sim\" else \"Não\" end as situacaoimpresso,  case when i.status = \"A\" then " \
    "\"Aberto\"       when i.status = \"F\" then \"Finalizado\"       when i.status = \"C\" then " \
    "\"Cancelado\" end as situacao,  i.sabor1, i.sabor2, i.sabor3, i.sabor4,  i.borda1, " \
    "i.borda2,  sb1.nome as nomesab1,  sb2.nome as nomesab2,  sb3.nome as nomesab3,  " \
    "sb4.nome as nomesab4,  bo1.nome as nomebor1,  bo2.nome as nomebor2,  usuario.login as " \
    "nomeusua  from items_atendimento as i  left outer join usuario on usuario.codigo = " \
    "i.usuario  left outer join mesa on mesa.codigo = i.mesa  left outer join produto on " \
    "produto.codigo = i.produto  left outer join subgrupo on subgrupo.codigo = " \
    "produto.subgrupo  left outer join produto as sb1 on sb1.codigo = i.sabor1  left outer " \
    "join produto as sb2 on sb2.codigo = i.sabor2  left outer join produto as sb3 on " \
    "sb3.codigo = i.sabor3  left outer join produto as sb4 on sb4.codigo = i.sabor4  left " \
    "outer join produto as bo1 on bo1.codigo = i.borda1  left outer join produto as bo2 on " \
    "bo2.codigo = i.borda2"

// The fixed head of the selection: every column the ticket composers read,
// and the items that wait for the kitchen, pending or released cancellations.
const char* const CabecalhoSelecao =
    POS_CAMPOS_ITENS
    " where ( (i.pedido = 0) or ( (i.pedido = -1) and (i.status = \"C\") "
    ") )   and ( ";

}  // namespace

// Reuses the selection's column list so that one item reread by its code has the same columns the
// composers read from a selection.
const char* const SqlItemPorCodigo = POS_CAMPOS_ITENS " where i.codigo = :codigo";

// Table orders ("P") group on the mesa column; every other type groups on cod.
std::string ChaveAgrupamento(const std::string& tipo) { return tipo == "P" ? "mesa" : "cod"; }

// For example, tipo "P", agrupa true, balcao 3 and both flags false select open, unprinted, not
// fully delivered table items of counter 3, ordered by mesa, subgrupo.ordenacao and then i.codigo.
std::string SqlSelecaoPedidos(const std::string& tipo, bool agrupa, int balcao,
                              bool imprimeCancelados, bool imprimeFinalizados) {
  std::string sql = CabecalhoSelecao;
  sql += imprimeFinalizados ? " (i.status in(\"A\", \"F\")) " : " (i.status = \"A\") ";
  if (imprimeCancelados) sql += " or ((i.status = \"C\" ) and (i.impresso = 0)) ";
  sql += " )";
  // On-line channels hold their items back until the channel confirms them.
  sql += "  and case when (i.tela = \"IFOOD\") then i.status_integracao not in (\"I\",\"P\") ";
  sql += "           when (i.tela = \"APP\") then i.status_integracao not in (\"N\") else true end ";
  // An item already printed, or already delivered in full, is never selected again.
  sql += "  and (i.impresso = 0 and i.entregue <> i.quantidade) ";
  sql += "  and subgrupo.balcao = ";
  sql += std::to_string(balcao);
  sql += "  and case when ";
  // Any single quote in tipo is doubled. The case picks table items when tipo is "P" and every
  // non-table item for any other tipo.
  sql += EntreAspasSimples(tipo);
  sql += " = \"P\" then i.tipo = \"P\" else i.tipo <> \"P\" end ";
  // The grouping key is sorted first so that the rows of one table, or one cod, arrive next to
  // each other.
  if (agrupa) {
    sql += " order by " + ChaveAgrupamento(tipo) + ", subgrupo.ordenacao, i.codigo";
  } else {
    sql += " order by subgrupo.ordenacao, i.codigo";
  }
  return sql;
}

// Marks an item delivered in full and printed, with integration status "A" and the given service
// type; both ids are inserted as integers.
std::string SqlBaixaItemSimples(int64_t tipoatendimento, int64_t codigo) {
  return "update items_atendimento    set entregue = quantidade,        status_integracao = "
         "\"A\",        hora_entregue = current_time(),        tipoatendimento = " +
         std::to_string(tipoatendimento) + ", " + "       impresso = 1 " + " where codigo = " +
         std::to_string(codigo);
}

// Sets the same columns to the same values as SqlBaixaItemSimples; the text differs only in the
// order of the assignments.
std::string SqlBaixaItemAgrupado(int64_t tipoatendimento, int64_t codigo) {
  return "update items_atendimento    set entregue = quantidade,        hora_entregue = "
         "current_time(),        status_integracao = \"A\",        tipoatendimento = " +
         std::to_string(tipoatendimento) + ", " + "       impresso = 1 " + " where codigo = " +
         std::to_string(codigo);
}

// For each table, counts items with status "A" (qtdea) and status "X" (qtdex) on :data, plus
// cancelled items with pedido 0 (qtdec) on any date.
const char* const SqlMonitorMesas =
    "select mesa.codigo as mesa, mesa.status,        (select count(codigo) qtde from "
    "items_atendimento i where i.status = \"A\" and i.mesa = mesa.codigo            and i.data "
    "= :data) qtdea,        (select count(codigo) qtde from items_atendimento i where i.status = "
    "\"X\" and i.mesa = mesa.codigo            and i.data = :data) qtdex,        (select "
    "count(codigo) qtde from items_atendimento i where i.mesa = mesa.codigo            and "
    "i.pedido = 0 and i.status = \"C\") qtdec   from mesa   order by mesa.codigo";

// For example, "L" with qtdea 2 and qtdex 0 gives "C"; "P" with only qtdex stays "P"; "S" with
// both counts zero gives nullopt; "B" and "R" are kept as they are; any other status gives
// nullopt.
std::optional<std::string> NovoStatusMesa(const std::string& atual, int64_t qtdea,
                                          int64_t qtdex) {
  const bool a = qtdea > 0;
  const bool x = qtdex > 0;
  if (atual == "L" || atual == "C" || atual == "F" || atual == "O") {
    if (a && x) return "P";
    if (a) return "C";
    if (x) return "F";
    return "L";
  }
  if (atual == "P") {
    if (a && x) return "P";
    if (a) return "C";
    if (x) return "P";
    return "L";
  }
  if (atual == "S") {
    if (a && x) return "P";
    if (a) return "S";
    if (x) return "F";
    return std::nullopt;
  }
  if (atual == "B" || atual == "R") return atual;
  return std::nullopt;
}

TMudancaMesa MudancaMesa(const std::string& atual, int64_t qtdea, int64_t qtdex, int64_t qtdec) {
  TMudancaMesa m;
  const std::optional<std::string> novo = NovoStatusMesa(atual, qtdea, qtdex);
  // nullopt means the table is left alone: m is returned as default-constructed.
  if (!novo) return m;
  // NovoStatus is filled only on a real change, so a table whose status stays the same gets no
  // update.
  if (*novo != atual) m.NovoStatus = novo;
  // A free table releases its pending cancellations at every cycle it is
  // free, not only when it becomes free: a cancellation made after the
  // table was freed goes to the kitchen too.
  m.LiberarCancelados = *novo == "L" && qtdec > 0;
  // For example, a table already "L" with no items and qtdec 2 gets no NovoStatus but does get
  // LiberarCancelados.
  return m;
}

// The status <> :status test makes an update to the status a table already has touch no row.
const char* const SqlStatusMesa =
    "update mesa    set status = :status where codigo = :mesa   and status <> :status";

// Setting pedido to -1 makes these cancellations match the (pedido = -1 and status C) branch of
// the selection head.
const char* const SqlLiberaCanceladosMesa =
    "update items_atendimento    set pedido = -1  where mesa = :mesa   and pedido = 0    and "
    "status = \"C\"";

const char* const SqlLogErroMesa =
    "insert into log (empresa, usuario, setor, data, hora, acao, obs)values(:empresa, 0, 0, :data,"
    "current_time, \"A\", :obs)";
const char* const PrefixoLogErroMesa = "ERRO AO ATUALIZAR STATUS DE MESA.ERRO: ";

const char* const SqlDataBaseAtendimento =
    "select databaseatendimento from parametros where empresa = :empresa";

// Lists the items printed on :data, newest code first, capped at 1000 rows; the cliente column is
// the registered client's razao when i.cliente > 0, and the retirar text otherwise.
const char* const SqlListagemImpressos =
    "select i.data,\n"
    "       case when i.tipo = \"D\" then \"DELIVERY\"\n"
    "            when i.tipo = \"B\" then \"BALCAO\"\n"
    "            when i.tipo = \"V\" then \"VIAGEM\"\n"
    "            when i.tipo = \"P\" then \"MESA\" end as tipo,\n"
    "       case when i.cliente > 0 then cliente.razao else i.retirar end as cliente,\n"
    "       i.mesa,\n"
    "       i.comanda,\n"
    "       i.cod,\n"
    "       i.produto,\n"
    "       i.nomeproduto,\n"
    "       i.quantidade,\n"
    "       i.hora_entregue,\n"
    "       usuario.login as nomeatendente,\n"
    "\t     case when i.status = \"A\" then \"Aberto\"\n"
    "            when i.status = \"F\" then \"Finalizado\"\n"
    "            when i.status = \"C\" then \"Cancelado\" end as situacao,\n"
    "        i.codigo\n"
    "  from items_atendimento as i\n"
    "  left outer join cliente on cliente.codigo = i.cliente\n"
    "  left outer join usuario on usuario.codigo = i.usuario\n"
    " where i.impresso = 1 and i.data = :data\n"
    "  order by i.codigo desc, i.hora_entregue desc\n"
    "  limit 1000";

// Wraps the text in single quotes and doubles each quote inside it: a'b becomes 'a''b', and ""
// becomes ''.
std::string EntreAspasSimples(const std::string& texto) {
  std::string r = "'";
  for (char c : texto) {
    if (c == '\'') r += '\'';
    r += c;
  }
  r += '\'';
  return r;
}

}  // namespace erp

}  // namespace pos::dispatch
