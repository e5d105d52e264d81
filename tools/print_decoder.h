// The decoder behind DecodificarJob (tools/print_events.h), internal to the
// virtual printer. One class, its members in two files by concern:
//   print_decoder.cpp           the machinery every model shares: the
//                               cursor over the job, text in the current
//                               code page, and the events for what the
//                               paper receives (characters, images,
//                               barcodes, QR codes);
//   virtual_printer_models.cpp  the command sets: which byte sequences each
//                               model family knows and what each one does.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "tools/print_events.h"

namespace pos::tools {

namespace virtual_printer_internal {

// Models that share one decoding table. The Epson table also covers the
// sequences its descendants add (Star's buzzer and drawer, Diebold's ESC ( k
// QR code, ZJiang's ESC Z QR code...), since none of them means something
// else on another Epson descendant.
enum class TDialeto { Epson, Bematech, Daruma, EpsonP2 };

TDialeto DialetoDe(escpos::TPosPrinterModelo AModelo);

// The 128 upper characters of a single-byte code page, as UTF-8.
using TTabelaPagina = std::array<std::string, 128>;

class TDecodificador {
 public:
  // Reads AJob with the options' model and starting code page; AJob,
  // AOpcoes and AEventos must outlive the decoder.
  TDecodificador(const AnsiString& AJob, const TPreviewOptions& AOpcoes, TEventosImpressao& AEventos);

  // Decodes the whole job, ending with AEventos.Fim().
  void Decodificar();

 private:
  // ---- Reading the job (print_decoder.cpp) ----
  // A sequence decoder returns true once it has decoded a sequence and moved
  // the cursor past it; false when the bytes at the cursor are not a
  // sequence it knows, FTamDesconhecido then saying how many of them to show
  // in hexadecimal.
  unsigned char Byte(size_t AOffset) const;
  bool TemBytes(size_t ACount);
  bool Consome(size_t ACount);
  bool Rejeita(size_t ACount);
  void Desconhecido();
  size_t BlocoLE(size_t AOffset, int ABytes);
  size_t AteNul(size_t AOffset);

  // ---- Text (print_decoder.cpp) ----
  bool Utf8() const;
  const TTabelaPagina& Tabela();
  void Texto();
  std::string Legivel(const AnsiString& ADados);

  // ---- What the paper receives (print_decoder.cpp) ----
  void Caractere(const std::string& AUtf8);
  void Tabulacao();
  void PuloDeLinha();
  void Acao(TAcaoImpressa AAcao);
  void Acao(TTipoAcao ATipo, std::string ATexto);
  void Imagem(int ALargura, int AAltura, AnsiString ARaster);
  void FecharImagem();
  void QrCode(const AnsiString& ADados, int AModulo, int ANivel);
  void CodigoBarras(const std::string& ANome, const AnsiString& ADados);
  void CodigoBarras(const std::string& ANome, const AnsiString& ADados, int AModulo, int AAltura, int AHri);
  void Reset();
  void Alinhar(int n);
  void ModoImpressao(int n, bool AItalico);

  // ---- The command sets (virtual_printer_models.cpp) ----
  // The control byte or sequence at the cursor, as the model reads it.
  bool SequenciaDeControle();
  // Sequences several dialects share.
  bool ControleComum();
  std::optional<bool> EscComum(int c);
  std::optional<bool> GsComum(int c);
  bool ColunasImagem();
  bool Graficos(bool ALongo);
  bool GravarLogoLegado();
  bool CodBarras();
  bool Simbolo();
  // Each dialect's own.
  bool ControleEpson();
  bool Dle();
  bool EscEpson();
  bool GsEpson();
  bool FsEpson();
  bool ControleBematech();
  bool EscBematech();
  bool GsBematech();
  bool ControleDaruma();
  bool EscDaruma();
  bool ControleEpsonP2();

  const AnsiString& FJob;
  const TPreviewOptions& FOpcoes;
  TEventosImpressao& FEventos;
  const TDialeto FDialeto;
  size_t FPos = 0;  // the cursor: the next byte of FJob to read
  size_t FTamDesconhecido = 1;
  int FPagina;  // the current code page
  const TTabelaPagina* FTabela = nullptr;
  int FTabelaDe = -1;  // the page FTabela belongs to
  TEstiloTexto FEstilo;
  AnsiString FQrDados;  // stored by GS ( k, printed by a later GS ( k
  // The graphics stored by GS ( L / GS 8 L, printed by a later command.
  int FGraficoLargura = 0;
  int FGraficoAltura = 0;
  AnsiString FGraficoRaster;
  // Barcode settings: module width (GS w), bar height (GS h), where the
  // human-readable text goes (GS H); QR code module size and error level.
  struct TBarras {
    int Modulo = 3;
    int Altura = 162;
    int Hri = 0;
    int QrModulo = 3;
    int QrNivel = 0;
  } FBarras;
  // An image being built from ESC * column slices.
  struct TImagem {
    bool Ativa = false;
    bool AbsorverLF = false;
    int Largura = 0;
    int Altura = 0;
    AnsiString Raster;  // rows of ceil(Largura / 8) bytes
  } FImagem;
};

}  // namespace virtual_printer_internal

}  // namespace pos::tools
