#include "device/device_io.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <thread>

namespace device_io {

namespace {

using Relogio = std::chrono::steady_clock;

int RestanteMs(Relogio::time_point Limite) {
  auto r = std::chrono::duration_cast<std::chrono::milliseconds>(Limite - Relogio::now()).count();
  return r < 0 ? 0 : static_cast<int>(std::min<long long>(r, 1000000000LL));
}

// Takes the answer off the front of Dados when the mode's condition is met.
bool Completo(AnsiString& Dados, AnsiString& Pendente, int NumBytes, const AnsiString& Terminador,
              AnsiString& Resposta) {
  if (NumBytes >= 1) {
    if (Dados.size() < static_cast<size_t>(NumBytes)) return false;
    Pendente = Dados.substr(static_cast<size_t>(NumBytes));
    Resposta = Dados.substr(0, static_cast<size_t>(NumBytes));
    return true;
  }
  if (!Terminador.empty()) {
    size_t p = Dados.find(Terminador);
    if (p == AnsiString::npos) return false;
    Pendente = Dados.substr(p + Terminador.size());
    Resposta = Dados.substr(0, p);
    return true;
  }
  if (Dados.empty()) return false;
  Resposta = Dados;
  return true;
}

}  // namespace

std::string MensagemErro(const std::string& Nome, int Erro) { return Nome + ": " + SysErrorMessage(Erro); }

AnsiString Ler(int Fd, AnsiString& Pendente, int TimeOutMs, int NumBytes, const AnsiString& Terminador,
               const std::string& Nome) {
  AnsiString Dados;
  Dados.swap(Pendente);
  AnsiString Resposta;
  const auto Limite = Relogio::now() + std::chrono::milliseconds(std::max(0, TimeOutMs));
  bool Fim = false;  // peer closed
  bool Primeira = true;
  for (;;) {
    if (Completo(Dados, Pendente, NumBytes, Terminador, Resposta)) return Resposta;
    if (Fim) return Dados;
    int Espera = RestanteMs(Limite);
    // Past the deadline: a stream that keeps coming must not hold the caller.
    if (Espera == 0 && !Primeira) return Dados;
    Primeira = false;
    pollfd p{Fd, POLLIN, 0};
    int r = ::poll(&p, 1, Espera);
    if (r < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(MensagemErro(Nome, errno));
    }
    if (r == 0) return Dados;  // time-out: what arrived so far
    char Buf[4096];
    // Take everything that is already there, in one go.
    for (;;) {
      ssize_t n = ::read(Fd, Buf, sizeof Buf);
      if (n > 0) {
        Dados.append(Buf, static_cast<size_t>(n));
        if (static_cast<size_t>(n) < sizeof Buf) break;
        continue;
      }
      if (n == 0) {
        Fim = true;
        break;
      }
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      // A pseudo-terminal whose other side closed answers EIO: the peer is gone.
      if (errno == EIO) {
        Fim = true;
        break;
      }
      throw std::runtime_error(MensagemErro(Nome, errno));
    }
  }
}

size_t Escrever(int Fd, const char* Dados, size_t Tamanho, int TimeOutMs, bool Socket, const std::string& Nome) {
  if (Tamanho == 0) return 0;
  const auto Limite = Relogio::now() + std::chrono::milliseconds(std::max(0, TimeOutMs));
  for (;;) {
    pollfd p{Fd, POLLOUT, 0};
    int r = ::poll(&p, 1, RestanteMs(Limite));
    if (r < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(MensagemErro(Nome, errno));
    }
    if (r == 0) return 0;
    if (p.revents & (POLLERR | POLLNVAL)) {
      int Erro = EIO;
      if (Socket) {
        socklen_t l = sizeof Erro;
        ::getsockopt(Fd, SOL_SOCKET, SO_ERROR, &Erro, &l);
        if (Erro == 0) Erro = EPIPE;
      }
      throw std::runtime_error(MensagemErro(Nome, Erro));
    }
    ssize_t n = Socket ? ::send(Fd, Dados, Tamanho, MSG_NOSIGNAL) : ::write(Fd, Dados, Tamanho);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) {
      if (RestanteMs(Limite) == 0) return 0;
      // Some drivers (parallel ports) always poll ready and refuse the write.
      if (errno != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    throw std::runtime_error(MensagemErro(Nome, errno));
  }
}

int BytesDisponiveis(int Fd) {
  int n = 0;
  if (Fd < 0 || ::ioctl(Fd, FIONREAD, &n) != 0) return 0;
  return n;
}

void RespeitarBanda(std::chrono::steady_clock::time_point& LiberadoEm, int MaxBandwidth, size_t Bytes) {
  if (MaxBandwidth <= 0) return;
  auto Agora = Relogio::now();
  if (LiberadoEm > Agora) {
    std::this_thread::sleep_until(LiberadoEm);
    Agora = LiberadoEm;
  }
  LiberadoEm = Agora + std::chrono::microseconds(static_cast<long long>(Bytes) * 1000000LL / MaxBandwidth);
}

}  // namespace device_io
