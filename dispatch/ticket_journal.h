// The journal of kitchen tickets: one row per ticket sent to a printer
// queue, kept in tables of the controller's own in the ERP database
// (controle_impressao_ticket and controle_impressao_ticket_item, created
// when missing; db/controle_impressao_tickets.sql holds the same statements
// for an administrator).
//
// A queue accepting a job is not the ticket reaching the cook: the print
// server may cancel it, abort it or lose it (killed before it saved the
// job). The journal is what lets the cycle follow every job to its end and
// print again what did not print, and its order of writes is what lets a
// controller killed at any point come back without printing twice:
//   1. Abrir: the row, state Enviando, before anything is sent;
//   2. the job is sent titled NomeTrabalho(row), so it can be found in the
//      print server's job history;
//   3. Aceitar: the job's number and state NaFila, in the same transaction
//      as the items' marks (or, for a reprint, the closing of the ticket it
//      replaces).
// A row left Enviando is in doubt: the cycle looks for a job of its title.
// Found, step 3 is done for it and nothing prints again; not found, the
// row is closed NaoEnviado and its items, still pending, print as usual.
//
// Everything here only writes and reads the tables; the cycle
// (dispatch/polling_cycle.h) asks the print server and decides.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/database.h"
#include "dispatch/ticket_composer.h"

namespace pos::dispatch {

// Where a ticket is (the row's estado).
namespace estado_ticket {
inline constexpr char Enviando = 'E';    // written before the send; the send is in doubt
inline constexpr char NaFila = 'F';      // the queue accepted the job
inline constexpr char Impresso = 'I';    // the print server completed the job
inline constexpr char Reimpresso = 'R';  // ended without printing; a reprint replaced it
inline constexpr char NaoEnviado = 'N';  // no job was made; its items print as usual
}  // namespace estado_ticket

struct TTicketDiario {
  int64_t Codigo = 0;
  int Balcao = 0;
  std::string Fila, Modelo;
  bool Agrupado = false;
  std::vector<int64_t> Itens;  // in ticket order
  TTicketBuffer Linhas;        // as sent (a reprint's with its heading)
  int Trabalho = 0;            // the print server's job number; 0 until accepted
  char Estado = estado_ticket::Enviando;
  int64_t ReimpressaoDe = 0;  // the ticket this one prints again; 0 for none
  std::string Motivo;         // why it must print again, once known
};

class TDiarioTickets {
 public:
  explicit TDiarioTickets(db::TDbConnection& erp) : erp(erp) {}
  TDiarioTickets(const TDiarioTickets&) = delete;
  TDiarioTickets& operator=(const TDiarioTickets&) = delete;

  // Creates the tables when missing, once per connection settings. False
  // when they cannot be made or used: Aviso() then tells, once, what an
  // administrator must run, and the controller prints without the journal.
  // A lost session raises (the cycle's failure).
  bool Preparar();
  bool Ativo() const { return FAtivo; }
  // The tables exist but cannot be written (Motivo, the server's words):
  // the journal is off until the connection settings change.
  void Recusar(const std::string& Motivo);
  // What to tell the operator about the journal (once); "" when nothing.
  std::string TomarAviso();

  // The print job's title for row Codigo of this database: unique across
  // databases sharing one print server.
  std::string NomeTrabalho(int64_t Codigo) const;

  // Writes the row (state Enviando) and its items; returns its key.
  int64_t Abrir(int64_t Empresa, const TTicketDiario& Ticket);
  // The job was accepted: number and state NaFila; for a reprint, the
  // ticket it replaces is closed Reimpresso. Runs inside the caller's
  // transaction when it has one.
  void Aceitar(const TTicketDiario& Ticket, int Trabalho);
  // Closes a row in state Estado (Impresso, NaoEnviado) with Motivo (may be "").
  void Fechar(int64_t Codigo, char Estado, const std::string& Motivo = "");
  // Records why an accepted ticket must print again, while its reprint is
  // not yet accepted.
  void Perdido(int64_t Codigo, const std::string& Motivo);
  // The highest job number recorded by a row written before row Codigo; 0
  // when none.
  int TrabalhoAnterior(int64_t Codigo);
  // The rows of company Empresa that have not ended (Enviando, NaFila).
  std::vector<TTicketDiario> Abertos(int64_t Empresa);
  // Deletes ended rows older than Dias days.
  void Podar(int Dias);

  // Statements sent, for the cycle's count.
  uint64_t Comandos() const { return FComandos; }

 private:
  db::TDbConnection& erp;
  bool FAtivo = false;
  std::string FPreparadoPara;  // connection settings the tables were checked with
  std::string FAviso;
  bool FAvisado = false;
  uint64_t FComandos = 0;
};

// Ticket lines as one text and back (one line per "\n"; a ticket's lines
// hold no line feeds: values are pasted in their literal form).
std::string JuntarLinhas(const TTicketBuffer& Linhas);
TTicketBuffer SepararLinhas(const std::string& Texto);

}  // namespace pos::dispatch
