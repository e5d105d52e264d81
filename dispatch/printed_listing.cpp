#include "dispatch/printed_listing.h"

#include "dispatch/erp_schema.h"

namespace pos::dispatch {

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
  return itens;
}

}  // namespace pos::dispatch
