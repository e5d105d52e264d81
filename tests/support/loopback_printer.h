// A printer played by the tests: a TCP listener on 127.0.0.1 that takes
// every connection as one job and keeps the bytes of each.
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
#include <utility>
#include <vector>

#include "text/file_descriptor.h"

// Listening socket on 127.0.0.1 at a free port (backlog as given).
inline pos::text::TFileDescriptor OuvirLoopback(int& Porta, int Backlog = 16) {
  pos::text::TFileDescriptor s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!s.IsOpen()) throw std::runtime_error("socket");
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  if (::bind(s.Get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(s.Get(), Backlog) != 0) {
    throw std::runtime_error("bind/listen");
  }
  socklen_t l = sizeof a;
  ::getsockname(s.Get(), reinterpret_cast<sockaddr*>(&a), &l);
  Porta = ntohs(a.sin_port);
  return s;
}

// A loopback port where nothing listens, so connecting there is refused: one
// the system just handed out and took back, which it does not hand out again
// at once.
inline int PortaSemOuvinte() {
  int Porta = 0;
  OuvirLoopback(Porta);
  return Porta;
}

// Accepts connections in a thread, one after the other; each connection
// read to its end is one job. With AIgnorarVazias a connection that sends
// nothing (a queue probing its printer) is no job.
class TImpressoraLoopback {
 public:
  using TRelogio = std::chrono::steady_clock;
  struct TTrabalho {
    std::string Dados;
    TRelogio::time_point PrimeiroByte;  // when the job's first byte arrived
  };

  explicit TImpressoraLoopback(bool AIgnorarVazias = false)
      : FIgnorarVazias(AIgnorarVazias), FSocket(OuvirLoopback(FPorta)) {
    FThread = std::thread([this] { Rodar(); });
  }
  ~TImpressoraLoopback() {
    FParar = true;
    FThread.join();
  }
  TImpressoraLoopback(const TImpressoraLoopback&) = delete;
  TImpressoraLoopback& operator=(const TImpressoraLoopback&) = delete;

  int Porta() const { return FPorta; }

  // Jobs received so far, after waiting (bounded) until there are Quantos.
  std::vector<std::string> EsperarTrabalhos(size_t Quantos,
                                            std::chrono::milliseconds Limite = std::chrono::seconds(30)) {
    std::unique_lock<std::mutex> lk(FMutex);
    FCond.wait_for(lk, Limite, [&] { return FTrabalhos.size() >= Quantos; });
    return DadosLocked();
  }
  // The jobs received so far, after Espera of quiet for late arrivals.
  std::vector<std::string> Trabalhos(std::chrono::milliseconds Espera = std::chrono::milliseconds(0)) {
    if (Espera.count() > 0) std::this_thread::sleep_for(Espera);
    std::lock_guard<std::mutex> lk(FMutex);
    return DadosLocked();
  }
  // The jobs received so far with the moment each one began.
  std::vector<TTrabalho> TrabalhosComHora() {
    std::lock_guard<std::mutex> lk(FMutex);
    return FTrabalhos;
  }

 private:
  std::vector<std::string> DadosLocked() const {
    std::vector<std::string> r;
    r.reserve(FTrabalhos.size());
    for (const TTrabalho& t : FTrabalhos) r.push_back(t.Dados);
    return r;
  }

  void Rodar() {
    while (!FParar) {
      pollfd p{FSocket.Get(), POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      pos::text::TFileDescriptor c(::accept4(FSocket.Get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!c.IsOpen()) continue;
      TTrabalho t = Ler(std::move(c));
      if (t.Dados.empty() && FIgnorarVazias) continue;
      std::lock_guard<std::mutex> lk(FMutex);
      FTrabalhos.push_back(std::move(t));
      FCond.notify_all();
    }
  }

  // Reads until the sender closes its side, then closes ours (the sender
  // may wait for that) before the job is published.
  TTrabalho Ler(pos::text::TFileDescriptor Conexao) {
    TTrabalho t;
    char Buf[4096];
    for (;;) {
      pollfd q{Conexao.Get(), POLLIN, 0};
      int r = ::poll(&q, 1, 50);
      if (FParar) break;
      if (r <= 0) continue;
      ssize_t n = ::read(Conexao.Get(), Buf, sizeof Buf);
      if (n <= 0) break;
      if (t.Dados.empty()) t.PrimeiroByte = TRelogio::now();
      t.Dados.append(Buf, static_cast<size_t>(n));
    }
    return t;
  }

  const bool FIgnorarVazias;
  int FPorta = 0;
  pos::text::TFileDescriptor FSocket;
  std::atomic<bool> FParar{false};
  std::thread FThread;
  std::mutex FMutex;
  std::condition_variable FCond;
  std::vector<TTrabalho> FTrabalhos;
};
