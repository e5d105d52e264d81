// Write-only port kinds: raw jobs to a CUPS printer queue (TDeviceRaw) and
// files or parallel-port devices (TDeviceLPT).
//
// Every request to the print server is bounded by TempoLimiteCups(): a
// server that is down fails at once, a frozen one after the time-out, with
// EServidorImpressao ("Servidor de impressão inacessível (<server>): <why>")
// rather than a claim that one queue is missing.
//
// Neither keeps anything open between calls (but see TSessaoFilas).
// TDeviceRaw creates one complete CUPS job per EnviaString (title = the
// facade's NomeDocumento, format raw, bytes unchanged), sent with its bytes
// in one request; the job belongs to CUPS when EnviaString returns, which
// delivers it to the printer later. Every CUPS step is checked: a job CUPS
// did not accept raises an error naming the queue, so a ticket is never
// reported printed when it was not. libcups is loaded on the first use of a
// queue (device/cups_library.h); where the system lacks it, GetPrinterIndex
// and EnviaString raise "Biblioteca de impressão do sistema (libcups.so.2)
// não encontrada: ...". TDeviceLPT opens, writes and closes the
// file inside each send; a write error is the file system's, unchanged,
// except in Conectar, which raises EFileError. Both read nothing back.
#pragma once

#include <ctime>
#include <stdexcept>
#include <string>
#include <vector>

#include "device/device.h"

namespace pos::device {

// The print server (cupsd) cannot be reached or did not answer in time:
// every queue is out of reach, not only the one asked for.
class EServidorImpressao : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The print server has no queue of that name: "Impressora não encontrada
// [<queue>]" (its jobs are gone with it).
class EFilaNaoEncontrada : public std::runtime_error {
 public:
  explicit EFilaNaoEncontrada(const std::string& Fila)
      : std::runtime_error("Impressora não encontrada [" + Fila + "]") {}
};

// A file or parallel port that Conectar could not empty or write to; the
// message reads "EFileError: <file>: <the system's reason>".
class EFileError : public std::runtime_error {
 public:
  explicit EFileError(const std::string& Motivo) : std::runtime_error("EFileError: " + Motivo) {}
};

// Seconds each request to the print server may take (connecting, listing
// queues, sending a job, reading a queue's state). Process-wide; 10 unless
// set. Values below 1 count as 1.
int TempoLimiteCups();
void DefinirTempoLimiteCups(int Segundos);

// A queue's state as CUPS reports it, for telling the operator why tickets
// do not come out although CUPS took them.
struct TEstadoFila {
  bool Parada = false;               // stopped (printer-state 5)
  bool AceitaTrabalhos = true;       // printer-is-accepting-jobs
  std::string Mensagem;              // printer-state-message, as CUPS words it
  std::vector<std::string> Motivos;  // printer-state-reasons other than "none"
  int TrabalhosRetidos = 0;          // jobs taken and not yet completed
  std::time_t MaisAntigo = 0;        // creation time of the oldest of them; 0 with none
};

// One job of a queue as CUPS reports it, history included.
struct TTrabalhoFila {
  int Id = 0;
  // job-name: the title it was sent with. The server forgets it once the
  // job has ended (its history keeps only the number, state and times).
  std::string Nome;
  // job-state: 3 pending, 4 held, 5 processing, 6 stopped, 7 canceled,
  // 8 aborted, 9 completed.
  int Estado = 0;
  bool Terminado() const { return Estado >= 7; }
};

// A stretch of work on one thread that uses the printer queues many times
// (a polling cycle, one ticket). While the outermost session of the thread
// lives, the queue list is read from the print server at most once, on its
// first use, and one connection to the server serves every request of the
// thread: queue look-ups, jobs, queue states. A queue added meanwhile is
// seen by the next session; a job to a queue removed meanwhile fails with
// "Impressora não encontrada [<queue>]". A request that fails takes the
// connection with it, and a connection the server closed or that was idle
// for a few seconds is replaced before the next request: a server out of
// reach raises EServidorImpressao as ever, within TempoLimiteCups(). Outside
// any session every call asks the server afresh. An inner session changes
// nothing. Opens nothing itself; belongs to the thread that made it.
class TSessaoFilas {
 public:
  TSessaoFilas();
  ~TSessaoFilas();
  TSessaoFilas(const TSessaoFilas&) = delete;
  TSessaoFilas& operator=(const TSessaoFilas&) = delete;

 private:
  bool FExterna;  // this one opened the thread's session
};

// One printer queue as CUPS lists it.
struct TImpressoraRaw {
  std::string Nome;
  bool Padrao = false;
};

class TDeviceRaw : public TDeviceClass {
 public:
  using TDeviceClass::TDeviceClass;
  std::string ClassName() const override { return "TDeviceRaw"; }

  // Checks that the queue exists (GetPrinterIndex); opens nothing.
  void Conectar(const std::string& APorta, int ATimeOutMilissegundos) override;
  // One raw job per call; an empty string makes an empty job.
  void EnviaString(const AnsiString& AString) override;

  // Index, in ListarImpressoras order, of the queue Porta designates
  // ("RAW:" dropped; "*" the default queue, else the first). Raises
  // "Impressora não encontrada [%s]" or "Erro Nenhuma impressora Padrão foi detectada".
  int GetPrinterIndex();
  // Index of the queue named APrinterName (case ignored), or -1.
  int GetLabelPrinterIndex(const std::string& APrinterName);
  // Appends "RAW:" + name for every queue, in list order.
  void AcharPortasRAW(std::vector<std::string>& AStringList);

  // The installed queues in system order; empty when CUPS does not answer
  // or the system has no libcups (the sends above raise the library's
  // absence instead of "Impressora não encontrada").
  static std::vector<TImpressoraRaw> ListarImpressoras();
  // The same list, but a server that cannot be reached raises
  // EServidorImpressao instead of reading as "no queues".
  static std::vector<TImpressoraRaw> ListarFilas();
  // The state of queue Nome (exact name) and of the jobs it holds. Raises
  // EServidorImpressao when the server does not answer, EFilaNaoEncontrada
  // when it has no such queue, and the library's absence like the sends.
  static TEstadoFila EstadoFila(const std::string& Nome);
  // Every job of this user that queue Nome holds or still keeps in its
  // history (ended jobs stay there while the server keeps job history, its
  // default), in job number order, in one request. Raises like EstadoFila.
  static std::vector<TTrabalhoFila> TrabalhosDaFila(const std::string& Nome);

  // The number CUPS gave the job of the last successful EnviaString; 0
  // before any, and after a send that failed.
  int UltimoTrabalho() const { return FUltimoTrabalho; }

 private:
  void EnviarTrabalho(const AnsiString& AString);
  int FUltimoTrabalho = 0;
};

class TDeviceLPT : public TDeviceClass {
 public:
  using TDeviceClass::TDeviceClass;
  std::string ClassName() const override { return "TDeviceLPT"; }

  // dtFile: deletes an existing file; then tests the output with an empty
  // send. Either failing raises EFileError.
  void Conectar(const std::string& APorta, int ATimeOutMilissegundos) override;
  // Appends to a file (creates it when missing); a parallel device must
  // exist and is opened for writing. Chunks of SendBytesCount with
  // SendBytesInterval pauses. A device that takes nothing for the time-out
  // given to Conectar fails the send.
  void EnviaString(const AnsiString& AString) override;

  // Port name without a leading "FILE:" (any case); LPTn becomes /dev/lp(n-1).
  static std::string ObterNomeArquivo(const std::string& APorta);

  // Kept for the settings' sake; this system uses neither mode.
  bool UsarThread = false;
  bool UsarStream = false;

 private:
  int FTimeOut = 3000;  // how long a device may refuse to take bytes
};

}  // namespace pos::device
