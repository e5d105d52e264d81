#include "dispatch/printed_listing.h"

#include <unordered_map>

#include "dispatch/erp_schema.h"
#include "dispatch/ticket_journal.h"

namespace pos::dispatch {

namespace {

// What the operator reads of a journal row.
std::string OndeEsta(const db::TDbQuery& q) {
  const std::string estado = q.FieldByName("estado").AsString();
  const std::string motivo = q.FieldByName("motivo").AsString();
  const char e = estado.empty() ? 0 : estado[0];
  if (e == estado_ticket::Enviando) return "enviando";
  // Lost, and its reprint not yet accepted: the cook has not got it.
  if (e == estado_ticket::NaFila && !motivo.empty()) {
    return "não saiu: " + motivo + "; reimpressão pendente";
  }
  if (e == estado_ticket::Reimpresso) return "reimpresso";
  if (!q.FieldByName("reimpressao_de").IsNull()) {
    const db::TDbField aceito = q.FieldByName("aceito");
    std::string texto = aceito.IsNull() ? "reimpresso" : "reimpresso às " + aceito.AsTimeString();
    if (e == estado_ticket::NaFila) texto += " (na fila)";
    return texto;
  }
  if (e == estado_ticket::NaFila) return "na fila";
  if (e == estado_ticket::Impresso) return "impresso";
  return "";
}

// Fills each item's `ticket` from its latest journal row. The keys are the
// listing's own integers, so the list is written into the statement; the
// journal's primary key (item, ticket) serves it.
void LerTickets(db::TDbConnection& erp, std::vector<TItemImpresso>& itens) {
  if (itens.empty()) return;
  std::string chaves;
  for (const TItemImpresso& it : itens) chaves += (chaves.empty() ? "" : ",") + std::to_string(it.codigo);
  std::unordered_map<int64_t, std::string> onde;
  try {
    db::TDbQuery q(erp);
    q.SetSQL(
        "select ti.item, t.estado, t.reimpressao_de, t.motivo, t.aceito "
        "from controle_impressao_ticket_item ti "
        "join controle_impressao_ticket t on t.codigo = ti.ticket "
        "where ti.item in (" + chaves + ") and t.estado <> '" + std::string(1, estado_ticket::NaoEnviado) +
        "' order by ti.item, ti.ticket desc");
    q.Open();
    for (; !q.Eof(); q.Next()) onde.try_emplace(q.FieldByName("item").AsInteger(), OndeEsta(q));
  } catch (const db::EDbError&) {
    // No journal here (not created, or not readable by this user): the
    // listing is what it was without it. A lost session is the listing's
    // failure too.
    if (!erp.Connected()) throw;
    return;
  }
  for (TItemImpresso& it : itens) {
    if (auto o = onde.find(it.codigo); o != onde.end()) it.ticket = o->second;
  }
}

}  // namespace

void AbrirListagemImpressos(db::TDbQuery& Query, const db::TDbDateTime& data) {
  Query.Close();
  Query.SetSQL(erp::SqlListagemImpressos);
  Query.SetParam("data", db::TDbValue::Date(data));
  Query.Open();
}

std::vector<TItemImpresso> ListarImpressos(db::TDbConnection& erp, const db::TDbDateTime& data) {
  db::TDbQuery Query(erp);
  AbrirListagemImpressos(Query, data);
  std::vector<TItemImpresso> itens;
  itens.reserve(static_cast<size_t>(Query.RecordCount()));
  for (; !Query.Eof(); Query.Next()) {
    TItemImpresso it;
    it.data = Query.FieldByName("data").AsDateString();
    it.tipo = Query.FieldByName("tipo").AsString();
    it.cliente = Query.FieldByName("cliente").AsString();
    it.mesa = Query.FieldByName("mesa").AsString();
    it.comanda = Query.FieldByName("comanda").AsString();
    it.cod = Query.FieldByName("cod").AsString();
    it.produto = Query.FieldByName("produto").AsString();
    it.nomeproduto = Query.FieldByName("nomeproduto").AsString();
    it.quantidade = Query.FieldByName("quantidade").AsString();
    it.hora_entregue = Query.FieldByName("hora_entregue").AsTimeString();
    it.nomeatendente = Query.FieldByName("nomeatendente").AsString();
    it.situacao = Query.FieldByName("situacao").AsString();
    it.codigo = Query.FieldByName("codigo").AsInteger();
    itens.push_back(std::move(it));
  }
  LerTickets(erp, itens);
  return itens;
}

}  // namespace pos::dispatch
