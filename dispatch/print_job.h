// Print job submission: the one place where a composed kitchen ticket leaves
// the dispatch for the printer engine.
//
// imprimir points the engine at the counter's model and printer queue
// ("RAW:" + queue, one raw job per ticket), checks the printer status, prints
// the ticket and deactivates the engine. It returns false, printing nothing,
// when the submission is refused (no queue, a model name without an engine
// model, a status of exactly {stErro} or exactly {stErroLeitura}); errors of
// the engine or of the queue (a queue that is not installed, a job the queue
// refused) propagate as exceptions, and the engine may then stay active. A
// true result means the whole job reached the queue.
#pragma once

#include <optional>
#include <string>

#include "dispatch/ticket_composer.h"
#include "escpos/pos_types.h"

class TPosPrinter;

// The engine model a counter's model name selects ("EPSON" ->
// ppEscPosEpson, ...); the name is compared exactly, case included. Nothing
// for a name the engine does not know (the empty name, "epson").
std::optional<TPosPrinterModelo> ModeloPorNome(const std::string& nome);

// Whether a status read refuses the submission: exactly {stErro} or exactly
// {stErroLeitura}. Those members together with others do not refuse.
bool StatusRecusaImpressao(TPosPrinterStatus status);

// Prints `texto` on queue IMPRESSORA with the model named tipoimp.
bool imprimir(TPosPrinter& PosPrinter1, const std::string& IMPRESSORA,
              const std::string& tipoimp, const TTicketBuffer& texto);
