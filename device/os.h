// The operating system as the port kinds see it: every call that differs
// between systems goes through here, so the rest of device/ is the same on
// all of them and a port to another system writes only the files that
// implement this header:
//   os_linux.cpp            descriptors, files and devices, serial lines
//                           (termios), sockets, device names
//   serial_speed_linux.cpp  serial speeds outside the B* table (termios2)
//   os_cups.cpp             printer queues through CUPS (cups_library.h)
//
// Errors: unless a function says otherwise, a refusal of the system is
// raised as std::runtime_error "<name>: <the system's reason>", naming the
// device, file or address the caller passed. Internal to device/.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "device/device.h"
#include "text/file_descriptor.h"

namespace pos::device {

struct TImpressoraRaw;
struct TEstadoFila;
struct TTrabalhoFila;

namespace device_os {

// An open serial line, socket, device or file: owns the system's handle,
// which closes when the channel goes. Moved, never copied.
class TCanal {
 public:
  TCanal() = default;
  TCanal(text::TFileDescriptor AHandle, bool ASocket)
      : FHandle(std::move(AHandle)), FSocket(ASocket) {}

  bool Aberto() const { return FHandle.IsOpen(); }
  // Closes now. 0, or the system's error code when closing failed in a way
  // worth reporting; the channel is closed either way.
  int Fechar();

  // For the implementation files only.
  int Handle() const { return FHandle.Get(); }
  bool Socket() const { return FSocket; }

 private:
  text::TFileDescriptor FHandle;
  bool FSocket = false;
};

// ---- Reading and writing ---------------------------------------------------------

// Waits up to Ms for bytes to read: true when some are there or the peer has
// closed, false at the time-out.
bool EsperarLeitura(const TCanal& ACanal, int Ms, const std::string& Nome);
// Appends every byte already waiting, without waiting for more. False when
// the peer has closed (the end of the stream).
bool LerDisponivel(const TCanal& ACanal, AnsiString& Dados, const std::string& Nome);
// Waits up to Ms until the channel takes bytes, then writes what it takes:
// the count taken, 0 when it took nothing in time. Written to the system,
// not yet to the printer.
size_t Escrever(const TCanal& ACanal, const char* Dados, size_t Tamanho, int Ms, const std::string& Nome);
// Bytes waiting in the system's input buffer (0 for a closed channel).
int BytesDisponiveis(const TCanal& ACanal);
// Drops whatever has arrived and not been read yet.
void DescartarRecebido(const TCanal& ACanal);

// ---- Serial lines ------------------------------------------------------------------

// The device of serial port COM<Numero> (Numero >= 1).
std::string DispositivoSerial(int Numero);
// Opens the serial line at Dispositivo. Raises "Porta <APorta> não
// encontrada" when there is no such device, and the system's reason when
// it refuses to open.
TCanal AbrirSerial(const std::string& Dispositivo, const std::string& APorta);
// Whether the open channel is a terminal (a serial line or pseudo-terminal).
bool EhTerminal(const TCanal& ACanal);

struct TConfigSerial {
  int Baud = 9600;
  int Data = 8;           // 5 to 8; anything else is 8
  char Parity = 'N';      // N, O, E, M, S
  bool DoisStop = false;  // the system has no one and a half: that is two as well
  bool HardFlow = false;  // RTS/CTS
  bool SoftFlow = false;  // XON/XOFF
};
// Applies every setting to the open line, raw mode, reads that never block.
void ConfigurarSerial(const TCanal& ACanal, const TConfigSerial& AConfig, const std::string& Nome);

enum TLinhaModem { lmRTS, lmDTR, lmCTS, lmDSR };
// Raises an output line (RTS, DTR). Lines without modem control
// (pseudo-terminals, some adapters) ignore it.
void LigarLinhaModem(const TCanal& ACanal, TLinhaModem ALinha);
// Whether an input line (CTS, DSR) is up; false when it cannot be read.
bool LinhaModemLigada(const TCanal& ACanal, TLinhaModem ALinha);
// Purges both directions of the line.
void DescartarSerial(const TCanal& ACanal);
// Appends COM1..COM<UltimaPorta> that exist, then the USB serial adapters
// the system has. Never raises.
void AcharPortasSeriais(std::vector<std::string>& AStringList, int UltimaPorta);

// ---- TCP --------------------------------------------------------------------------

// Connects to AIP at APortaTCP (a number), trying each address the name
// resolves to, waiting at most TimeOutMs in all; "<AIP>:<APortaTCP>" names
// the failure.
TCanal ConectarTCP(const std::string& AIP, const std::string& APortaTCP, int TimeOutMs);

// ---- Files and parallel ports ------------------------------------------------------

// The device of parallel port LPT<Numero> (Numero >= 1).
std::string DispositivoParalelo(int Numero);
// Whether Nome is a plain file (not a device, a folder or nothing).
bool ArquivoComum(const std::string& Nome);
void ApagarArquivo(const std::string& Nome);
// Opens Nome for writing without blocking. AArquivo: a file, created when
// missing and appended to; else a device, which must exist.
TCanal AbrirParaEscrita(const std::string& Nome, bool AArquivo);

// ---- Port names ---------------------------------------------------------------------

// The kind of port a path of the system's own names (dtSerial, dtParallel),
// or dtNenhum for any other name.
TDeviceType TipoDoDispositivo(const std::string& APorta);

// ---- Printer queues -------------------------------------------------------------------

// Whether the system's printing library can be used; ExigirFilas raises
// std::runtime_error naming the library when it cannot.
bool FilasDisponiveis();
void ExigirFilas();
// The calling thread's queue session (TSessaoFilas): while one is open the
// queue list is read once and one connection to the print server serves
// every request of the thread. Abrir returns false, doing nothing, when the
// thread has one open already; only a true Abrir is followed by Fechar.
// Opening connects nothing; Fechar never raises.
bool AbrirSessaoFilas();
void FecharSessaoFilas() noexcept;
// The installed queues in system order. Raises EServidorImpressao when the
// print server cannot be reached.
std::vector<TImpressoraRaw> ListarFilas();
// As TDeviceRaw::EstadoFila.
TEstadoFila EstadoFila(const std::string& Nome);
// As TDeviceRaw::TrabalhosDaFila.
std::vector<TTrabalhoFila> TrabalhosDaFila(const std::string& Nome);
// One raw job to queue Fila (exact name) titled Titulo, holding Dados (no
// document for empty Dados); returns the job's number. Every step is
// checked; a job half sent is cancelled. Raises EServidorImpressao when the
// server fails, else std::runtime_error with the words for the operator.
int EnviarTrabalho(const std::string& Fila, const std::string& Titulo, const AnsiString& Dados);

}  // namespace device_os

}  // namespace pos::device
