/*
 * Reads with a deadline, writes whole buffers and paces sends on a channel for the port classes.
 * Ler moves the caller's leftover bytes into a local buffer. It then alternates between Completo,
 * which checks whether the requested mode is satisfied, and a wait plus a bulk read, until an
 * answer, a time-out or the peer closing. Any bytes beyond the answer go back into Pendente, so
 * the caller must pass the same Pendente to its next read. RespeitarBanda keeps its pacing state
 * in the caller's LiberadoEm, one per channel.
 */
#include "device/device_io.h"

#include <cerrno>
#include <stdexcept>
#include <thread>

namespace pos::device {

namespace device_io {

namespace {

using Relogio = std::chrono::steady_clock;

// Milliseconds left until Limite, as an int. A passed deadline gives 0, and the cap of one billion
// keeps the cast from overflowing.
int RestanteMs(Relogio::time_point Limite) {
  auto r = std::chrono::duration_cast<std::chrono::milliseconds>(Limite - Relogio::now()).count();
  return r < 0 ? 0 : static_cast<int>(std::min<long long>(r, 1000000000LL));
}

// Takes the answer off the front of Dados when the mode's condition is met.
bool Completo(AnsiString& Dados, AnsiString& Pendente, int NumBytes, const AnsiString& Terminador,
              AnsiString& Resposta) {
  // Exact-count mode. For example, NumBytes 4 with Dados "ABCDEF" answers "ABCD" and keeps "EF" in
  // Pendente.
  if (NumBytes >= 1) {
    if (Dados.size() < static_cast<size_t>(NumBytes)) return false;
    Pendente = Dados.substr(static_cast<size_t>(NumBytes));
    Resposta = Dados.substr(0, static_cast<size_t>(NumBytes));
    return true;
  }
  // Terminator mode. For example, "OK\r\nX" with terminator "\r\n" answers "OK" and keeps "X".
  // Only the first terminator counts.
  if (!Terminador.empty()) {
    size_t p = Dados.find(Terminador);
    if (p == AnsiString::npos) return false;
    Pendente = Dados.substr(p + Terminador.size());
    Resposta = Dados.substr(0, p);
    return true;
  }
  // Packet mode takes everything buffered. Pendente stays as Ler's swap left it, which is empty.
  if (Dados.empty()) return false;
  Resposta = Dados;
  return true;
}

}  // namespace

std::string MensagemErro(const std::string& Nome, int Erro) {
  return Nome + ": " + text::SysErrorMessage(Erro);
}

AnsiString Ler(const device_os::TCanal& Canal, AnsiString& Pendente, int TimeOutMs, int NumBytes,
               const AnsiString& Terminador, const std::string& Nome) {
  AnsiString Dados;
  // Leftover bytes come first. Dados starts empty, so the swap also empties Pendente until
  // Completo refills it.
  Dados.swap(Pendente);
  AnsiString Resposta;
  const auto Limite = Relogio::now() + std::chrono::milliseconds(std::max(0, TimeOutMs));
  bool Fim = false;  // peer closed
  // The first pass waits even when the time left is 0, so a zero time-out still polls the channel
  // once.
  bool Primeira = true;
  for (;;) {
    if (Completo(Dados, Pendente, NumBytes, Terminador, Resposta)) return Resposta;
    // The peer closed and the mode is still unmet, so the partial bytes are the answer.
    if (Fim) return Dados;
    const int Espera = RestanteMs(Limite);
    // Past the deadline: a stream that keeps coming must not hold the caller.
    if (Espera == 0 && !Primeira) return Dados;
    Primeira = false;
    if (!device_os::EsperarLeitura(Canal, Espera, Nome)) return Dados;  // time-out: what arrived so far
    // Take everything that is already there, in one go.
    Fim = !device_os::LerDisponivel(Canal, Dados, Nome);
  }
}

void EscreverTudo(const device_os::TCanal& Canal, const char* Dados, size_t Tamanho, int TimeOutMs,
                  const std::string& Nome) {
  while (Tamanho > 0) {
    const size_t n = device_os::Escrever(Canal, Dados, Tamanho, TimeOutMs, Nome);
    // Escrever gives 0 when the channel took nothing within TimeOutMs, which is reported as
    // ETIMEDOUT. A partial write just advances the pointer and the loop sends the rest.
    if (n == 0) throw std::runtime_error(MensagemErro(Nome, ETIMEDOUT));
    Dados += n;
    Tamanho -= n;
  }
}

void PausaEntreBlocos(TDeviceClass& Dev, int Ms) {
  if (Ms <= 0) return;
  Dev.GravaLog("  Sleep(" + std::to_string(Ms) + ")");
  std::this_thread::sleep_for(std::chrono::milliseconds(Ms));
}

void RespeitarBanda(std::chrono::steady_clock::time_point& LiberadoEm, int MaxBandwidth, size_t Bytes) {
  if (MaxBandwidth <= 0) return;
  auto Agora = Relogio::now();
  // LiberadoEm is when the previous send's share of the rate runs out. Counting on from it, not
  // from now, keeps back-to-back sends from drifting.
  if (LiberadoEm > Agora) {
    std::this_thread::sleep_until(LiberadoEm);
    Agora = LiberadoEm;
  }
  // Multiplying before dividing keeps sub-millisecond precision. For example, 100 bytes at 1000
  // bytes per second adds 100000 µs, which is 100 ms.
  LiberadoEm = Agora + std::chrono::microseconds(static_cast<long long>(Bytes) * 1000000LL / MaxBandwidth);
}

}  // namespace device_io

}  // namespace pos::device
