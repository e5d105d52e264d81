// A printer played by the tests: a TCP listener on 127.0.0.1 that takes
// every connection as one job and keeps the bytes of each. Test-only.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// Listening socket on 127.0.0.1 at a free port (backlog as given).
inline int OuvirLoopback(int& Porta, int Backlog = 16) {
  int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) throw std::runtime_error("socket");
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(s, Backlog) != 0) {
    ::close(s);
    throw std::runtime_error("bind/listen");
  }
  socklen_t l = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &l);
  Porta = ntohs(a.sin_port);
  return s;
}

// Accepts connections in a thread; each connection read to its end is one job.
// With AIgnorarVazias a connection that sends nothing (a queue probing its
// printer) is no job.
class TImpressoraLoopback {
 public:
  explicit TImpressoraLoopback(bool AIgnorarVazias = false) : FIgnorarVazias(AIgnorarVazias) {
    FSocket = OuvirLoopback(FPorta);
    FThread = std::thread([this] { Rodar(); });
  }
  ~TImpressoraLoopback() {
    FParar = true;
    FThread.join();
    ::close(FSocket);
  }
  TImpressoraLoopback(const TImpressoraLoopback&) = delete;
  TImpressoraLoopback& operator=(const TImpressoraLoopback&) = delete;

  int Porta() const { return FPorta; }

  // Jobs received so far, after waiting (bounded) until there are Quantos.
  std::vector<std::string> EsperarTrabalhos(size_t Quantos,
                                            std::chrono::milliseconds Limite = std::chrono::seconds(30)) {
    std::unique_lock<std::mutex> lk(FMutex);
    FCond.wait_for(lk, Limite, [&] { return FTrabalhos.size() >= Quantos; });
    return FTrabalhos;
  }
  // The jobs received so far, after Espera of quiet for late arrivals.
  std::vector<std::string> Trabalhos(std::chrono::milliseconds Espera = std::chrono::milliseconds(0)) {
    if (Espera.count() > 0) std::this_thread::sleep_for(Espera);
    std::lock_guard<std::mutex> lk(FMutex);
    return FTrabalhos;
  }

 private:
  void Rodar() {
    while (!FParar) {
      pollfd p{FSocket, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      int c = ::accept4(FSocket, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      std::string Dados;
      char Buf[4096];
      // Read until the sender closes its side, then close ours (the sender
      // may wait for that).
      for (;;) {
        pollfd q{c, POLLIN, 0};
        int r = ::poll(&q, 1, 50);
        if (FParar) break;
        if (r <= 0) continue;
        ssize_t n = ::read(c, Buf, sizeof Buf);
        if (n <= 0) break;
        Dados.append(Buf, static_cast<size_t>(n));
      }
      ::close(c);
      if (Dados.empty() && FIgnorarVazias) continue;
      std::lock_guard<std::mutex> lk(FMutex);
      FTrabalhos.push_back(Dados);
      FCond.notify_all();
    }
  }

  const bool FIgnorarVazias;
  int FSocket = -1;
  int FPorta = 0;
  std::atomic<bool> FParar{false};
  std::thread FThread;
  std::mutex FMutex;
  std::condition_variable FCond;
  std::vector<std::string> FTrabalhos;
};
