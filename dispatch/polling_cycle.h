// The kitchen print dispatch: the polling cycle that prints, for each of the
// five counters, the items waiting for a kitchen ticket, then keeps the
// tables' status in step with their items.
//
// Ownership: the window owns the database connection, the printer engine and
// its TJanelaControle, creates one TDespachoCozinha with references to them
// and keeps it as long as they live. The dispatch owns only its queries on
// that connection. The window configures and disconnects the connection
// (showing the window, "Gravar"); the dispatch connects on demand. The
// constructor gives the engine the settings the window keeps for it
// (ConfigurarPosPrinter, dispatch/print_job.h).
//
// Failures: the kitchen runs unattended, so a cycle never opens a box and
// never stops polling. Timer1Timer never throws; at its end, failed or not,
// it hands the window a TRelatorioCiclo (dispatch/counter_status.h) and
// enables the polling timer again.
//   - A print or queue failure, or a refused submission, ends that
//     counter's walk for the cycle (its items stay pending and are counted)
//     and the cycle goes on with the next counter.
//   - A print server that cannot be reached ends the walks of every counter
//     for the cycle at once, so that each does not wait its own time-out.
//   - A database failure ends the cycle; the next cycle retries. A session
//     that died between cycles (server restarted) is dropped before the
//     first statement, so that a restart costs nothing.
//   - A ticket that printed but could not be marked ends the cycle with a
//     message saying so; the next cycle finds its job and marks it without
//     printing it again (with the journal, see below; without it the item
//     stays pending and prints again).
//   - A failure of the table monitor is written to the ERP's log table.
// No item is ever marked printed without a job the queue accepted.
//
// Every ticket followed to its end (dispatch/ticket_journal.h): each ticket
// is written to the journal before it is sent and its job is followed in the
// print server until it ends. A job completed closes its ticket; a job
// cancelled, aborted, or gone from the print server without completing is
// printed again, headed "REIMPRESSÃO" and the reason, and the operator is
// told (TRelatorioCiclo::Avisos). The items' marks in the ERP still follow
// the queue's acceptance (other ERP screens read them). Each cycle and each
// fast-lane probe asks the print server about the jobs not yet ended, one
// request per queue.
//
// One active controller per database and company: with ControleExclusivo
// (the default) a cycle runs only while this controller holds the
// database's named lock for its database and company, taken on a session of
// its own. The server releases it when that session ends (the controller
// stopped, died or lost the database), and another controller takes it at
// its next tick; until then the others wait ("Em espera: o controle ativo
// está em <host>") and print nothing. The lock's session is checked again
// before each ticket, so a controller that lost it stops printing at once
// and two controllers never print in the same cycle. The active controller
// records its host and start in the table controle_impressao_ativo (created
// when missing) for the others to show.
//
// Re-entrance: the ticket walks let the window handle its events once per
// row. A timer tick that arrives then is ignored (cycles never overlap). When
// the window reconfigures or disconnects the connection from there, the walk
// stops before printing anything more and the cycle ends quietly; the next
// cycle reads the pending items afresh.
//
// Not thread-safe: everything runs on the user-interface thread.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "db/database.h"
#include "dispatch/counter_status.h"
#include "dispatch/ticket_composer.h"
#include "dispatch/ticket_journal.h"
#include "dispatch/window_port.h"

namespace pos::posprinter {
class TPosPrinter;
}  // namespace pos::posprinter

namespace pos::dispatch {

class TDespachoCozinha {
 public:
  TDespachoCozinha(TJanelaControle& janela, db::TDbConnection& erp,
                   posprinter::TPosPrinter& posPrinter);
  TDespachoCozinha(const TDespachoCozinha&) = delete;
  TDespachoCozinha& operator=(const TDespachoCozinha&) = delete;

  // Ends the cycle: the database failed under it, or a ticket printed and
  // could not be marked. what() is the message for the operator.
  class EFalhaCiclo : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
  };
  // Ends the cycle quietly: the window reconfigured or disconnected the
  // connection in the middle of a walk.
  struct EConexaoReconfigurada {};

  // One polling cycle (the polling timer's handler).
  void Timer1Timer();

  // The fast lane between cycles: whether an item arrived since the last
  // cycle began (the highest item key grew), so that the window can run a
  // cycle at once instead of at the next tick. One statement on the primary
  // key. Says no at once inside a cycle, before the first cycle, and on a
  // controller that is not the active one. A failure is reported like a
  // failed cycle (told once) and reads as "nothing new": the regular tick
  // goes on. Only with SondaAtiva does a cycle note the highest key it saw,
  // so that without the fast lane the cycle sends exactly what it did.
  bool Sondar();
  bool SondaAtiva = false;
  // How often the window probes: a probe within this time of the cycle's own
  // reading is answered without a statement.
  int IntervaloSondaMs = 1000;
  // What the last cycle reported to the window.
  const TRelatorioCiclo& UltimoRelatorio() const { return FRelatorio; }
  // Seconds a job may wait in a counter's queue before the counter counts
  // as failing (printer off or out of paper behind a queue that took it).
  int AlertaRetido = 120;
  // Whether only the holder of the database's lock prints (see above).
  bool ControleExclusivo = true;
  // Days an ended ticket stays in the journal.
  int DiasDiario = 3;
  // Seconds a job that left the print server without a trace is followed
  // while the server has not yet shown that it keeps job history (a server
  // that keeps none drops every completed job at once: such a job is then
  // taken as printed, never printed again).
  int SemHistoricoSegundos = 300;
  // The lock's name for the database and company now set ("" when the
  // company is not a number).
  std::string NomeTrava() const;

  // Selects and prints the pending items of one counter and order kind
  // ("P" table orders, "D" every other order), grouped when `agrupa`.
  // Inside a cycle it uses the ERP settings the cycle read once; called on
  // its own it reads them itself.
  void ImprimirPedidos(const std::string& tipo, bool agrupa, int balcao);

  // The ERP setting `campo` of the company in the window; "" when missing.
  std::string getParametrizacao(const std::string& campo);

  // Runs one statement: with tipo "E" executes it and returns "OK",
  // otherwise returns the first field of its first row as text ("" without
  // rows). `op` is not used. On failure throws std::runtime_error
  // "Erro na execução do SQL: \r \"<statement>\n\" \r ERRO: <cause>", the
  // statement shown with its parameter values in place.
  std::string RetornaValor(const std::string& sql, const std::string& tipo,
                           const std::string& op = "", const db::TDbParams& params = {});

  // One ticket per selected row, each item marked printed once its ticket
  // was accepted. A failed or refused ticket ends the walk.
  void impressaoSimples(int balcaoImpressao);
  // One ticket for the first group of the selection (rows with the same
  // grouping-key value and sub-group ordering); its items are marked printed,
  // in one transaction, only once the ticket was accepted.
  void imprissaoAgrupada(int balcaoImpressao, const std::string& agrupamento);

  // Brings every table's status in step with its items of the business date:
  // one read of every table, then one statement per table whose letter
  // changes and per free table with cancelled items to release; nothing
  // for the others.
  void MonitorMesa();
  // The ERP's business date; today when it has none.
  db::TDbDateTime retornaDataBaseAtendimento();

  // Statements sent to the database since construction (a script counts
  // each of its statements).
  uint64_t ComandosEnviados() const { return FComandos + FDiario.Comandos(); }

  // Closes the order-selection query (the settings tab became visible).
  void FecharSelecao() noexcept { query1.Close(); }

 private:
  void AbrirParametros();
  // The ERP settings the selections are built from.
  struct TAjustesSelecao {
    bool ImprimeCancelados = false;   // IMPRIME_CANCELADOS_BALCAO is "S"
    bool ImprimeFinalizados = false;  // IMPRIME_FINALIZADOS is "S"
  };
  // Both settings in one statement. A failure is told as the look-up of the
  // setting that fails (getParametrizacao's message).
  TAjustesSelecao LerAjustesSelecao();
  TParametrosEmpresa Parametros() const;
  int64_t Empresa() const;
  std::string ImpressoraBalcao(int balcao) const;
  std::string ModeloBalcao(int balcao) const;
  // Lets the window handle its events; stops the cycle quietly when the
  // window reconfigured the connection meanwhile.
  void ProcessarEventos();
  void Abrir(db::TDbQuery& q);
  void Executar(db::TDbQuery& q);
  // The database's time of day, "hh:nn": the clock hora_entregue is set by.
  std::string HoraDoBanco();
  TEstadoBalcao& Estado(int balcao) { return FRelatorio.Balcoes.at(static_cast<size_t>(balcao - 1)); }
  // A ticket of counter `balcao` to its queue and model now.
  TTicketDiario NovoTicket(int balcao, std::vector<int64_t> itens, TTicketBuffer linhas,
                           bool agrupado);
  // Submits one ticket of counter `balcao`: first written to the journal
  // (when there is one), then sent as `linhas`. False, with the counter's
  // problem noted, when it was refused or failed; true with the job's
  // number in ticket.Trabalho.
  bool Submeter(int balcao, TTicketDiario& ticket, const TTicketBuffer& linhas);
  // After an accepted submission: the journal's acceptance and `marcar`
  // (the items' marks) in one transaction; the ticket is followed from then on.
  void Confirmar(TTicketDiario& ticket, const std::function<void()>& marcar);
  // The items' marks of a first print (not of a reprint).
  void MarcarItens(const TTicketDiario& ticket, int64_t tipoatendimento);
  // Follows the journal's open tickets: resolves the ones whose send is in
  // doubt, closes the completed ones and prints again the ones that ended
  // without printing.
  void SeguirTickets();
  void Reimprimir(TTicketDiario perdido, const std::string& motivo);
  // Turns the losses Reimprimir found into notices (FAvisos).
  void ContarPerdas();
  // The jobs of the queues that open tickets wait on, the queues the print
  // server no longer has, and why the jobs of others could not be read;
  // false when the print server could not be asked.
  bool LerTrabalhos(std::map<std::string, std::vector<device::TTrabalhoFila>>& trabalhos,
                    std::set<std::string>& ausentes, std::map<std::string, std::string>& erros);
  // Why an accepted ticket will not print ("" while it still may).
  std::string FimSemImpressao(const TTicketDiario& ticket,
                              const std::vector<device::TTrabalhoFila>& trabalhos, bool filaExiste);
  void PodarDiario();
  // For the fast lane: whether a followed job ended without printing.
  bool TicketTerminouSemImprimir();
  // Counts the selection's rows from the current one on as waiting items.
  void ContarAguardando(TEstadoBalcao& estado);
  void LerEstadoFilas();
  // Takes or keeps the lock; false, with FRelatorio.Espera set, when
  // another controller holds it.
  bool AssumirControle();
  // Throws EFalhaCiclo when the lock's session is gone.
  void ConfirmarControle();
  void RegistrarAtivo();

  TJanelaControle& FJanela;
  db::TDbConnection& erp;
  posprinter::TPosPrinter& PosPrinter1;

  db::TDbQuery qparametros;
  db::TDbQuery query1;
  db::TDbQuery qauxret;
  db::TDbQuery Qaux;
  db::TDbQuery qmesa;
  db::TDbQuery qlog;
  db::TDbQuery qdatabase;

  bool FEmCiclo = false;
  // The settings of the running cycle; none between cycles.
  std::optional<TAjustesSelecao> FAjustes;
  uint64_t FComandos = 0;
  TRelatorioCiclo FRelatorio;
  TMemoriaFalhas FMemoria;
  // Why the print server could not be reached in this cycle; "" while it can.
  std::string FServidorFora;
  // The highest item key when the last cycle began; -1 before any.
  int64_t FUltimoCodigo = -1;
  std::chrono::steady_clock::time_point FLeituraDoCiclo;
  int64_t LerUltimoCodigo();
  // The lock: its own session, the name it holds ("" when none) and the
  // connection settings it was taken with.
  db::TDbConnection FConexaoTrava;
  std::string FTravaTomada;
  std::string FTravaConexao;
  bool FAtivoRegistrado = false;
  // Per counter, the oldest waiting item's order moment as sortable text.
  std::array<std::string, db::kNumeroBalcoes> FDesdeChave;

  // The journal, and its tickets not yet ended as this controller knows
  // them (read again after the lock was taken or a write failed).
  TDiarioTickets FDiario{erp};
  std::vector<TTicketDiario> FAbertos;
  bool FAbertosLidos = false;
  // Whether the print server was seen keeping ended jobs in its history.
  bool FHistoricoVisto = false;
  // Accepted tickets whose job is gone while no history was seen yet: since when.
  std::map<int64_t, std::chrono::steady_clock::time_point> FSumidos;
  std::optional<std::chrono::steady_clock::time_point> FUltimaPoda;
  // What this cycle tells the operator besides faults (reprints).
  std::vector<std::string> FAvisos;
  // Tickets found lost in this cycle, by counter, queue and reason.
  struct TPerdas {
    int Tickets = 0;
    std::vector<int64_t> Itens;
  };
  std::map<std::tuple<int, std::string, std::string>, TPerdas> FPerdas;
};

}  // namespace pos::dispatch
