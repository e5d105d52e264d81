// What the kitchen print dispatch needs of the main window, and nothing more.
//
// The dispatch code knows no user-interface toolkit. The window (the Qt
// application) implements TJanelaControle; tests implement it with plain
// fields. The dispatch reads every setting afresh at each use, so a change the
// operator makes in the window takes effect at its next use, even before it is
// saved and even in the middle of a polling cycle.
//
// Ownership: the window owns its implementation of this interface, the ERP
// database connection and the printer engine, and hands references to the
// dispatch object (TDespachoCozinha, dispatch/polling_cycle.h) that it also
// owns; all of them live until the window is destroyed. Nothing here is
// thread-safe: every call comes from the user-interface thread.
#pragma once

#include <string>

namespace pos::dispatch {

struct TRelatorioCiclo;

class TJanelaControle {
 public:
  virtual ~TJanelaControle() = default;

  // Text of the company box ("empresa"), as typed. The dispatch validates it
  // as a whole number where it uses it.
  virtual std::string Empresa() const = 0;

  // The counter's settings, by counter number. The dispatch only ever asks
  // for counters 1 to kNumeroBalcoes (a number outside that range reads as an empty
  // printer and an empty model without asking the window).
  //   Impressora: the printer queue shown in the counter's list (Edit1..Edit5).
  //   Modelo:     the model text shown in the counter's list (tipo..tipo5),
  //               exactly as shown: "epson" typed in lower case stays so.
  //   AgruparMesa / AgruparDelivery: the "Agrupar - Pedido de mesa" and
  //               "Agrupar - Pedido delivery" boxes (ckmesaN, ckdeliveryN).
  virtual std::string Impressora(int balcao) const = 0;
  virtual std::string Modelo(int balcao) const = 0;
  virtual bool AgruparMesa(int balcao) const = 0;
  virtual bool AgruparDelivery(int balcao) const = 0;

  // What the polling cycle found, once it ended (failed or not): the status
  // of every counter, what ended it early, and the faults that appeared or
  // cleared with it (dispatch/counter_status.h). Nobody may be at the
  // screen: the window shows it without a box that waits for a click.
  virtual void RelatarCiclo(const TRelatorioCiclo& Relatorio) = 0;

  // Lets the window handle its pending events once (QCoreApplication::
  // processEvents). Called once per ticket row, so the operator's clicks are
  // served in the middle of a cycle. The window may reconfigure or disconnect
  // the database connection from here; the dispatch copes with that.
  virtual void ProcessarEventos() = 0;

  // Enables or disables the polling timer (Timer1). The cycle disables it
  // while it runs and enables it again at its end, failed or not; the
  // window starts it again only while polling is switched on.
  virtual void AtivarTimer(bool ativo) = 0;
};

}  // namespace pos::dispatch
