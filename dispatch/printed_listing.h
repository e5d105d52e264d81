// The printed-items listing: the items printed on one day, at most 1000,
// newest item key first, with the order type and the status spelled out.
//
// Each item also says where its latest kitchen ticket is, from the ticket
// journal (dispatch/ticket_journal.h), read with one statement for the
// whole listing.
//
// Read on demand only (the listing tab's "Listar/Atualizar"); errors of the
// database propagate as EDbError for the caller to show. The journal is
// optional: where its tables are missing or the user may not read them, the
// items come without `ticket`; only a lost session raises.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/database.h"

namespace pos::dispatch {

// One listed item, each field in its printed text form (an empty value as "").
struct TItemImpresso {
  std::string data;           // "dd/mm/yyyy"
  std::string tipo;           // "DELIVERY", "BALCAO", "VIAGEM", "MESA" or ""
  std::string cliente;        // the customer's name, or the collection name
  std::string mesa;           // table number
  std::string comanda;
  std::string cod;            // order control number
  std::string produto;        // product number
  std::string nomeproduto;
  std::string quantidade;     // shortest form, decimal comma
  std::string hora_entregue;  // "hh:nn"
  std::string nomeatendente;
  std::string situacao;       // "Aberto", "Finalizado", "Cancelado" or ""
  int64_t codigo = 0;         // the item key
  // Where the item's latest ticket is: "enviando", "na fila", "impresso",
  // "reimpresso às hh:nn" (plus " (na fila)" while queued), "reimpresso",
  // "não saiu: <why>; reimpressão pendente"; "" without a journal row.
  std::string ticket;
};

// Closes Query, gives it the listing statement for `data` and opens it, for
// a caller that shows the query's rows itself.
void AbrirListagemImpressos(db::TDbQuery& Query, const db::TDbDateTime& data);

// The listing's rows for `data`, in the query's order.
std::vector<TItemImpresso> ListarImpressos(db::TDbConnection& erp, const db::TDbDateTime& data);

}  // namespace pos::dispatch
