// Raw queues of the private CUPS daemon (scripts/servers/cups, reached
// through CUPS_SERVER) for the tests and the benchmarks. Each queue's socket
// backend delivers its jobs to an address on this machine; its name holds
// the process id and a counter, so that tests running in parallel, or one
// test making several queues, never share one.
#pragma once

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "tests/support/loopback_printer.h"
#include "tests/support/thermal_printer.h"

// A raw queue that sends its jobs to socket://Endereco; removed when it goes.
class TFilaRaw {
 public:
  // Throws when CUPS_SERVER is unset or lpadmin cannot make the queue.
  TFilaRaw(const std::string& Prefixo, const std::string& Endereco) {
    const char* Servidor = std::getenv("CUPS_SERVER");
    if (Servidor == nullptr || *Servidor == 0) {
      throw std::runtime_error(
          "CUPS_SERVER is not set: these tests need the CUPS daemon that scripts/test "
          "starts (scripts/servers/cups)");
    }
    static std::atomic<int> Contador{0};
    FNome = Prefixo + "_" + std::to_string(::getpid()) + "_" + std::to_string(Contador++);
    // As kitchen queues are set up: a printer that fails holds its job
    // back, it does not stop the queue.
    if (!Lpadmin("-p " + FNome + " -E -v socket://" + Endereco +
                 " -m raw -o printer-error-policy=retry-current-job")) {
      throw std::runtime_error("lpadmin could not create the queue " + FNome + " on " + Servidor);
    }
  }
  // A queue in front of a printer on a loopback port.
  TFilaRaw(const std::string& Prefixo, int PortaLoopback)
      : TFilaRaw(Prefixo, "127.0.0.1:" + std::to_string(PortaLoopback)) {}
  ~TFilaRaw() { Remover(); }
  TFilaRaw(const TFilaRaw&) = delete;
  TFilaRaw& operator=(const TFilaRaw&) = delete;

  const std::string& Nome() const { return FNome; }

  // Deletes the queue now, for tests of a queue that goes away; again is
  // harmless. A queue that cannot be deleted stays in the private daemon,
  // which the test script throws away.
  void Remover() {
    if (FRemovida) return;
    FRemovida = true;
    (void)Lpadmin("-x " + FNome);
  }

 private:
  static bool Lpadmin(const std::string& Argumentos) {
    return std::system(("lpadmin " + Argumentos + " >/dev/null 2>&1").c_str()) == 0;
  }

  std::string FNome;
  bool FRemovida = false;
};

// A raw queue with a printer of its own behind it, which keeps every job
// it receives. CUPS may open and close a connection without data to see
// whether the printer is there: such a probe is not a job.
class TFilaCupsTeste {
 public:
  explicit TFilaCupsTeste(const std::string& Prefixo) : FFila(Prefixo, FImpressora.Porta()) {}

  const std::string& Nome() const { return FFila.Nome(); }
  TImpressoraLoopback& Impressora() { return FImpressora; }
  void Remover() { FFila.Remover(); }

 private:
  TImpressoraLoopback FImpressora{/*AIgnorarVazias=*/true};  // outlives the queue
  TFilaRaw FFila;
};

// A raw queue in front of a thermal printer of its own (thermal_printer.h):
// a job the queue calls completed may still be only in the printer's buffer,
// so what counts is the paper.
class TFilaTermicaTeste {
 public:
  explicit TFilaTermicaTeste(const std::string& Prefixo, TAjustesImpressoraTermica Ajustes = {})
      : FImpressora(Ajustes), FFila(Prefixo, FImpressora.Porta()) {}

  const std::string& Nome() const { return FFila.Nome(); }
  TImpressoraTermica& Impressora() { return FImpressora; }
  void Remover() { FFila.Remover(); }

 private:
  TImpressoraTermica FImpressora;  // outlives the queue
  TFilaRaw FFila;
};
