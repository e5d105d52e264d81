// The virtual printer's decoder as a stream of events: one parser of a
// job's bytes for every model's dialect, whose events the text preview
// (virtual_printer.cpp) and the picture of the paper (paper_picture.cpp)
// lay out each in their own way.
//
// The decoder keeps the printer's state (style, alignment, code page, the
// barcode and QR code settings) and tells what the paper receives: a
// character in a style, a line feed, a feed by dots, a cut, a barcode with
// its settings, an image with its bits, a sequence it does not know. It
// never throws and never reads past the job.
#pragma once

#include <string>

#include "tools/virtual_printer.h"

namespace pos::tools {

struct TEstiloTexto {
  bool Negrito = false;
  bool Sublinhado = false;
  bool Invertido = false;
  bool Italico = false;
  bool Condensado = false;  // SI, ESC SI
  bool FonteB = false;      // ESC M 1, bit 0 of ESC !
  int Largura = 1;          // 1..8 times the normal width
  int Altura = 1;           // 1..8 times the normal height
  bool DeCabecaParaBaixo = false;  // ESC { 1: the line printed turned by 180 degrees
  bool operator==(const TEstiloTexto&) const = default;
};

enum class TAlinhamento { Esquerda, Centro, Direita };

enum class TTipoAcao {
  Corte,
  Gaveta,
  Beep,
  Logotipo,      // a stored logo printed (or stored, or erased): its key in Texto
  Imagem,        // bits in Raster when the job carries them
  CodigoBarras,
  QrCode,
  Pagina,        // form feed, page mode
  Desconhecida,  // Texto holds the bytes in hexadecimal
};

// What the paper receives besides text. Texto is the line the text preview
// shows in brackets; the other fields are what a picture needs.
struct TAcaoImpressa {
  TTipoAcao Tipo = TTipoAcao::Desconhecida;
  std::string Texto;
  // Imagem: width and height in dots; the rows from the top, each
  // ceil(Largura / 8) bytes, the most significant bit leftmost, a set bit
  // printing. Empty when the bits are not in the job (stored graphics
  // printed after a reset, for example).
  int Largura = 0;
  int Altura = 0;
  AnsiString Raster;
  // CodigoBarras: the symbology's name as Texto shows it ("EAN-13"), the
  // data the bars carry (code set switches of Code 128 resolved), the
  // printer's settings: module width and bar height in dots, where the
  // human-readable text goes (0 none, 1 above, 2 below, 3 both).
  // QrCode: Dados, Modulo (dots per module) and the error level 'L', 'M',
  // 'Q' or 'H'.
  std::string Simbologia;
  AnsiString Dados;
  int Modulo = 0;
  int AlturaBarras = 0;
  int Hri = 0;
  char Nivel = 'L';
};

// Receives the decoder's events in the order of the job's bytes.
class TEventosImpressao {
 public:
  virtual ~TEventosImpressao() = default;
  // One character: a safe UTF-8 character (a byte of no character arrives
  // as the four characters of its "\xHH" escape).
  virtual void Caractere(const std::string& AUtf8, const TEstiloTexto& AEstilo) = 0;
  // A horizontal tab in the current style.
  virtual void Tabulacao(const TEstiloTexto& AEstilo) = 0;
  // LF: prints the line and feeds one line.
  virtual void PuloDeLinha() = 0;
  // ESC d n: prints the line and feeds n lines.
  virtual void AvancoLinhas(int ALinhas) = 0;
  // ESC J n: prints the line and feeds n dots.
  virtual void AvancoDots(int ADots) = 0;
  // The alignment for the lines that start from now on (a line already
  // begun keeps its own).
  virtual void Alinhamento(TAlinhamento AAlinhamento) = 0;
  // The line spacing in dots; 0 is the printer's default.
  virtual void EspacamentoLinhas(int) {}
  virtual void Acao(const TAcaoImpressa& AAcao) = 0;
  // The end of the job.
  virtual void Fim() = 0;
};

// Decodes the whole job, feeding AEventos.
void DecodificarJob(const AnsiString& AJob, const TPreviewOptions& AOptions, TEventosImpressao& AEventos);

}  // namespace pos::tools
