// Kitchen tickets: the lines of a single-item ticket and of a grouped ticket,
// composed from pending-item rows and the company parameters.
//
// A ticket is a buffer of UTF-8 text lines carrying tags of the printer's tag
// language ("<e>" expanded, "<a>" double height, "<n>" bold, "<in>"
// inverted, "</zera>" reset, "</corte_parcial>" partial cut, "</beep>").
// Values from the ERP (names, notes, table, attendant, dates, ...) are
// pasted in their literal form (TextoLiteral): a note holding "<e>" or
// "</corte_total>" prints those characters and drives nothing, and a
// control byte prints as its code ("\x1B") instead of commanding the
// printer. Widths are fitted on the values' own characters, before that.
// Everything here is pure: the walks over the selection that print the
// tickets and mark the items (impressaoSimples, imprissaoAgrupada) belong
// to the polling cycle (dispatch/polling_cycle.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pos::db {
class TDbQuery;
}  // namespace pos::db

namespace pos::dispatch {

// One ticket: the lines handed to the printer engine.
using TTicketBuffer = std::vector<std::string>;

// The company parameters every ticket reads. An empty (NULL or missing) value
// reads as "" or 0.
struct TParametrosEmpresa {
  std::string fantasia;         // the restaurant's name
  int64_t naocontrolacomanda = 0;  // not 0: no "COMANDA" line on single tickets
  std::string utilizasenha;     // "S": tickets carry the pick-up number
  int64_t tipoatendimento = 0;  // written into every printed item
};

// One pending item, as the selection returns it. Texts are the field-to-text
// forms the tickets print (dates "dd/mm/yyyy", times "hh:nn", quantity in
// the shortest form with a decimal comma, an empty value as ""); numbers
// that are compared are kept as numbers too (an empty number is 0).
struct TPedidoItem {
  std::string data, hora_pedido, hora_entregue;
  std::string balcao;
  std::string mesa;  // the table's name
  std::string cod;   // order control number, as text
  std::string tipo, vembuscar, retirar, tela, status, obs;
  std::string nomeusua, nomeproduto, nomeprod, quantidade;
  std::string senha;
  int64_t comanda = 0;
  int64_t codigo = 0;
  int64_t ordenacao = 0;
  int64_t sabor[4] = {0, 0, 0, 0};
  std::string nomesab[4];
  int64_t borda[2] = {0, 0};
  std::string nomebor[2];
};

// Reads the current row of an open selection (or of any query with the same
// field names). Throws EDbError when a field is missing.
TPedidoItem LerPedidoItem(const db::TDbQuery& q);
// Reads the current row of the company-parameters query (NULLs when it has
// no row: a company without parameters still prints).
TParametrosEmpresa LerParametrosEmpresa(const db::TDbQuery& q);

// Fits Txt to exactly Qtd characters: Lado 'E' pads at the right (text at
// the left), 'D' pads at the left, 'C' centres (an odd fill puts the extra
// character on the left); any other Lado pads nothing. A longer text is cut
// to its first Qtd characters. Characters are Unicode characters, so
// "São João" is 8. An empty Caracter pads nothing.
std::string Espacos(const std::string& Txt, int Qtd, char Lado, const std::string& Caracter);

// ---- Lines shared by both tickets ----------------------------------------------

// The order-type line ("MESA    : ## 12 ##", "ENTREGA: #7#", ...); empty
// when the type has none.
std::vector<std::string> LinhaTipoPedido(const TPedidoItem& item);
// The collection-name line ("*" + name): for take-away orders always, for
// the others when a name is given.
std::vector<std::string> LinhaRetirar(const TPedidoItem& item);
// The flavour lines ("1/2 : CALABRESA", ...) of an item with flavours; empty
// when the combination of flavours matches no rule.
std::vector<std::string> LinhasSabores(const TPedidoItem& item);
// The crust lines ("BORDA : ...", "SEM BORDA").
std::vector<std::string> LinhasBordas(const TPedidoItem& item);
// The pick-up number block: inverted double height after fourteen blanks.
std::vector<std::string> LinhasSenha(const std::string& senha);

// ---- Single-item ticket --------------------------------------------------------

// A cancelled item (status "C") carries the grouped ticket's three banner
// lines before its product.
TTicketBuffer LinhasTicketSimples(const TPedidoItem& item, const TParametrosEmpresa& empresa);

// ---- Grouped ticket ---------------------------------------------------------------

// The header, from the group's first row.
TTicketBuffer CabecalhoTicketAgrupado(const TPedidoItem& primeiro,
                                      const TParametrosEmpresa& empresa);
// The block of one item of the group.
TTicketBuffer LinhasItemAgrupado(const TPedidoItem& item, const TParametrosEmpresa& empresa);
// The closing lines; `senha` is the pick-up number printed once more (the
// walk passes the group's last item's number).
TTicketBuffer FechamentoTicketAgrupado(const std::string& senha,
                                       const TParametrosEmpresa& empresa);

// The grouping-key value of an item as text: its table's name for "mesa",
// its order control number for "cod".
std::string ValorAgrupamento(const TPedidoItem& item, const std::string& agrupamento);

}  // namespace pos::dispatch
