// Tickets the operator asks for from the window: a test ticket that proves
// a counter's queue, printer and model, and printed items printed again.
//
// Both are composed here and printed by the caller through imprimir
// (dispatch/print_job.h), the submission every kitchen ticket takes. Neither
// writes to the ERP: a reprint only reads the items it prints.
//
// Not thread-safe: everything runs on the user-interface thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/database.h"
#include "dispatch/ticket_composer.h"
#include "dispatch/window_port.h"

namespace pos::dispatch {

// The first line of every reprinted ticket, after the printer's reset.
extern const char* const LinhaReimpressao;  // "<e><n>REIMPRESSÃO</e></n>"

// A ticket of the cycle printed again because its first job did not print
// (cancelled in the queue, lost by the print server): headed by
// LinhaReimpressao and the reason (printed as its characters).
TTicketBuffer TicketReimpresso(TTicketBuffer linhas, const std::string& motivo);

// The test ticket of counter `balcao`: a heading, the counter, its queue and
// model as the window shows them, the moment `quando` ("dd/mm/yyyy
// hh:nn:ss"), a line of accented characters and a partial cut. The queue and
// model print as their characters, tags included.
TTicketBuffer TicketTeste(int balcao, const std::string& fila, const std::string& modelo,
                          const std::string& quando);

// One ticket to print again: the counter whose queue prints it, the items on
// it (keys, in ticket order) and its lines.
struct TReimpressao {
  int Balcao = 0;
  std::vector<int64_t> Itens;
  TTicketBuffer Linhas;
};

// What a reprint of chosen items amounts to.
struct TPlanoReimpressao {
  std::vector<TReimpressao> Tickets;   // by counter, then by the first item's key
  std::vector<int64_t> NaoEncontrados;  // keys the ERP no longer has
  std::vector<int64_t> SemBalcao;       // items whose product has no counter (1 to kNumeroBalcoes)
};

// Reads the items `codigos` (item keys) and the company's parameters (the
// company of janela.Empresa()) and composes the tickets their counters print
// for them, each headed by LinhaReimpressao: one ticket per item, or, where
// the counter groups that order kind (janela.AgruparMesa / AgruparDelivery),
// one ticket per group of chosen items sharing the grouping key and
// sub-group ordering, as the polling cycle groups them. Each item prints the
// time its ticket was first printed. Only reads: throws EDbError when the
// database fails and std::invalid_argument for a company number that is not
// a whole number.
TPlanoReimpressao PlanejarReimpressao(db::TDbConnection& erp, const TJanelaControle& janela,
                                      const std::vector<int64_t>& codigos);

}  // namespace pos::dispatch
