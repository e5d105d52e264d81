// The command-set interface: the fixed control sequences of a printer model,
// its font column ratios, the configuration records the engine publishes,
// and the base class every printer model derives from.
//
// A command set only builds bytes: every Comando operation returns a byte
// string and sends nothing. LerStatus and LerInfo talk to the printer
// through the owning engine's TxRx (escpos/printer_engine.h).
#pragma once

#include <cstdint>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "escpos/pos_types.h"
#include "escpos/printer_engine.h"
#include "text/text_utils.h"

namespace pos::escpos {

// Errors of the printer engine and of the command sets.
class EPosPrinterException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// ---- Fixed control sequences ------------------------------------------------

// One model's fixed sequences. An empty sequence means the model has no such
// command, and the engine then sends nothing for it.
class TPosComandos {
 public:
  TPosComandos() { Clear(); }

  // PuloDeLinha becomes LF, PuloDePagina FF, every other sequence empty.
  void Clear();

  AnsiString Zera;
  AnsiString EspacoEntreLinhas;  // n (dots) is appended as one byte
  AnsiString EspacoEntreLinhasPadrao;
  AnsiString LigaNegrito;
  AnsiString DesligaNegrito;
  AnsiString LigaExpandido;
  AnsiString DesligaExpandido;
  AnsiString LigaAlturaDupla;
  AnsiString DesligaAlturaDupla;
  AnsiString LigaSublinhado;
  AnsiString DesligaSublinhado;
  AnsiString LigaItalico;
  AnsiString DesligaItalico;
  AnsiString LigaCondensado;
  AnsiString DesligaCondensado;
  AnsiString LigaInvertido;
  AnsiString DesligaInvertido;
  AnsiString FonteNormal;
  AnsiString FonteA;
  AnsiString FonteB;
  AnsiString AlinhadoEsquerda;
  AnsiString AlinhadoDireita;
  AnsiString AlinhadoCentro;
  AnsiString Beep;
  AnsiString CorteTotal;
  AnsiString CorteParcial;
  AnsiString PuloDeLinha;
  AnsiString PuloDePagina;
  AnsiString LigaModoPagina;
  AnsiString DesligaModoPagina;
  AnsiString ImprimePagina;
};

// The engine divides its normal-font column count by these ratios to get the
// condensed and expanded counts (48 normal columns: 64 condensed, 24 wide).
class TPosRazaoColunaFonte {
 public:
  double Condensada = 0.75;
  double Expandida = 2.0;
};

// ---- Configuration records (owned by the engine) ------------------------------

enum TPosDirecao {
  dirEsquerdaParaDireita,
  dirTopoParaBaixo,
  dirDireitaParaEsquerda,
  dirBaixoParaTopo
};

// Page-mode print area, in dots.
class TConfigModoPagina {
 public:
  TPosDirecao Direcao = dirEsquerdaParaDireita;
  uint8_t EspacoEntreLinhas = 0;  // 0 = model default
  int Largura = 0;
  int Altura = 0;
  int Esquerda = 0;
  int Topo = 0;
};

// Cash-drawer pulse. The times go to the printer as they are.
class TConfigGaveta {
 public:
  // The drawer-open signal is inverted: the engine flips stGavetaAberta
  // after reading the status.
  bool SinalInvertido = false;
  uint8_t TempoOFF = 200;
  uint8_t TempoON = 50;
};

// Logo stored in the printer. KeyCode2 = 0 selects the legacy single-key
// commands.
class TConfigLogo {
 public:
  uint8_t FatorX = 1;
  uint8_t FatorY = 1;
  bool IgnorarLogo = false;
  uint8_t KeyCode1 = 32;
  uint8_t KeyCode2 = 32;
};

// QR code settings. The defaults are stored as they are; later assignments
// are clamped to the ranges the printers accept.
class TConfigQRCode {
 public:
  int ErrorLevel() const { return FErrorLevel; }      // 0..3 (L, M, Q, H)
  int LarguraModulo() const { return FLarguraModulo; }  // 1..16 dots
  int Tipo() const { return FTipo; }                  // QR model 1..2

  void SetErrorLevel(int AValue);
  void SetLarguraModulo(int AValue);
  void SetTipo(int AValue);

 private:
  int FErrorLevel = 0;
  int FLarguraModulo = 4;
  int FTipo = 2;
};

// Barcode settings; 0 means the model's default. Margem is kept for the
// settings file only.
class TConfigBarras {
 public:
  bool MostrarCodigo = false;
  int Altura = 0;
  int LarguraLinha = 0;
  int Margem = 0;
};

// ---- Printer information ---------------------------------------------------------

// Name=Value entries filled by LerInfo. Names compare without regard to
// ASCII case; setting an existing name replaces its value in place.
class TPosInfoList {
 public:
  void Clear() { FItems.clear(); }
  void SetValue(const std::string& AName, const std::string& AValue);
  // Empty when the name is absent.
  std::string Value(const std::string& AName) const;
  bool Contains(const std::string& AName) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  const std::vector<std::pair<std::string, std::string>>& Items() const { return FItems; }
  // One "Name=Value" line per entry, each ended by a line feed.
  std::string Text() const;

 private:
  std::vector<std::pair<std::string, std::string>> FItems;
};

// A position in page mode, in dots.
struct TPoint {
  int X = 0;
  int Y = 0;
};

// ---- The base command set ----------------------------------------------------------

// Base of every printer model, and the plain-text model itself. The engine
// creates one command set per selected model and owns it; the command set
// keeps a non-owning pointer to the engine. AOwner must outlive the command
// set and must not be null: the operations read its state at call time.
//
// A model's constructor runs its parent's, then sets ModeloStr, fills Cmd,
// adds its unsupported tags and may change RazaoColunaFonte.
class TPosPrinterClass {
 public:
  explicit TPosPrinterClass(TPosPrinterEngine* AOwner);
  virtual ~TPosPrinterClass() = default;
  TPosPrinterClass(const TPosPrinterClass&) = delete;
  TPosPrinterClass& operator=(const TPosPrinterClass&) = delete;

  TPosComandos& Cmd() { return FCmd; }
  const TPosComandos& Cmd() const { return FCmd; }
  TPosRazaoColunaFonte& RazaoColunaFonte() { return FRazaoColunaFonte; }
  const TPosRazaoColunaFonte& RazaoColunaFonte() const { return FRazaoColunaFonte; }
  // Tags the model cannot honour, exactly as written in the tag language.
  std::vector<std::string>& TagsNaoSuportadas() { return FTagsNaoSuportadas; }
  const std::vector<std::string>& TagsNaoSuportadas() const { return FTagsNaoSuportadas; }
  TPosInfoList& Info() { return FInfo; }
  const TPosInfoList& Info() const { return FInfo; }
  const std::string& ModeloStr() const { return FModeloStr; }
  TPosPrinterEngine* PosPrinter() const { return FPosPrinter; }

  // ---- Virtual operations (the base behaviour is the plain-text model's) ----

  // Hooks around the engine's tag translation; the base does nothing.
  virtual void AntesDecodificar(AnsiString& ABinaryString);
  virtual void AdicionarBlocoResposta(const AnsiString& ConteudoBloco);
  virtual void DepoisDecodificar(AnsiString& ABinaryString);
  // Return true to take over a tag's translation; the base returns false.
  virtual bool TraduzirTag(const std::string& ATag, AnsiString& TagTraduzida);
  virtual bool TraduzirTagBloco(const std::string& ATag, const AnsiString& ConteudoBloco,
                                AnsiString& BlocoTraduzido);

  // Base: the code itself (printed as text).
  virtual AnsiString ComandoCodBarras(const std::string& ATag, const AnsiString& ACodigo);
  virtual AnsiString ComandoQrCode(const AnsiString& ACodigo);
  // 0: Cmd.EspacoEntreLinhasPadrao; otherwise Cmd.EspacoEntreLinhas + n
  // (empty when the model has no such command).
  virtual AnsiString ComandoEspacoEntreLinhas(uint8_t Espacos);
  virtual AnsiString ComandoPaginaCodigo(TPosPaginaCodigo APagCodigo);
  virtual AnsiString ComandoGaveta(int NumGaveta = 1);
  // Line spacing then code page of the engine.
  virtual AnsiString ComandoInicializa();
  // NLinhas times a blank and Cmd.PuloDeLinha.
  virtual AnsiString ComandoPuloLinhas(int NLinhas);
  virtual AnsiString ComandoFonte(TPosTipoFonte TipoFonte, bool Ligar);
  virtual AnsiString ComandoConfiguraModoPagina();
  virtual AnsiString ComandoPosicionaModoPagina(TPoint APoint);
  virtual AnsiString ComandoCarregaCheque(bool LerCMC7, uint8_t SegundosEspera);
  virtual AnsiString ComandoEjetarCheque();
  // Called by the engine when it activates and when an external model is
  // attached.
  virtual void Configurar();
  // Adds members to AStatus (never removes any). Models swallow exchange
  // errors and report them as stErroLeitura, and so a request that got no
  // reply: silence is never a healthy status. The base sends nothing and
  // adds nothing (models without status requests).
  virtual void LerStatus(TPosPrinterStatus& AStatus);
  // Refills Info from the printer and returns it as text (Info.Text()).
  virtual std::string LerInfo();
  virtual AnsiString ComandoLerCMC7(uint8_t SegundosEspera);
  virtual AnsiString LeituraCheque();
  virtual AnsiString ComandoImprimirImagemRasterStr(const AnsiString& RasterStr, int AWidth,
                                                    int AHeight);
  virtual AnsiString ComandoLogo();
  virtual AnsiString ComandoGravarLogoRasterStr(const AnsiString& RasterStr, int AWidth,
                                                int AHeight);
  virtual AnsiString ComandoApagarLogo();

  // ---- Image helpers: a raster conversion chained with the model's operation ----

  AnsiString ComandoImprimirImagemArquivo(const std::string& ArquivoBMP);
  // ABMPStream: a monochrome bitmap file, read from its current position.
  AnsiString ComandoImprimirImagemStream(std::istream& ABMPStream);
  AnsiString ComandoGravarLogoArquivo(const std::string& ArquivoBMP);
  AnsiString ComandoGravarLogoStream(std::istream& ABMPStream);

  // Loads an image file (monochrome or colour bitmap, PNG, JPEG) and turns
  // it into a raster, dark pixels printing. A blank name gives an empty
  // raster of size 0 x 0 without touching the file system; a missing file
  // raises EPosPrinterException "Arquivo: <name> não encontrado"; an
  // unreadable image raises EPosImage.
  void ArquivoImagemToRasterStr(const std::string& ArquivoImagem, int& AWidth, int& AHeight,
                                AnsiString& ARasterStr);

  // Sets Info[ATitulo] to AStr trimmed of blanks (and control bytes); an
  // empty result adds nothing; one leading ":" or "_" is dropped.
  void AddInfo(const std::string& ATitulo, const AnsiString& AStr);
  void AddInfo(const std::string& ATitulo, const char* AStr) { AddInfo(ATitulo, AnsiString(AStr)); }
  // "1" for true, "0" for false.
  void AddInfo(const std::string& ATitulo, bool ABool);

 protected:
  std::string FModeloStr;

 private:
  TPosPrinterEngine* FPosPrinter;
  TPosComandos FCmd;
  TPosRazaoColunaFonte FRazaoColunaFonte;
  std::vector<std::string> FTagsNaoSuportadas;
  TPosInfoList FInfo;
};

}  // namespace pos::escpos
