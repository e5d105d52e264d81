// A receipt printer for the tests: a loopback TCP listener that keeps the
// bytes of every connection as one job, behind a raw queue of the private
// CUPS daemon (scripts/servers/cups) that sends its jobs there
// ("socket://127.0.0.1:PORT"). The queue's name holds the process id, so
// tests running in parallel never share one.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "tests/support/loopback_printer.h"

// CUPS opens and closes a connection without data to see whether the
// printer is there: such a probe is not a job.
class TImpressoraTeste : public TImpressoraLoopback {
 public:
  TImpressoraTeste() : TImpressoraLoopback(/*AIgnorarVazias=*/true) {}
};

// A raw CUPS queue in front of a TImpressoraTeste; removed at the end.
class TFilaCupsTeste {
 public:
  explicit TFilaCupsTeste(const std::string& sufixo) {
    const char* servidor = std::getenv("CUPS_SERVER");
    if (servidor == nullptr || *servidor == 0) {
      throw std::runtime_error(
          "CUPS_SERVER is not set: these tests need the CUPS daemon that scripts/test "
          "starts (scripts/servers/cups)");
    }
    FNome = "disp_" + std::to_string(::getpid()) + "_" + sufixo;
    const std::string cmd = "lpadmin -p " + FNome + " -E -v socket://127.0.0.1:" +
                            std::to_string(FImpressora.Porta()) + " -m raw >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) {
      throw std::runtime_error("lpadmin could not create the queue " + FNome + " on " + servidor);
    }
  }
  ~TFilaCupsTeste() {
    const std::string cmd = "lpadmin -x " + FNome + " >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) {
      // Left behind in the private daemon, which the test script throws away.
    }
  }
  TFilaCupsTeste(const TFilaCupsTeste&) = delete;
  TFilaCupsTeste& operator=(const TFilaCupsTeste&) = delete;

  const std::string& Nome() const { return FNome; }
  TImpressoraTeste& Impressora() { return FImpressora; }

 private:
  TImpressoraTeste FImpressora;
  std::string FNome;
};
