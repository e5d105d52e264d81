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
// Errors: Timer1Timer never throws. It reports through the window: a
// connection failure as the message "Erro na conexão: " + cause; a print
// failure as "Falha ao imprimir :" + cause, after which the cycle stops
// without another message; any other failure through the window's error
// box. In all three cases the polling timer stays disabled until the
// operator switches polling off and on. A failure of the table monitor is
// written to the ERP's log table and does not stop polling.
//
// Re-entrance: the ticket walks let the window handle its events once per
// row. A timer tick that arrives then is ignored (cycles never overlap). When
// the window reconfigures or disconnects the connection from there, the walk
// stops before printing anything more and the cycle ends quietly with polling
// left on; the next cycle reads the pending items afresh.
//
// Not thread-safe: everything runs on the user-interface thread.
#pragma once

#include <cstdint>
#include <string>

#include "db/database.h"
#include "dispatch/ticket_composer.h"
#include "dispatch/window_port.h"

class TPosPrinter;

class TDespachoCozinha {
 public:
  TDespachoCozinha(TJanelaControle& janela, TDbConnection& erp, TPosPrinter& posPrinter);
  TDespachoCozinha(const TDespachoCozinha&) = delete;
  TDespachoCozinha& operator=(const TDespachoCozinha&) = delete;

  // One polling cycle (the polling timer's handler).
  void Timer1Timer();

  // Selects and prints the pending items of one counter and order kind
  // ("P" table orders, "D" every other order), grouped when `agrupa`.
  void ImprimirPedidos(const std::string& tipo, bool agrupa, int balcao);

  // The ERP setting `campo` of the company in the window; "" when missing.
  std::string getParametrizacao(const std::string& campo);

  // Runs one statement: with tipo "E" executes it and returns "OK",
  // otherwise returns the first field of its first row as text ("" without
  // rows). `op` is not used. On failure throws std::runtime_error
  // "Erro na execução do SQL: \r \"<statement>\n\" \r ERRO: <cause>", the
  // statement shown with its parameter values in place.
  std::string RetornaValor(const std::string& sql, const std::string& tipo,
                           const std::string& op = "", const TDbParams& params = {});

  // One ticket per selected row, each item marked printed once its ticket
  // was accepted.
  void impressaoSimples(int balcaoImpressao);
  // One ticket for the first group of the selection (rows with the same
  // grouping-key value and sub-group ordering); its items are marked printed,
  // in one transaction, only once the ticket was accepted.
  void imprissaoAgrupada(int balcaoImpressao, const std::string& agrupamento);

  // Brings every table's status in step with its items of the business date.
  void MonitorMesa();
  // The ERP's business date; today when it has none.
  TDbDateTime retornaDataBaseAtendimento();

  // Statements sent to the database since construction (a script counts
  // each of its statements).
  uint64_t ComandosEnviados() const { return FComandos; }

  // Closes the order-selection query (the settings tab became visible).
  void FecharSelecao() noexcept { query1.Close(); }

 private:
  void AbrirParametros();
  TParametrosEmpresa Parametros() const;
  int64_t Empresa() const;
  std::string ImpressoraBalcao(int balcao) const;
  std::string ModeloBalcao(int balcao) const;
  // Lets the window handle its events; stops the cycle quietly when the
  // window reconfigured the connection meanwhile.
  void ProcessarEventos();
  void Abrir(TDbQuery& q);
  void Executar(TDbQuery& q);
  [[noreturn]] void FalhaAoImprimir(const std::exception& e);

  TJanelaControle& FJanela;
  TDbConnection& erp;
  TPosPrinter& PosPrinter1;

  TDbQuery qparametros;
  TDbQuery query1;
  TDbQuery qauxret;
  TDbQuery Qaux;
  TDbQuery qmesa;
  TDbQuery qlog;
  TDbQuery qdatabase;
  TDbScriptRunner processor;

  bool FEmCiclo = false;
  uint64_t FComandos = 0;
};
