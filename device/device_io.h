// Waiting reads and writes on a non-blocking descriptor (serial line or
// socket), shared by the serial and TCP port kinds. Internal to device/.
#pragma once

#include <chrono>
#include <string>

#include "text/text_utils.h"

namespace device_io {

// Reads with a deadline, in one of three modes:
//   NumBytes >= 1        exactly that many bytes;
//   Terminador not empty up to the terminator, which is cut off;
//   otherwise            one packet: whatever arrives first.
// Bytes read past what was asked are kept in Pendente for the next read.
// At the time-out, or when the peer closed, returns what arrived (a short
// answer). A failing read throws std::runtime_error with Nome and the
// system's message.
AnsiString Ler(int Fd, AnsiString& Pendente, int TimeOutMs, int NumBytes, const AnsiString& Terminador,
               const std::string& Nome);

// Waits up to TimeOutMs until Fd takes some bytes, then writes what it takes.
// Returns the count taken (0 when nothing was taken within the time-out).
// Throws std::runtime_error on an error of the descriptor.
size_t Escrever(int Fd, const char* Dados, size_t Tamanho, int TimeOutMs, bool Socket, const std::string& Nome);

// Bytes waiting in the kernel's input buffer of Fd.
int BytesDisponiveis(int Fd);

// Message "<Nome>: <system message>" for errno value Erro.
std::string MensagemErro(const std::string& Nome, int Erro);

// Send-rate limit: before sending Bytes, waits until the previous sends fit
// in MaxBandwidth bytes per second (0 = no limit).
void RespeitarBanda(std::chrono::steady_clock::time_point& LiberadoEm, int MaxBandwidth, size_t Bytes);

// "True" / "False", as the trace log writes settings.
inline const char* BoolStr(bool B) { return B ? "True" : "False"; }

}  // namespace device_io
