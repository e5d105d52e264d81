// A thermal receipt printer played by the tests: a raw port on 127.0.0.1
// with a receive buffer, a print head and paper, so that a fault test can
// take away what the printer holds (paper out, power off, a hung printer)
// and judge by what reached the paper.
//
// One connection at a time, each one job, as on a network printer's raw
// port: the sender (a CUPS socket backend) connects, writes the job, shuts
// its write side and waits for the printer to close. The printer reads from
// the socket only while its buffer has room, so a full buffer holds the
// sender back; it closes the connection once the sender is done and the
// whole job is in the buffer, which may be long before the last byte is on
// paper. A queue that calls the job completed then can still lose it.
//
// Ownership and threads: one thread owns the sockets, the buffer and the
// print head, and is joined by the destructor; the switches and the readers
// may be called from any thread at any time. Desligar returns once the
// buffer is lost and the port refuses connections; Ligar throws when the
// port cannot be taken again.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/loopback_printer.h"
#include "text/file_descriptor.h"

struct TAjustesImpressoraTermica {
  size_t TamanhoBuffer = 4096;  // receive buffer, in bytes
  size_t BytesPorSegundo = 0;   // print speed; 0 prints at once
};

class TImpressoraTermica {
 public:
  using TRelogio = std::chrono::steady_clock;
  struct TTrabalho {
    std::string Dados;                  // what of the job reached the paper
    TRelogio::time_point PrimeiroByte;  // when its first byte reached the paper
  };

  explicit TImpressoraTermica(TAjustesImpressoraTermica AAjustes = {})
      : FAjustes(AAjustes), FSocket(OuvirLoopback(FPorta)) {
    if (FAjustes.TamanhoBuffer == 0) throw std::invalid_argument("a printer needs a buffer");
    PrepararOuvinte(FSocket);
    int Tubo[2];
    if (::pipe2(Tubo, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe");
    FAcordarLeitura.Reset(Tubo[0]);
    FAcordarEscrita.Reset(Tubo[1]);
    FThread = std::thread([this] { Rodar(); });
  }
  ~TImpressoraTermica() {
    {
      std::lock_guard<std::mutex> lk(FMutex);
      FParar = true;
      Acordar();
    }
    FThread.join();
  }
  TImpressoraTermica(const TImpressoraTermica&) = delete;
  TImpressoraTermica& operator=(const TImpressoraTermica&) = delete;

  // The same port for the printer's whole life, across power cycles.
  int Porta() const { return FPorta; }

  // ---- Switches ----

  // Paper out: nothing prints; the buffer fills and then the socket waits.
  void SemPapel(bool Sem) {
    std::lock_guard<std::mutex> lk(FMutex);
    FSemPapel = Sem;
    Acordar();
  }
  // Hung: reads nothing, prints nothing, answers nothing, and keeps the
  // connection open. A power cycle clears it.
  void Travar(bool Travada) {
    std::lock_guard<std::mutex> lk(FMutex);
    FTravada = Travada;
    Acordar();
  }
  // Power off: the buffer is lost, the open connection is reset and the
  // port refuses connections until Ligar.
  void Desligar() {
    std::unique_lock<std::mutex> lk(FMutex);
    if (!FLigada) return;
    FLigada = false;
    FNovoSocket.Reset();  // a Ligar the thread has not taken up yet
    FBuffer.clear();
    FNoBuffer = 0;
    Acordar();
    // The sockets belong to the printer's thread; it closes them.
    FCond.wait(lk, [this] { return !FSocket.IsOpen() && !FConexao.IsOpen(); });
    FCond.notify_all();
  }
  // Power on: listens again on the same port. Throws when it cannot (some
  // other program took the port while the printer was off).
  void Ligar() {
    std::lock_guard<std::mutex> lk(FMutex);
    if (FLigada) return;
    FNovoSocket = OuvirNaPorta(FPorta);
    FLigada = true;
    FTravada = false;
    Acordar();
  }

  // ---- The paper ----

  // The jobs on paper, after waiting (bounded) until Quantos of them are
  // finished: nothing more of them can print (the sender is done or the
  // power went, and none of their bytes is in the buffer).
  std::vector<std::string> EsperarTrabalhos(size_t Quantos,
                                            std::chrono::milliseconds Limite = std::chrono::seconds(30)) {
    std::unique_lock<std::mutex> lk(FMutex);
    FCond.wait_for(lk, Limite, [&] { return TerminadosLocked() >= Quantos; });
    return DadosLocked();
  }
  // The jobs on paper now, after Espera for late bytes; a job still
  // printing shows what has printed so far.
  std::vector<std::string> Trabalhos(std::chrono::milliseconds Espera = std::chrono::milliseconds(0)) {
    if (Espera.count() > 0) std::this_thread::sleep_for(Espera);
    std::lock_guard<std::mutex> lk(FMutex);
    return DadosLocked();
  }
  std::vector<TTrabalho> TrabalhosComHora() {
    std::lock_guard<std::mutex> lk(FMutex);
    std::vector<TTrabalho> r;
    for (const TFolha& f : FPapel) r.push_back({f.Dados, f.PrimeiroByte});
    return r;
  }
  // Every printed byte, job after job.
  std::string Papel() {
    std::lock_guard<std::mutex> lk(FMutex);
    std::string r;
    for (const TFolha& f : FPapel) r += f.Dados;
    return r;
  }
  // Bytes received and not yet printed.
  size_t NoBuffer() {
    std::lock_guard<std::mutex> lk(FMutex);
    return FNoBuffer;
  }

 private:
  // Bytes of one job in the buffer; jobs are numbered by connection from 1.
  struct TPedaco {
    size_t Id;
    std::string Dados;
  };
  struct TFolha {
    size_t Id;
    std::string Dados;
    TRelogio::time_point PrimeiroByte;
  };
  static constexpr size_t kNenhum = std::numeric_limits<size_t>::max();

  // A printer's TCP window is a few KB: with the kernel's receive buffer
  // kept small (the accepted sockets inherit it), what a sender can push
  // beyond the printer's own buffer stays small too. The listener does not
  // block on a connection that went away between poll and accept.
  static void PrepararOuvinte(const pos::text::TFileDescriptor& s) {
    const int Um = 1;
    const int Janela = 2048;  // the kernel doubles it
    ::setsockopt(s.Get(), SOL_SOCKET, SO_REUSEADDR, &Um, sizeof Um);
    ::setsockopt(s.Get(), SOL_SOCKET, SO_RCVBUF, &Janela, sizeof Janela);
    ::fcntl(s.Get(), F_SETFL, ::fcntl(s.Get(), F_GETFL) | O_NONBLOCK);
  }
  static pos::text::TFileDescriptor OuvirNaPorta(int Porta) {
    pos::text::TFileDescriptor s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!s.IsOpen()) throw std::runtime_error("socket");
    PrepararOuvinte(s);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(Porta));
    if (::bind(s.Get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(s.Get(), 16) != 0) {
      throw std::runtime_error("the printer cannot listen again on port " + std::to_string(Porta) +
                               ": " + std::strerror(errno));
    }
    return s;
  }

  void Acordar() {
    const char c = 0;
    (void)!::write(FAcordarEscrita.Get(), &c, 1);  // a full pipe wakes the thread already
  }

  // Jobs up to the first one that may still print more: the one whose
  // bytes lead the buffer, or the open connection's.
  size_t TerminadosLocked() const {
    size_t Limite = FBuffer.empty() ? kNenhum : FBuffer.front().Id;
    if (FConexao.IsOpen()) Limite = std::min(Limite, FIdConexao);
    return static_cast<size_t>(std::count_if(FPapel.begin(), FPapel.end(),
                                              [&](const TFolha& f) { return f.Id < Limite; }));
  }
  std::vector<std::string> DadosLocked() const {
    std::vector<std::string> r;
    r.reserve(FPapel.size());
    for (const TFolha& f : FPapel) r.push_back(f.Dados);
    return r;
  }
  bool ImprimindoLocked() const { return FLigada && !FTravada && !FSemPapel && FNoBuffer > 0; }

  // The thread polls without the lock (on sockets only it closes) and does
  // everything else under it, so a switch never meets half a step.
  void Rodar() {
    std::unique_lock<std::mutex> lk(FMutex);
    while (!FParar) {
      AplicarEnergia();
      Imprimir();
      const bool Ativa = FLigada && !FTravada;
      pollfd p[3];
      nfds_t n = 0;
      p[n++] = {FAcordarLeitura.Get(), POLLIN, 0};
      int iOuvinte = -1, iConexao = -1;
      if (Ativa && !FConexao.IsOpen() && FSocket.IsOpen()) {
        iOuvinte = static_cast<int>(n);
        p[n++] = {FSocket.Get(), POLLIN, 0};
      }
      if (Ativa && FConexao.IsOpen() && FNoBuffer < FAjustes.TamanhoBuffer) {
        iConexao = static_cast<int>(n);
        p[n++] = {FConexao.Get(), POLLIN, 0};
      }
      // A slow head prints in small steps; otherwise only a socket or a
      // switch has something to do.
      const int Espera = ImprimindoLocked() && FAjustes.BytesPorSegundo > 0 ? 5 : 1000;
      lk.unlock();
      ::poll(p, n, Espera);
      lk.lock();
      char Lixo[64];
      while (::read(FAcordarLeitura.Get(), Lixo, sizeof Lixo) > 0) {
      }
      if (FParar || !FLigada || FTravada) continue;
      if (iOuvinte >= 0 && p[iOuvinte].revents != 0) Aceitar();
      if (iConexao >= 0 && p[iConexao].revents != 0) Receber();
    }
    if (FConexao.IsOpen()) Resetar();
  }

  void AplicarEnergia() {
    if (!FLigada) {
      if (!FConexao.IsOpen() && !FSocket.IsOpen()) return;
      if (FConexao.IsOpen()) Resetar();
      FSocket.Reset();
      FCond.notify_all();
    } else if (FNovoSocket.IsOpen()) {
      FSocket = std::move(FNovoSocket);
    }
  }

  // Closes with an RST, as a printer losing power does: the sender sees
  // the connection broken, not a job finished.
  void Resetar() {
    const linger Nada{1, 0};
    ::setsockopt(FConexao.Get(), SOL_SOCKET, SO_LINGER, &Nada, sizeof Nada);
    FConexao.Reset();
  }

  void Aceitar() {
    pos::text::TFileDescriptor c(::accept4(FSocket.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!c.IsOpen()) return;
    FConexao = std::move(c);
    FIdConexao = ++FUltimoId;
    FEstadoDle = 0;
  }

  // Reads at most what fits in the buffer. The end of the stream means the
  // whole job is in the buffer: the printer closes then, printed or not.
  void Receber() {
    const size_t Espaco = FAjustes.TamanhoBuffer - FNoBuffer;
    if (Espaco == 0) return;
    char Buf[4096];
    const ssize_t r = ::read(FConexao.Get(), Buf, std::min(sizeof Buf, Espaco));
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    if (r <= 0) {
      FConexao.Reset();
      FCond.notify_all();
      return;
    }
    const size_t Lidos = static_cast<size_t>(r);
    ResponderTempoReal(Buf, Lidos);
    if (FBuffer.empty() || FBuffer.back().Id != FIdConexao) FBuffer.push_back({FIdConexao, {}});
    FBuffer.back().Dados.append(Buf, Lidos);
    FNoBuffer += Lidos;
  }

  // DLE EOT n (n = 1..4) is answered as it arrives, ahead of the buffer, as
  // printers do for real-time commands; the bytes still go to the buffer
  // like any others. The request may come split over several reads. The
  // answer is one status byte: bits 1 and 4 always set; for the paper
  // sensor (n = 4) bits 5 and 6 when the paper is out.
  void ResponderTempoReal(const char* Dados, size_t Tamanho) {
    for (size_t i = 0; i < Tamanho; ++i) {
      const unsigned char b = static_cast<unsigned char>(Dados[i]);
      if (FEstadoDle == 2 && b >= 1 && b <= 4) {
        const unsigned char Status = 0x12 | (b == 4 && FSemPapel ? 0x60 : 0x00);
        (void)::send(FConexao.Get(), &Status, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      }
      if (b == 0x10) {
        FEstadoDle = 1;
      } else {
        FEstadoDle = FEstadoDle == 1 && b == 0x04 ? 2 : 0;
      }
    }
  }

  // Moves what the head prints since the last step from the buffer to the
  // paper; a head that was stopped starts counting from now.
  void Imprimir() {
    const auto Agora = TRelogio::now();
    if (!ImprimindoLocked()) {
      FImprimia = false;
      return;
    }
    size_t n = FNoBuffer;
    if (FAjustes.BytesPorSegundo > 0) {
      if (!FImprimia) {
        FImprimia = true;
        FCredito = 0;
        FUltimoPasso = Agora;
        return;
      }
      FCredito += std::chrono::duration<double>(Agora - FUltimoPasso).count() *
                  static_cast<double>(FAjustes.BytesPorSegundo);
      FUltimoPasso = Agora;
      n = std::min(n, static_cast<size_t>(FCredito));
      FCredito -= static_cast<double>(n);
    }
    while (n > 0) {
      TPedaco& Pedaco = FBuffer.front();
      const size_t k = std::min(n, Pedaco.Dados.size());
      if (FPapel.empty() || FPapel.back().Id != Pedaco.Id) FPapel.push_back({Pedaco.Id, {}, Agora});
      FPapel.back().Dados.append(Pedaco.Dados, 0, k);
      Pedaco.Dados.erase(0, k);
      if (Pedaco.Dados.empty()) FBuffer.pop_front();
      FNoBuffer -= k;
      n -= k;
    }
    FCond.notify_all();
  }

  const TAjustesImpressoraTermica FAjustes;
  int FPorta = 0;
  std::thread FThread;
  std::mutex FMutex;
  std::condition_variable FCond;
  // Under FMutex: the switches, the sockets, the buffer and the paper.
  pos::text::TFileDescriptor FSocket;      // the listener; closed while off
  pos::text::TFileDescriptor FNovoSocket;  // made by Ligar, taken by the thread
  pos::text::TFileDescriptor FConexao;
  pos::text::TFileDescriptor FAcordarLeitura;
  pos::text::TFileDescriptor FAcordarEscrita;
  bool FParar = false;
  bool FLigada = true;
  bool FSemPapel = false;
  bool FTravada = false;
  size_t FUltimoId = 0;
  size_t FIdConexao = 0;
  int FEstadoDle = 0;  // 1 after DLE, 2 after DLE EOT
  std::deque<TPedaco> FBuffer;
  size_t FNoBuffer = 0;
  std::vector<TFolha> FPapel;
  bool FImprimia = false;
  double FCredito = 0;  // bytes the head may print, at its speed
  TRelogio::time_point FUltimoPasso;
};
