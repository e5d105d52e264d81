// The virtual thermal printer: turns the raw bytes of a print job into a
// text preview laid out as the paper would look, and answers the real-time
// status requests a healthy (or failing) printer would answer.
//
// The decoder itself (tools/print_events.h) also feeds the picture of the
// paper (tools/paper_picture.h); this file lays its events out as text.
//
// The preview is one line of text per printed line, on a paper of
// `Colunas` normal-font columns (48 by default, that is 576 dots of 12-dot
// characters; condensed and font-B characters are 9 dots, so 64 of them fit):
//   - text bytes are read in the printer's current code page (the option at
//     power-on, changed by the model's code-page command) and shown as UTF-8;
//   - a character printed at n times the normal width takes n columns (the
//     character followed by n-1 blanks, in the character's style);
//   - a line that does not fit wraps, as the printer wraps it;
//   - centre and right alignment add the left margin the printer leaves;
//   - bold, underline, inverted, italic and double height are ANSI styles
//     when `Ansi` is set (bold, underline, reverse video, italic, yellow) and
//     are not marked at all otherwise, so that a saved preview is plain text;
//   - an action that prints no text (cut, beep, drawer, barcode, QR code,
//     image, logo, page mode) ends the current line and is shown on a line of
//     its own in brackets: "[corte parcial]", "[código de barras EAN-13 ...]";
//   - settings that leave no mark on paper (reset, line spacing, code page,
//     barcode height, status and information requests) show nothing;
//   - any byte sequence the model's decoder does not know is shown as its
//     bytes in hexadecimal in brackets, "[1B 7E]", on a line of its own (a
//     long run by its first 32 bytes and its size), and decoding goes on
//     with the byte after it. Nothing is dropped silently.
//
// The preview is always safe to show on a terminal: valid UTF-8 whose only
// control characters are the line feeds and, with `Ansi`, the styles above.
// A job byte that would be anything else (a control byte, a C1 control, a
// byte of malformed UTF-8) shows as "\xHH", in text and in barcode and QR
// code data alike.
//
// The decoder never throws and never reads past the job: a sequence cut off
// by the end of the job is shown in hexadecimal like an unknown one.
#pragma once

#include <string>

#include "escpos/pos_types.h"
#include "escpos/printer_models.h"
#include "text/text_utils.h"

namespace pos::tools {

struct TPreviewOptions {
  // Selects the dialect: the Epson command set and its descendants, the
  // Bematech/Vox, Daruma and Epson P2 tables. ppTexto and ppExterno decode
  // as Epson.
  escpos::TPosPrinterModelo Modelo = escpos::ppEscPosEpson;
  // The code page the printer starts in: 437, 850, 852, 860, 1252 or 65001.
  int PaginaCodigo = 850;
  int Colunas = 48;
  bool Ansi = false;
};

// The preview of a whole job; every line ends with "\n".
std::string RenderPreview(const AnsiString& AJob, const TPreviewOptions& AOptions);

// ---- Status replies -----------------------------------------------------------

// A condition fixed for the printer's whole run (posprint listen
// --paper-out, --cover-open).
enum class TCondicaoImpressora { Normal, SemPapel, TampaAberta };

// What the paper and cover sensors report at one moment; both may be set.
struct TSensores {
  bool SemPapel = false;
  bool TampaAberta = false;
};

TSensores SensoresDe(TCondicaoImpressora ACondicao);

// Watches the bytes received on a connection for the model's real-time
// status and information requests (they are recognised as they arrive,
// wherever they stand in the stream, as a printer's receive buffer does) and
// gives the reply bytes to send back at once. A request split across two
// reads is recognised when its last byte arrives.
//
// Epson and its descendants: DLE EOT 1..4 (status), GS I (information);
// Star: GS r 1, GS r 2 and GS I; Bematech: GS F8 31 (five status bytes) and
// GS F9 27 n; Vox: ENQ; Daruma: ENQ, GS ENQ and ESC C7/C3/E5.
//
// Paper out or cover open takes the printer off line. The Epson bytes
// (DLE EOT n, one byte each; bits 1 and 4 are always set):
//   1 printer status   bit 2 drawer closed (always), bit 3 off line
//   2 off-line cause   bit 2 cover open, bit 5 stopped for want of paper
//   3 error cause      nothing
//   4 paper sensors    bits 2-3 paper near its end, bits 5-6 paper out
//                      (both pairs set when the paper is out)
class TRespostaStatus {
 public:
  TRespostaStatus(escpos::TPosPrinterModelo AModelo, TSensores ASensores);
  TRespostaStatus(escpos::TPosPrinterModelo AModelo, TCondicaoImpressora ACondicao)
      : TRespostaStatus(AModelo, SensoresDe(ACondicao)) {}

  // Feeds the next received bytes; returns what to send back (often empty).
  AnsiString Receber(const AnsiString& ABytes);
  // The replies from now on answer for ASensores.
  void SetSensores(TSensores ASensores) { FSensores = ASensores; }
  // How many status or information requests were answered so far.
  int Respondidas() const { return FRespondidas; }

 private:
  escpos::TPosPrinterModelo FModelo;
  TSensores FSensores;
  AnsiString FPendente;  // the tail that may be the start of a request
  int FRespondidas = 0;
};

// Automatic status back (GS a n), Epson and its descendants only: the four
// bytes the printer sends for ASensores, empty for the other models.
//   byte 1  bit 4 always, bit 2 drawer closed, bit 3 off line, bit 5 cover open
//   byte 2  error causes: none
//   byte 3  bits 0-1 paper near its end, bits 2-3 paper out
//   byte 4  nothing
AnsiString StatusAutomatico(escpos::TPosPrinterModelo AModelo, TSensores ASensores);
// The bits of those four bytes whose change GS a n asks to be told of:
// n bit 0 the drawer, bit 1 on or off line (cover included), bit 2 the
// errors, bit 3 the paper sensors.
AnsiString MascaraStatusAutomatico(int An);

// ---- Names ----------------------------------------------------------------------

// Models are named by the shared table of escpos/printer_models.h: a
// command line's --model by ModeloPorArgumento, a log line by NomeModelo.
// "cp437", "cp850", "cp852", "cp860", "cp1252", "utf8" (also "utf-8") and
// "none", without regard to letter case.
bool PaginaCodigoPorNome(const std::string& ANome, escpos::TPosPaginaCodigo& APagina);
// The code page number a printer set to APagina starts in (pcNone: 437).
int NumeroPaginaPreview(escpos::TPosPaginaCodigo APagina);

}  // namespace pos::tools
