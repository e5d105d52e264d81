// Print job submission: the one place where a composed kitchen ticket leaves
// the dispatch for the printer engine.
//
// imprimir points the engine at the counter's model and printer queue
// ("RAW:" + queue, one raw job per ticket), checks the printer status, prints
// the ticket and deactivates the engine. It returns false, printing nothing,
// when the submission is refused (no queue, a model name that
// ModeloPorNomeJanela does not know, a status of exactly {stErro} or
// exactly {stErroLeitura}); errors of the engine or of the queue (a queue
// that is not installed, a job the queue refused) propagate as exceptions.
// Every submission that reached the engine leaves it inactive, refused or
// failed ones included, so that the next counter can point it at another
// queue. A true result means the whole job reached the queue.
#pragma once

#include <string>

#include "dispatch/ticket_composer.h"
#include "escpos/pos_types.h"

namespace pos::posprinter {
class TPosPrinter;
}  // namespace pos::posprinter

namespace pos::dispatch {

// Whether a status read refuses the submission: exactly {stErro} or exactly
// {stErroLeitura}. Those members together with others do not refuse.
bool StatusRecusaImpressao(escpos::TPosPrinterStatus status);

// Why imprimir would refuse queue IMPRESSORA with model tipoimp before
// reaching the printer (no queue, an unknown model); "" when it would not.
std::string RecusaPrevia(const std::string& IMPRESSORA, const std::string& tipoimp);

// The engine settings the window makes once, at start-up: QR code model 2
// with 4-dot modules and the lowest error level, and the port opened for
// each job and closed after it. It also clears the barcode text and the
// lines between tickets, but imprimir sets both again for every ticket, so
// those two never reach a kitchen ticket.
void ConfigurarPosPrinter(posprinter::TPosPrinter& PosPrinter1);

// Prints `texto` on queue IMPRESSORA with the model named tipoimp, with the
// settings every kitchen ticket gets whatever was set before: 48 columns,
// the paper cut after it, one line between tickets, barcodes with their
// text under them and the default bar height and width. When the
// submission is refused and Recusa is given, it says why, for the operator
// ("Nenhuma fila de impressão configurada", "Modelo de impressora
// desconhecido: \"epson\"", "A impressora informou erro", "Não foi
// possível ler o status da impressora"). The job is titled NomeTrabalho
// (the engine's default title when ""); when Trabalho is given it receives
// the number the print server gave the job.
bool imprimir(posprinter::TPosPrinter& PosPrinter1, const std::string& IMPRESSORA,
              const std::string& tipoimp, const TTicketBuffer& texto,
              std::string* Recusa = nullptr, const std::string& NomeTrabalho = "",
              int* Trabalho = nullptr);

}  // namespace pos::dispatch
