// The printer engine: turns tagged ticket text into the byte stream of a
// receipt printer and sends it through its port.
//
// Ownership. TPosPrinter owns, and frees in this order when destroyed: the
// vendor-library hook (if any), the command set of the selected model
// (unless it was supplied from outside with SetModeloExterno), Buffer, the
// tag processor, the five configuration records, and last the port facade
// Device. Command sets keep a pointer to the engine, so the engine frees
// them before anything they read.
//
// Road of a ticket (Imprimir): Buffer joined with the model's line feed +
// the given text -> code page (text only, before any control byte exists) ->
// line breaks normalised -> tags translated by the tag processor, answered
// from the command set -> EnviarStringDevice, the single exit, which prepends
// the initialisation sequence when the printer has not had it yet, offers
// the bytes to OnEnviarStringDevice and writes them to Device in one call.
//
// Getting the bytes without a printer (what a command-line encoder needs):
// set Porta to "NULL", bind OnEnviarStringDevice to a handler that keeps the
// bytes and sets Tratado, Ativar, Imprimir(text, false, true, true, 1);
// CodificarParaBytes (pos_printer_encode.h) does exactly that.
//
// Failures. Engine errors are EPosPrinterException with the engine's
// Portuguese message; errors of the port (std::runtime_error) and of image
// decoding (EPosImage) pass through unchanged. Nothing of an Imprimir is sent
// when a tag or the command set fails while translating: the whole text is
// translated before the first byte goes out. Writing a log never fails an
// operation.
//
// Threads: one thread at a time; the only waits are the port's time-outs,
// 10 ms inside TxRx and 500 ms after CortarPapel and AbrirGaveta.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "device/device.h"
#include "escpos/command_set.h"
#include "escpos/pos_types.h"
#include "escpos/printer_engine.h"
#include "escpos/printer_models.h"
#include "posprinter/pos_hook.h"
#include "posprinter/pos_linhas.h"
#include "posprinter/tag_processor.h"
#include "text/text_utils.h"

namespace pos::posprinter {

enum TPosTipoCorte { ctTotal, ctParcial };

// Names as the logs and listings write them ("stErro"); a model's is
// NomeModelo of escpos/printer_models.h.
std::string NomeStatus(escpos::TPosTipoStatus AStatus);
// What a status member means, in words for the person at the printer
// ("sem papel", "tampa aberta").
std::string DescricaoStatus(escpos::TPosTipoStatus AStatus);
// Member names in ascending order, each followed by ", ".
std::string NomesStatus(escpos::TPosPrinterStatus AStatus);

class TPosPrinter : public escpos::TPosPrinterEngine {
 public:
  TPosPrinter();
  ~TPosPrinter() override;
  TPosPrinter(const TPosPrinter&) = delete;
  TPosPrinter& operator=(const TPosPrinter&) = delete;

  // Copies the current OnEnviarStringDevice into the binding restored when
  // an external command set is replaced (call after applying stored settings).
  void Loaded();

  // ---- Settings ------------------------------------------------------------

  escpos::TPosPrinterModelo Modelo() const { return FModelo; }
  // Same model: nothing. Otherwise deactivates an active engine, logs
  // "SetModelo(<name>)" and installs the model's command set. ppExterno
  // without an external command set raises "Nenhum Modelo Externo atribuído".
  void SetModelo(escpos::TPosPrinterModelo AValue);

  // The port name of Device ("RAW:queue", "TCP:host:port", "NULL", a file).
  const std::string& Porta() const { return FDevice->Porta(); }
  void SetPorta(const std::string& AValue) { FDevice->SetPorta(AValue); }
  device::TDevice& Device() { return *FDevice; }
  const device::TDevice& Device() const { return *FDevice; }

  escpos::TPosPaginaCodigo PaginaDeCodigo() const override { return FPaginaDeCodigo; }
  void SetPaginaDeCodigo(escpos::TPosPaginaCodigo AValue);
  int ColunasFonteNormal() const override { return FColunasFonteNormal; }
  void SetColunasFonteNormal(int AValue) override { FColunasFonteNormal = AValue; }
  uint8_t EspacoEntreLinhas() const override { return FEspacoEntreLinhas; }
  void SetEspacoEntreLinhas(uint8_t AValue) { FEspacoEntreLinhas = AValue; }

  escpos::TConfigBarras& ConfigBarras() override { return *FConfigBarras; }
  escpos::TConfigQRCode& ConfigQRCode() override { return *FConfigQRCode; }
  escpos::TConfigLogo& ConfigLogo() override { return *FConfigLogo; }
  escpos::TConfigGaveta& ConfigGaveta() override { return *FConfigGaveta; }
  escpos::TConfigModoPagina& ConfigModoPagina() override { return *FConfigModoPagina; }

  // Lines fed by the cut tags, by </pular_linhas> and by PularLinhas(0).
  int LinhasEntreCupons = 21;
  // Whether the cut tags send the cut command (they always feed).
  bool CortaPapel = true;
  // Which cut the plain </corte> tag makes.
  TPosTipoCorte TipoCorte = ctTotal;
  // The tag processor's switches of the same names.
  bool TraduzirTags() const { return FTagProcessor->TraduzirTags; }
  void SetTraduzirTags(bool AValue) { FTagProcessor->TraduzirTags = AValue; }
  bool IgnorarTags() const { return FTagProcessor->IgnorarTags; }
  void SetIgnorarTags(bool AValue) { FTagProcessor->IgnorarTags = AValue; }
  // Buffer holding more lines than this is printed at once; 0: never.
  int LinhasBuffer = 0;
  // True: the port is closed after every transmission and every status or
  // information read (each transmission to a printer queue is one job).
  bool ControlePorta = false;
  // True: Imprimir reads the status first and refuses a printer with its
  // cover open, out of paper, off line or in error.
  bool VerificarImpressora = false;
  // Receives every log line; setting Tratado keeps it out of ArqLOG.
  escpos::TGravarLog OnGravarLog;
  // Log file; empty: none.
  std::string ArqLOG;
  // Offered every byte string before it goes to the port; setting Tratado
  // takes it over (nothing is written to the port).
  escpos::TGravarLog OnEnviarStringDevice;

  // ---- Run-time state ---------------------------------------------------------

  bool Ativo() const override { return FAtivo; }
  void SetAtivo(bool AValue) override;
  TPosLinhas& Buffer() { return *FBuffer; }
  int Colunas() const;
  int ColunasFonteCondensada() const;
  int ColunasFonteExpandida() const;
  escpos::TPosFonte FonteStatus() const override { return FFonteStatus; }
  escpos::TPosTipoAlinhamento Alinhamento() const override { return FAlinhamento; }
  bool ModoPagina() const { return FModoPagina; }
  bool Inicializada() const { return FInicializada; }
  TTagProcessor& TagProcessor() { return *FTagProcessor; }
  const std::vector<std::string>& TagsNaoSuportadas() const { return FPosPrinter->TagsNaoSuportadas(); }
  // The command set in use.
  escpos::TPosPrinterClass& PosPrinter() { return *FPosPrinter; }
  escpos::TPosPrinterClass* ModeloExterno() const { return FModeloExterno; }
  // Attaches a command set that the engine uses but never frees (it must
  // outlive its use); nullptr selects ppTexto.
  void SetModeloExterno(escpos::TPosPrinterClass* APosPrinterClass);
  TPosPrinterHook* Hook() const { return FHook.get(); }

  // ---- Lifecycle -----------------------------------------------------------------

  // Opens the port (errors of the port pass, the engine stays inactive) and
  // logs the activation banner; nothing when already active.
  void Ativar();
  // Closes the port and logs the deactivation banner; nothing when inactive.
  void Desativar();
  void AtivarPorta();
  void DesativarPorta();

  // Vendor-library hook for "DLL:brand" ports (no hook class is registered
  // on this platform, so such a port raises
  // "Nenhuma biblioteca de modo USB encontrada").
  void DetectarECriarHook();
  void LiberarHook();

  // Logs a line: readable rendering when Traduz, "-- dd/mm hh:nn:ss:zzz - "
  // in front when AdicionaTempo and the line goes to ArqLOG. Never fails.
  void GravarLog(const AnsiString& AString, bool Traduz = false, bool AdicionaTempo = true);
  // Somebody reads the log: callers build costly log lines only then.
  bool LogAtivo() const { return static_cast<bool>(OnGravarLog) || !ArqLOG.empty(); }

  // ---- Print pipeline --------------------------------------------------------------

  // Prints Buffer followed by AString (continuing Buffer's last line).
  // Buffer is emptied also when printing is refused. On an inactive engine
  // raises "Não está Ativo" unless ControlePorta, which activates it.
  void Imprimir(const AnsiString& AString = "", bool PulaLinha = false, bool DecodificarTags = true,
                bool CodificarPagina = true, int Copias = 1);
  void ImprimirLinha(const AnsiString& AString);
  // A ready control sequence, sent as it is (Buffer is printed first).
  void ImprimirCmd(const AnsiString& AString);
  // The single exit of printer data.
  void EnviarStringDevice(const AnsiString& AString) override;
  AnsiString DecodificarTagsFormatacao(const AnsiString& ABinaryString);
  // Ticket text (UTF-8) to the bytes of PaginaDeCodigo; pcNone removes accents.
  AnsiString CodificarPaginaDeCodigo(const std::string& ATexto);
  static uint16_t GetNumeroPaginaDeCodigo(escpos::TPosPaginaCodigo APagCod);

  void Zerar();
  void Inicializar();
  void Reset();
  // NumLinhas 0 feeds LinhasEntreCupons lines.
  void PularLinhas(int NumLinhas = 0);
  // Cuts without feeding and waits 500 ms.
  void CortarPapel(bool Parcial = false);
  // Pulses the drawer and waits 500 ms.
  void AbrirGaveta(int NumGaveta = 1);

  // ---- Tag set ---------------------------------------------------------------------

  void DoTraduzirTag(const AnsiString& ATag, AnsiString& TagTraduzida);
  void DoTraduzirTagBloco(const AnsiString& ATag, const AnsiString& ConteudoBloco,
                          AnsiString& BlocoTraduzido);
  void DoAdicionarBlocoResposta(const AnsiString& ConteudoBloco);
  void AjustarEstadoFonteAlinhamento(const std::string& ATag);
  void RetornarTags(std::vector<std::string>& AStringList, bool IncluiAjuda = true) const;
  void ImprimirTags();

  // ---- Status and information ----------------------------------------------------------

  // At least one attempt; a port that cannot be read gives {stApenasEscrita}
  // without traffic. Leaves the engine as active as it found it.
  escpos::TPosPrinterStatus LerStatusImpressora(int Tentativas = 1);
  std::string LerInfoImpressora();
  // False for files, parallel ports and printer queues.
  bool PodeLerDaPorta() const;
  // Raises "Leitura de Informações não disponível na porta: <dtXxx>".
  void VerificaPodeLerDaPorta() const;
  void LerInfoDispositivos();
  int TemGuilhotina() override;
  int TemCheque() override;
  int TemAutenticacao() override;
  int TemMICR() override;
  // Discards pending input, sends ACmd (when not empty) and reads the
  // answer: up to the terminator byte BytesToRead when WaitForTerminator,
  // else BytesToRead bytes. ATimeOut 0: the port's time-out (at least
  // TimeOutMinimoTCP on TCP). Device's time-out and pacing are restored
  // afterwards. A time-out is no error: the answer is what arrived by then.
  AnsiString TxRx(const AnsiString& ACmd, uint8_t BytesToRead, int ATimeOut,
                  bool WaitForTerminator) override;
  // The least a TCP exchange waits (ms), whatever the port's time-out: a
  // network printer answers slower. Lower it only for a printer known to
  // answer fast (a local test printer).
  int TimeOutMinimoTCP = 1500;
  // Exchanges TxRx made since the engine was created, and how many of them
  // brought at least one byte back: compared around a read, they tell a
  // printer that said nothing from one whose answer was not understood.
  int Trocas() const { return FTrocas; }
  int TrocasRespondidas() const { return FTrocasRespondidas; }

  bool IsSerialPort() const override { return FDevice->IsSerialPort(); }
  bool IsTCPPort() const override { return FDevice->IsTCPPort(); }
  bool IsDLLPort() const override { return FDevice->IsDLLPort(); }

  // ---- Barcodes, images, logos, page mode ------------------------------------------------

  // Keeps what the symbology can encode, fills EAN/UPC with leading zeros,
  // evens Interleaved 2 of 5, cuts to 255 bytes. No check digit.
  AnsiString AjustarCodBarras(const AnsiString& ABarCode, const std::string& ABarCodeTag) const;
  // The <bmp> block: ASCII art when its first ten characters are 0 and 1,
  // else Base64 of a monochrome bitmap, else the name of an image file (a
  // plain file only: anything else raises "Arquivo: <name> não encontrado").
  // Image errors (EPosImage) pass.
  AnsiString ProcessarComandoBMP(const std::string& ConteudoBloco);
  // The <mp_pos> block "x,y"; what is not a number counts as 0.
  AnsiString ProcessarPosicionaXY(const std::string& ConteudoBloco);
  std::string ConfigurarRegiaoModoPagina(int AEsquerda, int ATopo, int AAltura, int ALargura,
                                         escpos::TPosDirecao ADirecao) const;
  int CalcularAlturaTexto(int ALinhas) const;
  int CalcularLinhasAltura(int AAltura) const;
  // Raises "QRCode muito grande" from 600 characters on.
  int CalcularAlturaQRCodeAlfaNumM(const std::string& QRCodeData) const;

  void ImprimirImagemStream(std::istream& ABMPStream);
  void ImprimirImagemArquivo(const std::string& ArquivoBMP);
  void ImprimirImagemRasterStr(const AnsiString& ARasterStr, int AWidth, int AHeight);
  // A negative argument keeps the current setting.
  void ImprimirLogo(int AKC1 = -1, int AKC2 = -1, int AFatorX = -1, int AFatorY = -1);
  void GravarLogoStream(std::istream& ABMPStream, int AKC1 = -1, int AKC2 = -1);
  void GravarLogoArquivo(const std::string& ArquivoBMP, int AKC1 = -1, int AKC2 = -1);
  void ApagarLogo(int AKC1 = -1, int AKC2 = -1);
  // The file exists and is a monochrome bitmap.
  bool ValidaLogoBmp(const std::string& APathLogo) const;

 private:
  void RegistrarTags();
  void AjustarEstadoPorId(int AId);
  void InstalarComandos(escpos::TPosPrinterModelo AValue);
  void LogarBanner(const std::string& ATitulo, const std::string& ADetalhes);
  void DoLinesChange();
  void AjustarKeyCodes(int AKC1, int AKC2);
  // DecodificarTagsFormatacao on a text the caller gives up (no copy).
  AnsiString DecodificarNoLugar(AnsiString& ATexto);
  const text::TCodePageConverter* ConversorDestino(int ANumero);

  // Declared first, destroyed last: everything below may still use the port.
  std::unique_ptr<device::TDevice> FDevice;
  std::unique_ptr<escpos::TConfigBarras> FConfigBarras;
  std::unique_ptr<escpos::TConfigQRCode> FConfigQRCode;
  std::unique_ptr<escpos::TConfigLogo> FConfigLogo;
  std::unique_ptr<escpos::TConfigGaveta> FConfigGaveta;
  std::unique_ptr<escpos::TConfigModoPagina> FConfigModoPagina;
  std::unique_ptr<TTagProcessor> FTagProcessor;
  std::unique_ptr<TPosLinhas> FBuffer;

  escpos::TPosPrinterModelo FModelo = escpos::ppTexto;
  std::unique_ptr<escpos::TPosPrinterClass> FComandosProprios;  // the created command set
  escpos::TPosPrinterClass* FPosPrinter = nullptr;              // the one in use
  escpos::TPosPrinterClass* FModeloExterno = nullptr;           // not owned
  std::unique_ptr<TPosPrinterHook> FHook;
  escpos::TGravarLog FOnEnviarStringDeviceDefault;

  escpos::TPosPaginaCodigo FPaginaDeCodigo = escpos::pc850;
  int FColunasFonteNormal = 48;
  uint8_t FEspacoEntreLinhas = 0;

  bool FAtivo = false;
  bool FInicializada = false;
  bool FModoPagina = false;
  escpos::TPosFonte FFonteStatus{escpos::ftNormal};
  escpos::TPosTipoAlinhamento FAlinhamento = escpos::alEsquerda;
  int FTemGuilhotina = -2;
  int FTemCheque = -2;
  int FTemAutenticacao = -2;
  int FTemMICR = -2;
  int FTrocas = 0;
  int FTrocasRespondidas = 0;
  bool FEsvaziandoBuffer = false;
  // The automatic flush printed the buffer without its last line break:
  // the next Imprimir puts it back in front of its first buffered line.
  bool FQuebraPendente = false;

  // Code-page conversion of text that is not valid UTF-8, opened on its
  // first use: text -> host page (the characters the host page lacks become
  // "?"), host page -> printer page.
  std::unique_ptr<text::TCodePageConverter> FConversorHost;
  std::unique_ptr<text::TCodePageConverter> FConversorDestino;
  // What each character becomes through both conversions, per printer
  // page: one table per page for the whole process, filled on first use, so
  // that a ticket costs table look-ups rather than conversions even on a
  // new engine.
  struct TTabelaPagina;
  std::shared_ptr<TTabelaPagina> FTabelaPagina;
  AnsiString ConverterPorCaracter(const std::string& ATexto, int ANumero, bool& AValido);
};

}  // namespace pos::posprinter
