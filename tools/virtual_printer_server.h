// The virtual printer's network side: a loopback TCP listener speaking the
// raw "AppSocket" protocol of network receipt printers (port 9100), as the
// print spooler's socket backend and the engine's TCP port use it.
//
// One connection carries one job: the client connects, sends, may half-close
// its side, and waits for the printer to close. Connections are served one
// at a time, in arrival order (later clients wait in the listen backlog, as
// with a real printer). While a connection is open, status and information
// requests are answered as soon as they arrive (TRespostaStatus). When the
// client has closed its side, the bytes received are the job: they are saved
// as DIR/job-NNN.bin, the plain preview as DIR/job-NNN.txt, OnJob is
// called, and only then is the connection closed. A connection that leaves
// nothing on paper (status and information requests, settings: what the
// engine exchanges when it only reads the status or configures the printer)
// is not a job and leaves no files. Numbering continues after the highest
// job-NNN.bin already in DIR, so earlier jobs are never overwritten.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "text/file_descriptor.h"
#include "tools/virtual_printer.h"

namespace pos::tools {

struct TVirtualPrinterConfig {
  int Porta = 9100;  // 0: any free port (see TVirtualPrinter::Abrir)
  std::string Pasta = ".";
  TPreviewOptions Preview;  // Ansi is ignored for the saved preview
  TCondicaoImpressora Condicao = TCondicaoImpressora::Normal;
  bool UmaVez = false;  // stop after the first job
};

struct TJobRecebido {
  int Numero = 0;
  std::string ArquivoBin;
  std::string ArquivoTxt;
  AnsiString Bytes;
  int PedidosDeStatus = 0;  // status and information requests answered
};

class TVirtualPrinter {
 public:
  explicit TVirtualPrinter(TVirtualPrinterConfig AConfig);
  ~TVirtualPrinter();
  TVirtualPrinter(const TVirtualPrinter&) = delete;
  TVirtualPrinter& operator=(const TVirtualPrinter&) = delete;

  // Binds 127.0.0.1 and listens; returns the port actually bound. Creates
  // the job folder when missing. Throws std::runtime_error with the reason.
  int Abrir();
  // Serves connections until AParar becomes true (checked at least every
  // 200 ms, also inside a connection) or, with UmaVez, until the first job.
  // Returns the number of jobs received. A job whose files cannot be written
  // is reported on standard error and still passed to OnJob.
  int Executar(const std::atomic<bool>& AParar);

  // Called after each job was saved.
  std::function<void(const TJobRecebido&)> OnJob;

 private:
  int ProximoNumero() const;
  bool Atender(int AConexao, const std::atomic<bool>& AParar, AnsiString& ABytes, int& APedidos);

  TVirtualPrinterConfig FConfig;
  text::TFileDescriptor FSocket;  // the listening socket
  int FProximo = 1;
};

}  // namespace pos::tools
