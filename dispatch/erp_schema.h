// The statements the kitchen print dispatch sends to the restaurant's ERP
// database, and the rules that derive them from data.
//
// The ERP belongs to other programs; these statements are the whole of this
// system's contract with it. The selection, update and monitor statements are
// built by joining fixed pieces with numbers and one-letter codes; every value
// that comes from outside this program as text (the company number typed in
// the window, a setting name, an error message, a date) is a bound parameter
// (":name"; the comment of each statement lists its names and types), never
// joined into the text.
//
// Everything here is pure: no connection, no state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pos::dispatch {

namespace erp {

// ---- Company parameters ------------------------------------------------------

// Parameters: empresa (integer). Fields: fantasia, naocontrolacomanda,
// utilizasenha, tipoatendimento.
extern const char* const SqlParametros;

// The company number typed in the window as a whole number. Throws
// std::invalid_argument with a message naming the text when it is not one.
int64_t EmpresaComoNumero(const std::string& empresa);

// ---- Settings read from the ERP ------------------------------------------------

// Parameters: campo (text), empresa (integer). One field: valor.
extern const char* const SqlParametrizacao;

extern const char* const CampoImprimeCanceladosBalcao;  // "IMPRIME_CANCELADOS_BALCAO"
extern const char* const CampoImprimeFinalizados;       // "IMPRIME_FINALIZADOS"

// Both settings a polling cycle needs, in one statement: each branch is the
// look-up above for one of them, so each gets the rows its own look-up
// would. Parameters: campo1, campo2 (text), empresa (integer). Fields: n
// (1 for campo1's rows, 2 for campo2's), valor; each setting's rows in the
// order its own look-up returns them.
extern const char* const SqlParametrizacaoCiclo;

// ---- Selection of pending items ---------------------------------------------------

// "mesa" for table orders ("P"), "cod" for every other order kind.
std::string ChaveAgrupamento(const std::string& tipo);

// The selection of the items of counter `balcao` and order kind `tipo`
// ("P" table orders, "D" all others) waiting for a kitchen ticket, ordered by
// the grouping key first when `agrupa`. `imprimeCancelados` and
// `imprimeFinalizados` are the ERP settings IMPRIME_CANCELADOS_BALCAO and
// IMPRIME_FINALIZADOS switched on.
std::string SqlSelecaoPedidos(const std::string& tipo, bool agrupa, int balcao,
                              bool imprimeCancelados, bool imprimeFinalizados);

// One item of the ERP by its key, with the fields of the selection above
// (the ticket composers read either). Parameters: codigo (integer).
extern const char* const SqlItemPorCodigo;

// ---- Marking items printed ------------------------------------------------------------

// After a single-item ticket was accepted.
std::string SqlBaixaItemSimples(int64_t tipoatendimento, int64_t codigo);
// For each item of a grouped ticket (the same effect; two assignments swap).
std::string SqlBaixaItemAgrupado(int64_t tipoatendimento, int64_t codigo);

// ---- Table status monitor ------------------------------------------------------------

// Everything the monitor decides on, in one read. Parameters: data (date).
// Fields: mesa, status, qtdea, qtdex (its "A" and "X" items on the business
// date), qtdec (its cancelled items still pending, of any date: what the
// release below would change); one row per table, by table number.
extern const char* const SqlMonitorMesas;

// The table's new status letter from its current one and the counts of its
// open ("A") and "X" items on the business date; nothing when the table keeps
// its status. Tables "B" and "R" always derive their own letter.
std::optional<std::string> NovoStatusMesa(const std::string& atual, int64_t qtdea,
                                          int64_t qtdex);

// What the monitor writes for one table of SqlMonitorMesas: whether its
// status letter changes, and whether it is freed with cancelled items
// still pending (their release). Neither for a table left as it is.
struct TMudancaMesa {
  std::optional<std::string> NovoStatus;  // the new letter, when it differs
  bool LiberarCancelados = false;
};
TMudancaMesa MudancaMesa(const std::string& atual, int64_t qtdea, int64_t qtdex, int64_t qtdec);

// The status update of one table. Parameters: status (text), mesa
// (integer). Changes nothing when the table has that letter already.
extern const char* const SqlStatusMesa;
// The release of a freed table's pending cancelled items, which sends them
// to the kitchen as cancellations. Parameters: mesa (integer).
extern const char* const SqlLiberaCanceladosMesa;

// Parameters: empresa (integer), data (date), obs (text).
extern const char* const SqlLogErroMesa;
extern const char* const PrefixoLogErroMesa;  // "ERRO AO ATUALIZAR STATUS DE MESA.ERRO: "

// Parameters: empresa (integer). One field: databaseatendimento.
extern const char* const SqlDataBaseAtendimento;

// ---- Printed-items listing ---------------------------------------------------------------

// Parameters: data (date). At most 1000 items printed that day, newest key
// first.
extern const char* const SqlListagemImpressos;

// ---- Helpers ---------------------------------------------------------------------------

// Text between single quotes, each embedded single quote doubled.
std::string EntreAspasSimples(const std::string& texto);

}  // namespace erp

}  // namespace pos::dispatch
