// The virtual printer's mechanism: its receive buffer, its print head and
// its switches (paper, cover, power), without sockets and without a clock of
// its own. The server (virtual_printer_server.h) feeds it what the open
// connection sends, tells it the time, and delivers what it gives back.
//
// Bytes enter the buffer while it has room (Espaco) and reach the paper at
// the head's speed, and only while the printer is on, has paper and has its
// cover closed; otherwise the buffer fills and the server stops reading.
// Real-time status requests are answered as they are received, ahead of the
// buffer (TRespostaStatus). Two Epson commands are carried out only when the
// head reaches them, as a printer processes its buffer in order:
//   GS a n                        automatic status back: the four status
//                                 bytes (StatusAutomatico) at once when n is
//                                 not 0, and again whenever a bit n asks for
//                                 changes, until power off or the end of the
//                                 connection that sent it;
//   GS ( H 06 00 30 30 d1 d2 d3 d4  process ID: answered 37 22 d1 d2 d3 d4 00,
//                                 so the reply says that every byte before
//                                 the request is on paper.
// What these give back goes to the connection whose bytes asked for it, and
// is dropped when that connection has ended.
//
// Each connection is one job. A job is finished once its connection has
// ended and none of its bytes is left in the buffer: all printed, or lost to
// a power off. Power off loses the buffer and ends the open connection (the
// server resets it and refuses new ones until power on). The paper and the
// cover keep their state across a power cycle.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "tools/virtual_printer.h"

namespace pos::tools {

struct TAjustesMecanismo {
  escpos::TPosPrinterModelo Modelo = escpos::ppEscPosEpson;
  size_t TamanhoBuffer = 4096;  // at least 1
  size_t BytesPorSegundo = 0;   // the head's speed; 0 prints at once
  // Reported by the sensors on top of the real state, for the whole run.
  TCondicaoImpressora CondicaoFixa = TCondicaoImpressora::Normal;
};

struct TJobImpresso {
  AnsiString Bytes;         // what of the job reached the paper
  bool Interrompido = false;  // the power went off before all of it printed
  int PedidosDeStatus = 0;  // real-time requests answered on its connection
};

class TMecanismo {
 public:
  using TRelogio = std::chrono::steady_clock;

  explicit TMecanismo(TAjustesMecanismo AAjustes);

  // ---- Switches ----
  // Each takes effect at once; a change the automatic status back watches
  // queues its four bytes for the connection that asked for them.
  void SetSemPapel(bool ASem);
  void SetTampaAberta(bool AAberta);
  // Loses the buffer and ends the open connection; returns how many bytes
  // the buffer held. Nothing when already off.
  size_t Desligar();
  void Ligar();

  bool Ligada() const { return FLigada; }
  bool SemPapel() const { return FSemPapel; }
  bool TampaAberta() const { return FTampaAberta; }
  // What status requests report: the real state and CondicaoFixa.
  TSensores Sensores() const;
  size_t NoBuffer() const { return FNoBuffer; }
  size_t TamanhoBuffer() const { return FAjustes.TamanhoBuffer; }
  // Bytes printed since the start, all jobs together.
  uint64_t Impressos() const { return FImpressos; }

  // ---- The connection ----
  // A connection was accepted: a new job. Only while on, one at a time.
  void Conectou();
  bool Conectada() const { return FConexao != 0; }
  // Room in the buffer: how many bytes Receber may take now.
  size_t Espaco() const;
  // Bytes the open connection sent, at most Espaco(); returns the replies to
  // the real-time requests among them, to be sent back at once.
  AnsiString Receber(const AnsiString& ABytes);
  // The connection ended (the sender is done, or it went away): its job is
  // whole in the buffer.
  void Desconectou();

  // ---- The head ----
  // Prints what the head has printed by AAgora. A head that was stopped (no
  // paper, cover open, power off, nothing to print) counts from the first
  // call that finds it free.
  void Imprimir(TRelogio::time_point AAgora);
  // Milliseconds until Imprimir has more to print; -1 when only a switch or
  // more bytes can change that.
  int Espera() const;

  // What to send on the open connection (process-ID replies, automatic
  // status back), in order; emptied by the call.
  AnsiString TirarSaida();
  // The jobs finished since the last call, in order.
  std::vector<TJobImpresso> TirarJobs();

 private:
  struct TPedaco {
    int Id;  // the job's connection
    AnsiString Dados;
  };
  struct TJobEmCurso {
    int Id;
    TJobImpresso Job;
  };

  bool PodeImprimir() const;
  void Executar(int AId, const AnsiString& ABytes);
  void StatusMudou();
  TJobEmCurso* JobDe(int AId);
  void Finalizar();

  TAjustesMecanismo FAjustes;
  const bool FComandosEpson;  // GS a and GS ( H carried out
  bool FLigada = true;
  bool FSemPapel = false;
  bool FTampaAberta = false;

  int FUltimoId = 0;
  int FConexao = 0;  // the open connection's job; 0: none
  std::optional<TRespostaStatus> FRespostas;  // the open connection's

  std::deque<TPedaco> FBuffer;
  size_t FNoBuffer = 0;
  std::deque<TJobEmCurso> FJobs;  // not finished yet, in order
  std::vector<TJobImpresso> FProntos;
  uint64_t FImpressos = 0;

  // The head's pace.
  bool FImprimia = false;
  double FCredito = 0;  // bytes the head may print, at its speed
  TRelogio::time_point FUltimoPasso;

  // The commands the head carries out: the bytes that may be the start of
  // one, and the job they belong to.
  AnsiString FCauda;
  int FCaudaId = 0;

  // Automatic status back: what GS a asked for (0: off), for which
  // connection, and the last four bytes sent.
  int FAsb = 0;
  int FAsbId = 0;
  AnsiString FAsbEnviado;

  AnsiString FSaida;
};

}  // namespace pos::tools
