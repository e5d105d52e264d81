// A receipt printer for the tests: a loopback TCP listener that keeps the
// bytes of every connection as one job, behind a raw queue of the private
// CUPS daemon (scripts/servers/cups) that sends its jobs there
// ("socket://127.0.0.1:PORT"). The queue's name holds the process id, so
// tests running in parallel never share one.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

class TImpressoraTeste {
 public:
  TImpressoraTeste() {
    FSocket = ::socket(AF_INET, SOCK_STREAM, 0);
    if (FSocket < 0) throw std::runtime_error("socket() failed");
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    if (::bind(FSocket, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(FSocket, 8) != 0 ||
        ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      ::close(FSocket);
      throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    FPorta = ntohs(a.sin_port);
    FThread = std::thread([this] { Servir(); });
  }
  ~TImpressoraTeste() {
    FParar = true;
    FThread.join();
    ::close(FSocket);
  }
  TImpressoraTeste(const TImpressoraTeste&) = delete;
  TImpressoraTeste& operator=(const TImpressoraTeste&) = delete;

  int Porta() const { return FPorta; }

  // Waits up to `limite` for at least `n` complete jobs; returns all jobs
  // received so far.
  std::vector<std::string> EsperarTrabalhos(size_t n,
                                            std::chrono::milliseconds limite = std::chrono::seconds(30)) {
    std::unique_lock<std::mutex> l(FMutex);
    FCond.wait_for(l, limite, [&] { return FTrabalhos.size() >= n; });
    return FTrabalhos;
  }
  // The jobs received so far, after `espera` of quiet for late arrivals.
  std::vector<std::string> Trabalhos(std::chrono::milliseconds espera = std::chrono::milliseconds(0)) {
    if (espera.count() > 0) std::this_thread::sleep_for(espera);
    std::lock_guard<std::mutex> l(FMutex);
    return FTrabalhos;
  }

 private:
  void Servir() {
    while (!FParar) {
      pollfd p{FSocket, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int c = ::accept(FSocket, nullptr, nullptr);
      if (c < 0) continue;
      std::string dados;
      char buf[4096];
      // One connection is one job: read until the sender closes its side,
      // then close ours (the sender may wait for that).
      while (!FParar) {
        pollfd q{c, POLLIN, 0};
        if (::poll(&q, 1, 50) <= 0) continue;
        const ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        dados.append(buf, static_cast<size_t>(n));
      }
      ::close(c);
      if (dados.empty()) continue;  // a probe, not a job
      {
        std::lock_guard<std::mutex> l(FMutex);
        FTrabalhos.push_back(std::move(dados));
      }
      FCond.notify_all();
    }
  }

  int FSocket = -1;
  int FPorta = 0;
  std::atomic<bool> FParar{false};
  std::thread FThread;
  std::mutex FMutex;
  std::condition_variable FCond;
  std::vector<std::string> FTrabalhos;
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
