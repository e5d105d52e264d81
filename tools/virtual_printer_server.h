// The virtual printer's network side: a loopback TCP listener speaking the
// raw "AppSocket" protocol of network receipt printers (port 9100), as the
// print spooler's socket backend and the engine's TCP port use it, in front
// of the printer's mechanism (virtual_printer_mechanism.h: buffer, head,
// paper, cover, power), and a control port that works its switches.
//
// One connection carries one job: the client connects, sends, may half-close
// its side, and waits for the printer to close. Connections are served one
// at a time, in arrival order (later clients wait in the listen backlog, as
// with a real printer). The connection is read only while the receive
// buffer has room, so a printer that cannot print (no paper, cover open)
// holds its sender back once the buffer is full; the kernel's receive
// buffer is kept small, as a printer's TCP window is, so that the sender is
// held back soon after. While the buffer has room, status and information
// requests are answered as soon as they arrive. Once the client has closed
// its side, the whole job is in the buffer and the connection is closed;
// at the default speed (instant) with paper in, that is after the job has
// printed. A sender that wants to know its job is on paper asks for a
// process ID (GS ( H) and keeps the connection open until the reply.
//
// A job is saved when it is finished (all printed, or cut short by a power
// off): the bytes that reached the paper as DIR/job-NNN.bin, the plain
// preview as DIR/job-NNN.txt, then OnJob is called. A job that leaves
// nothing on paper (status and information requests, settings: what the
// engine exchanges when it only reads the status or configures the printer)
// leaves no files. Numbering continues after the highest job-NNN.bin already
// in DIR, so earlier jobs are never overwritten.
//
// The control port (TVirtualPrinterConfig::PortaControle, on 127.0.0.1) takes lines of text, each
// answered with one line: "ok: " and the state after the command, or
// "erro: " and why. The commands: "papel fora", "papel ok", "tampa aberta",
// "tampa fechada", "desligar" (the buffer is lost, the open connection is
// reset, new connections are refused), "ligar" (listens again on the same
// port) and "estado". The state reads, for example,
//   papel ok, tampa fechada, ligada, buffer 0/4096, impressos 1234
// (bytes in the buffer / its size, bytes printed since the start).
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "text/file_descriptor.h"
#include "tools/virtual_printer.h"
#include "tools/virtual_printer_mechanism.h"

namespace pos::tools {

struct TVirtualPrinterConfig {
  int Porta = 9100;  // 0: any free port (see TVirtualPrinter::Abrir)
  std::string Pasta = ".";
  TPreviewOptions Preview;  // Ansi is ignored for the saved preview
  // What status requests report for the whole run, whatever the paper and
  // the cover do; the paper itself stays in and jobs print.
  TCondicaoImpressora Condicao = TCondicaoImpressora::Normal;
  bool UmaVez = false;  // stop after the first job
  size_t TamanhoBuffer = 4096;
  size_t BytesPorSegundo = 0;  // 0: prints at once
  int PortaControle = -1;      // -1: no control port; 0: any free port
};

struct TJobRecebido {
  int Numero = 0;
  std::string ArquivoBin;
  std::string ArquivoTxt;
  AnsiString Bytes;          // what reached the paper
  int PedidosDeStatus = 0;   // status and information requests answered
  bool Interrompido = false;  // the power went off before all of it printed
};

class TVirtualPrinter {
 public:
  explicit TVirtualPrinter(TVirtualPrinterConfig AConfig);
  ~TVirtualPrinter();
  TVirtualPrinter(const TVirtualPrinter&) = delete;
  TVirtualPrinter& operator=(const TVirtualPrinter&) = delete;

  // Binds 127.0.0.1 and listens; returns the port actually bound. Creates
  // the job folder when missing, and opens the control port when asked for.
  // Throws std::runtime_error with the reason.
  int Abrir();
  // The control port bound by Abrir; 0 without one.
  int PortaControle() const { return FPortaControle; }
  // Serves connections until AParar becomes true (checked at least every
  // 200 ms) or, with UmaVez, until the first job. Returns the number of jobs
  // saved. A job whose files cannot be written is reported on standard error
  // and still passed to OnJob.
  int Executar(const std::atomic<bool>& AParar);

  // Called after each job was saved.
  std::function<void(const TJobRecebido&)> OnJob;
  // Called with one line when the control port changed the state, and when
  // a power off lost bytes.
  std::function<void(const std::string&)> OnAviso;

 private:
  struct TClienteControle {
    text::TFileDescriptor Fd;
    std::string Entrada;  // a line not complete yet
  };

  int ProximoNumero() const;
  void Ouvir();
  void Avancar();
  void Entregar();
  int GuardarJobs();
  void LerConexao();
  bool AtenderControle(TClienteControle& ACliente);
  std::string Comando(const std::string& ALinha);
  std::string Estado() const;
  void Desligar();
  void Aviso(const std::string& ATexto);

  TVirtualPrinterConfig FConfig;
  TMecanismo FMecanismo;
  text::TFileDescriptor FSocket;   // the listening socket; closed while off
  text::TFileDescriptor FConexao;  // the job's connection
  bool FFecharConexao = false;     // its job is in the buffer: close it
  text::TFileDescriptor FControle;
  std::vector<TClienteControle> FClientes;
  int FPorta = 0;  // bound by Abrir, bound again by power on
  int FPortaControle = 0;
  int FProximo = 1;
  int FJobs = 0;  // saved by Executar so far
};

}  // namespace pos::tools
