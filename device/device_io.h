// Reading with a deadline, writing whole chunks and pacing sends on a
// channel, shared by the port kinds, on top of the system's calls
// (device/os.h). Internal to device/.
#pragma once

#include <algorithm>
#include <chrono>
#include <string>

#include "device/os.h"
#include "text/text_utils.h"

namespace pos::device {

namespace device_io {

// Reads with a deadline, in one of three modes:
//   NumBytes >= 1        exactly that many bytes;
//   Terminador not empty up to the terminator, which is cut off;
//   otherwise            one packet: whatever arrives first.
// Bytes read past what was asked are kept in Pendente for the next read.
// At the time-out, or when the peer closed, returns what arrived (a short
// answer). A failing read throws std::runtime_error with Nome and the
// system's message.
AnsiString Ler(const device_os::TCanal& Canal, AnsiString& Pendente, int TimeOutMs, int NumBytes,
               const AnsiString& Terminador, const std::string& Nome);

// Writes all of Dados, waiting up to TimeOutMs for each part the channel
// takes. A channel that takes nothing for that long raises "<Nome>: <timed
// out>"; an error of the channel raises the system's reason.
void EscreverTudo(const device_os::TCanal& Canal, const char* Dados, size_t Tamanho, int TimeOutMs,
                  const std::string& Nome);

// The pause after each chunk of a send (the facade's SendBytesInterval),
// logged "  Sleep(<ms>)"; none for 0 or less.
void PausaEntreBlocos(TDeviceClass& Dev, int Ms);

// Sends S in chunks of the facade's SendBytesCount bytes (all at once for
// 0): each chunk is logged "  BytesToSend:<n>", handed to EnviarBloco (which
// sends it whole or raises) and followed by the pause between chunks.
template <typename F>
void EnviarEmBlocos(TDeviceClass& Dev, const AnsiString& S, F&& EnviarBloco) {
  const int Bloco = Dev.Owner()->SendBytesCount;
  size_t Pos = 0;
  while (Pos < S.size()) {
    size_t Tamanho = S.size() - Pos;
    if (Bloco > 0) Tamanho = std::min(Tamanho, static_cast<size_t>(Bloco));
    Dev.GravaLog("  BytesToSend:" + std::to_string(Tamanho));
    EnviarBloco(S.data() + Pos, Tamanho);
    Pos += Tamanho;
    PausaEntreBlocos(Dev, Dev.Owner()->SendBytesInterval);
  }
}

// Message "<Nome>: <system message>" for the system's error code Erro.
std::string MensagemErro(const std::string& Nome, int Erro);

// Send-rate limit: before sending Bytes, waits until the previous sends fit
// in MaxBandwidth bytes per second (0 = no limit).
void RespeitarBanda(std::chrono::steady_clock::time_point& LiberadoEm, int MaxBandwidth, size_t Bytes);

// "True" / "False", as the trace log writes settings.
inline const char* BoolStr(bool B) { return B ? "True" : "False"; }

}  // namespace device_io

}  // namespace pos::device
