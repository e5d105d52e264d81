// What a polling cycle found out, for the operator: per counter whether its
// tickets print, why not when they do not, how many items wait, and how its
// printer queue is doing; and what ended the cycle early, if anything.
//
// The cycle fills one TRelatorioCiclo and hands it to the window at its end
// (TJanelaControle::RelatarCiclo). Faults are told once: TMemoriaFalhas
// compares each cycle's faults with the previous cycle's, so a counter that
// fails for an hour raises one notification when it starts failing and one
// when it prints again, not one per cycle.
//
// Everything here is plain data and text: no database, queue or window.
#pragma once

#include <array>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "db/erp_config.h"  // kNumeroBalcoes
#include "device/device_raw.h"

namespace pos::dispatch {

struct TEstadoBalcao {
  int Balcao = 0;
  std::string Fila;    // the printer queue shown in the window
  std::string Modelo;  // the model name shown in the window

  // Whether the cycle got as far as this counter's selections.
  bool Verificado = false;
  // Why this counter's tickets did not print in the cycle ("" when nothing
  // stopped them): the print or queue failure, or why the submission was
  // refused (no queue, unknown model, printer status).
  std::string Problema;
  int TicketsImpressos = 0;
  // Items selected for this counter that the cycle left pending, and the
  // order time ("hh:nn", "dd/mm hh:nn" before today) of the oldest of them.
  int ItensAguardando = 0;
  std::string AguardandoDesde;

  // Whether the problem, or the queue state's failure, is the print server
  // itself being out of reach (its reason may differ from cycle to cycle).
  bool ServidorInacessivel = false;
  // The queue's state, when it could be read; otherwise why not.
  std::optional<device::TEstadoFila> EstadoFila;
  std::string ErroEstadoFila;

  // Whether the counter needs the operator: a problem, or a queue that is
  // stopped, rejects jobs, or holds a job older than AlertaRetido seconds.
  bool Falhando(std::time_t Agora, int AlertaRetido) const;
  // One line for the window, e.g. "Balcão 2 — bar (BEMATECH): Impressora
  // não encontrada [bar]; 3 itens aguardando desde 20:14". It says "ok" only
  // of a queue that takes and prints jobs: a stopped or rejecting one leads
  // the line (after the problem, if any) with ProblemaDaFila.
  std::string Linha(std::time_t Agora, int AlertaRetido) const;
};

struct TRelatorioCiclo {
  // What ended the cycle before its end ("Erro na conexão: ...", a failing
  // statement, an item printed but not marked), or a ticket the ERP still
  // refuses to mark (its counter waits, the others print); "" when it ran
  // to its end without either.
  std::string Erro;
  // Not "" when another controller is the active one for this database and
  // company, and this one only waits: "Em espera: o controle ativo está em
  // <host>". No counter was looked at then.
  std::string Espera;
  std::array<TEstadoBalcao, db::kNumeroBalcoes> Balcoes;
  std::time_t Fim = 0;
  // Seconds a job may stay in a queue before its counter counts as failing.
  int AlertaRetido = 120;
  // Events of this cycle to tell the operator once, besides the faults: a
  // ticket printed again because its job did not print, a journal that
  // cannot be used.
  std::vector<std::string> Avisos;

  // Faults that appeared with this cycle and faults that cleared with it
  // (filled by TMemoriaFalhas).
  struct TFalha {
    std::string Chave;  // stable while the fault lasts (no counts, no times)
    std::string Texto;  // what to tell the operator
    int Balcao = 0;     // the counter it belongs to; 0 for the cycle's error
  };
  std::vector<TFalha> Novas;
  std::vector<TFalha> Resolvidas;

  // Every fault of this cycle: the cycle's error first, then the counters',
  // at most one per counter. A stopped or rejecting queue keeps its key
  // whatever its held jobs do; held jobs are a fault of their own only in a
  // queue that runs.
  std::vector<TFalha> Falhas() const;
  bool HaFalha() const { return !Falhas().empty(); }
};

// Remembers the faults of the previous cycle.
class TMemoriaFalhas {
 public:
  // Fills Relatorio.Novas and Relatorio.Resolvidas and remembers this
  // cycle's faults for the next call. A fault whose key is new is new; a
  // counter's fault is resolved only when that counter has no fault left
  // (one fault turning into another is news, not a recovery).
  void Comparar(TRelatorioCiclo& Relatorio);

 private:
  std::vector<TRelatorioCiclo::TFalha> FAnteriores;
};

// What keeps queue Fila in state Estado from printing, and the command that
// puts it right: "fila parada no servidor de impressão: ..." and/or "a fila
// recusa trabalhos: ...", joined by "; ". "" for a queue that runs and takes
// jobs (held jobs are not told here).
std::string ProblemaDaFila(const std::string& Fila, const device::TEstadoFila& Estado);

// "hh:nn" of a moment today, "dd/mm hh:nn" of another day (local time).
std::string HoraCurta(std::time_t Momento, std::time_t Agora);

}  // namespace pos::dispatch
