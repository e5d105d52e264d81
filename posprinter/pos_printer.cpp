// The engine's construction, model selection, activation, port handling,
// hooks, logging, columns and the automatic flush of Buffer.
#include "posprinter/pos_printer.h"

#include <algorithm>

#include "escpos/command_set_factory.h"
#include "posprinter/pos_printer_internal.h"

namespace pos::posprinter {

namespace {

constexpr int kTimeOutPorta = 300;  // ms, the engine's port time-out
const char* const kQuebra = "\r\n";

}  // namespace

using namespace pos_printer_internal;

// ---- Names -----------------------------------------------------------------

std::string NomeStatus(escpos::TPosTipoStatus AStatus) {
  // Indexed by the member's value, so the names keep the enum's order from stErro to stBOF; other
  // values come back as their number.
  static const char* const kNomes[] = {"stErro",        "stApenasEscrita", "stPoucoPapel",
                                       "stSemPapel",    "stGavetaAberta",  "stImprimindo",
                                       "stOffLine",     "stTampaAberta",   "stErroLeitura",
                                       "stSlip",        "stMICR",          "stAguardandoSlip",
                                       "stTOF",         "stBOF"};
  const int i = static_cast<int>(AStatus);
  if (i < 0 || i > static_cast<int>(escpos::stBOF)) return std::to_string(i);
  return kNomes[i];
}

std::string NomesStatus(escpos::TPosPrinterStatus AStatus) {
  std::string r;
  // Ascending order, each with a trailing ", ": {stSemPapel, stErro} gives "stErro, stSemPapel, ";
  // an empty set gives an empty string.
  for (int i = 0; i <= static_cast<int>(escpos::stBOF); ++i) {
    const auto m = static_cast<escpos::TPosTipoStatus>(i);
    if (AStatus.Contains(m)) r += NomeStatus(m) + ", ";
  }
  return r;
}

// ---- Line buffer --------------------------------------------------------------

void TPosLinhas::SetText(const std::string& AText) {
  std::vector<std::string> linhas;
  size_t ini = 0;
  const size_t n = AText.size();
  size_t i = 0;
  // Each CR, LF or CR LF closes the line begun at ini: "a\r\nb\nc" gives a, b, c; "\n\n" gives two
  // empty lines; "a\n" gives just a.
  while (i < n) {
    const char c = AText[i];
    if (c == '\r' || c == '\n') {
      linhas.emplace_back(AText, ini, i - ini);
      // CR LF counts once; "\r\r\n" is two breaks.
      i += (c == '\r' && i + 1 < n && AText[i + 1] == '\n') ? 2 : 1;
      ini = i;
    } else {
      ++i;
    }
  }
  if (ini < n) linhas.emplace_back(AText, ini, n - ini);
  // Assign fires OnChange even for empty text, unlike Clear.
  Assign(std::move(linhas));
}

std::string TPosLinhas::Text() const {
  std::string r;
  for (const auto& l : FLinhas) {
    r += l;
    // The last line also gets CR LF.
    r += kQuebra;
  }
  return r;
}

// ---- Construction and destruction -----------------------------------------------

TPosPrinter::TPosPrinter()
    : FDevice(std::make_unique<device::TDevice>()),
      FConfigBarras(std::make_unique<escpos::TConfigBarras>()),
      FConfigQRCode(std::make_unique<escpos::TConfigQRCode>()),
      FConfigLogo(std::make_unique<escpos::TConfigLogo>()),
      FConfigGaveta(std::make_unique<escpos::TConfigGaveta>()),
      FConfigModoPagina(std::make_unique<escpos::TConfigModoPagina>()),
      FTagProcessor(std::make_unique<TTagProcessor>()),
      FBuffer(std::make_unique<TPosLinhas>()) {
  FDevice->SetTimeOutMilissegundos(kTimeOutPorta);
  // A ppTexto command set from the start, so FPosPrinter points at one before any model is chosen.
  InstalarComandos(escpos::ppTexto);
  FModelo = escpos::ppTexto;
  RegistrarTags();
  FTagProcessor->OnTraduzirTag = [this](const AnsiString& t, AnsiString& r) { DoTraduzirTag(t, r); };
  FTagProcessor->OnAdicionarBlocoResposta = [this](const AnsiString& c) { DoAdicionarBlocoResposta(c); };
  FTagProcessor->OnTraduzirTagBloco = [this](const AnsiString& t, const AnsiString& c, AnsiString& r) {
    DoTraduzirTagBloco(t, c, r);
  };
  FBuffer->OnChange = [this] { DoLinesChange(); };
}

TPosPrinter::~TPosPrinter() {
  try {
    // Runs while Device still exists, as LiberarHook clears Device's hook callbacks.
    LiberarHook();
  } catch (...) {
    // a hook that fails to close must not stop the engine from freeing the rest
  }
  // An external command set is only forgotten here, never freed.
  FPosPrinter = nullptr;
  // The command set goes before Buffer, the tag processor, the records and Device, which it may
  // still read through the engine.
  FComandosProprios.reset();
  FBuffer.reset();
  FTagProcessor.reset();
  FConfigBarras.reset();
  FConfigQRCode.reset();
  FConfigLogo.reset();
  FConfigGaveta.reset();
  FConfigModoPagina.reset();
  FDevice.reset();
}

void TPosPrinter::Loaded() { FOnEnviarStringDeviceDefault = OnEnviarStringDevice; }

// ---- Model ----------------------------------------------------------------------

void TPosPrinter::InstalarComandos(escpos::TPosPrinterModelo AValue) {
  FComandosProprios = CriarComandosModelo(AValue, *this);
  if (!FComandosProprios) {  // ppExterno never reaches here; be safe anyway
    FComandosProprios = CriarComandosModelo(escpos::ppTexto, *this);
  }
  FPosPrinter = FComandosProprios.get();
}

void TPosPrinter::SetModelo(escpos::TPosPrinterModelo AValue) {
  if (AValue == FModelo) return;
  // Deactivating first closes the port, so the next Ativar configures the new command set.
  if (FAtivo) Desativar();
  GravarLog("SetModelo(" + NomeModelo(AValue) + ")");
  // Raised after the deactivation and the log line, with the old command set still in place.
  if (AValue == escpos::ppExterno && FModeloExterno == nullptr)
    throw escpos::EPosPrinterException("Nenhum Modelo Externo atribuído");

  // Leaving an external set restores the binding saved by Loaded and leaves that set alone;
  // otherwise the owned set is freed.
  if (FModeloExterno != nullptr && FPosPrinter == FModeloExterno) {
    OnEnviarStringDevice = FOnEnviarStringDeviceDefault;
  } else {
    FPosPrinter = nullptr;
    FComandosProprios.reset();
  }
  if (AValue == escpos::ppExterno) {
    FPosPrinter = FModeloExterno;
  } else {
    InstalarComandos(AValue);
  }
  FModelo = AValue;
}

void TPosPrinter::SetModeloExterno(escpos::TPosPrinterClass* APosPrinterClass) {
  if (APosPrinterClass == FModeloExterno) return;
  GravarLog("SetModeloExterno()");
  if (APosPrinterClass == nullptr) {
    // ppTexto is chosen while FModeloExterno is still set, so SetModelo can restore the saved
    // binding when that set is in use.
    SetModelo(escpos::ppTexto);
    FModeloExterno = nullptr;
    return;
  }
  // An owned set is freed; a previous external one is only replaced. Unlike SetModelo, an active
  // engine stays active.
  if (FPosPrinter != FModeloExterno || FModeloExterno == nullptr) {
    FPosPrinter = nullptr;
    FComandosProprios.reset();
  }
  FModeloExterno = APosPrinterClass;
  FPosPrinter = FModeloExterno;
  FModelo = escpos::ppExterno;
  FPosPrinter->Configurar();
}

void TPosPrinter::SetPaginaDeCodigo(escpos::TPosPaginaCodigo AValue) {
  if (AValue == FPaginaDeCodigo) return;
  FPaginaDeCodigo = AValue;
  FConversorDestino.reset();  // reopened for the new page on first use
}

// ---- Columns --------------------------------------------------------------------

int TPosPrinter::ColunasFonteCondensada() const {
  // Normal columns divided by the model's width ratio, truncated: 48 and 0.7 give 68; a ratio of 0
  // or below, which would divide by zero, keeps 48.
  const double r = FPosPrinter->RazaoColunaFonte().Condensada;
  if (r <= 0) return FColunasFonteNormal;
  return static_cast<int>(FColunasFonteNormal / r);
}

int TPosPrinter::ColunasFonteExpandida() const {
  const double r = FPosPrinter->RazaoColunaFonte().Expandida;
  if (r <= 0) return FColunasFonteNormal;
  return static_cast<int>(FColunasFonteNormal / r);
}

int TPosPrinter::Colunas() const {
  // Condensed wins when both flags are set.
  if (FFonteStatus.Contains(escpos::ftCondensado)) return ColunasFonteCondensada();
  if (FFonteStatus.Contains(escpos::ftExpandido)) return ColunasFonteExpandida();
  return FColunasFonteNormal;
}

// ---- Logging --------------------------------------------------------------------

void TPosPrinter::GravarLog(const AnsiString& AString, bool Traduz, bool AdicionaTempo) {
  if (!LogAtivo()) return;
  try {
    std::string linha = Traduz ? text::TranslateUnprintable(AString) : AString;
    bool Tratado = false;
    // The handler sees the line before any timestamp is added.
    if (OnGravarLog) OnGravarLog(linha, Tratado);
    if (Tratado || ArqLOG.empty()) return;
    if (AdicionaTempo) linha = "-- " + text::LogTimestamp(false) + " - " + linha;
    text::WriteLog(ArqLOG, linha, false);
  } catch (...) {
    // a log line that cannot be written or handled is lost; printing goes on
  }
}

void TPosPrinter::LogarBanner(const std::string& ATitulo, const std::string& ADetalhes) {
  if (!LogAtivo()) return;
  // One log entry: a line break, 80 dashes, title and timestamp, the details when given, 80
  // dashes, with no translation and no per-line timestamp.
  const std::string tracos(80, '-');
  std::string s = kQuebra + tracos + kQuebra + ATitulo + " - " + text::LogTimestamp(true) + kQuebra;
  if (!ADetalhes.empty()) s += ADetalhes + kQuebra;
  s += tracos + kQuebra;
  GravarLog(s, false, false);
}

// ---- Activation -------------------------------------------------------------------

void TPosPrinter::SetAtivo(bool AValue) {
  if (AValue == FAtivo) return;
  if (AValue)
    Ativar();
  else
    Desativar();
}

void TPosPrinter::Ativar() {
  if (FAtivo) return;

  if (LogAtivo()) {
    // The device type's name loses its first two characters and keeps at most 20.
    std::string porta = "  - Porta..: " + Porta() + kQuebra + "  - Tipo...: " +
                        device::DeviceTypeName(FDevice->DeviceType()).substr(2, 20);
    if (FDevice->IsSerialPort()) porta += kQuebra + std::string("  - Params.: ") + FDevice->DeviceToString(false);
    const std::string detalhes = "  - Modelo.: " + FPosPrinter->ModeloStr() + kQuebra + "  - TimeOut: " +
                                 std::to_string(FDevice->TimeOutMilissegundos()) + " milissegundos" +
                                 kQuebra + porta;
    LogarBanner("ATIVAR", detalhes);
  }

  // The hook comes first because it may switch the model; SetModelo deactivates nothing here,
  // FAtivo being still false.
  DetectarECriarHook();

  device::TUSBHardwareType tipo = device::htPOSPrinter;
  int modeloUSB = 0;
  FDevice->DetectarTipoEProtocoloDispositivoUSB(tipo, modeloUSB);
  // Label and fiscal printers are refused before the port opens; a model number from 1 up to
  // ppExterno selects that model, 0 keeps the current one.
  if (tipo == device::htLabelPrinter || tipo == device::htFiscal)
    throw escpos::EPosPrinterException("Porta: " + Porta() +
                                       " não está conectada a uma Impressora");
  if (modeloUSB > 0 && modeloUSB <= static_cast<int>(escpos::ppExterno))
    SetModelo(static_cast<escpos::TPosPrinterModelo>(modeloUSB));

  // If opening fails, FAtivo stays false and a later Ativar tries again.
  FDevice->Ativar();

  FAtivo = true;
  FPosPrinter->Configurar();
  // The next transmission starts with the initialisation sequence.
  FInicializada = false;
  // -2, the fields' starting value, drops every cached capability answer.
  FTemGuilhotina = FTemCheque = FTemAutenticacao = FTemMICR = -2;
}

void TPosPrinter::Desativar() {
  if (!FAtivo) return;
  LogarBanner("DESATIVAR", "");
  FDevice->Desativar();
  FAtivo = false;
  FInicializada = false;
  FTemGuilhotina = FTemCheque = FTemAutenticacao = FTemMICR = -2;
}

void TPosPrinter::AtivarPorta() {
  // Only the port: FAtivo, the banner and the model are untouched.
  if (FDevice->Ativo()) return;
  GravarLog("Ativando a porta: " + Porta());
  FDevice->Ativar();
}

void TPosPrinter::DesativarPorta() {
  if (!FDevice->Ativo()) return;
  GravarLog("Desativando a porta: " + Porta());
  FDevice->Desativar();
  // Closing any port but a serial one makes the next transmission resend the initialisation
  // sequence.
  if (!FDevice->IsSerialPort()) FInicializada = false;
}

// ---- Vendor-library hooks ------------------------------------------------------------

void TPosPrinter::DetectarECriarHook() {
  // Any other kind of port drops a hook left from a previous activation.
  if (FDevice->DeviceType() != device::dtHook) {
    LiberarHook();
    return;
  }
  // The brand follows the first colon, upper-cased and trimmed: "DLL: abc " gives "ABC".
  const std::string porta = text::UpperAscii(Porta());
  std::string marca;
  const size_t dp = porta.find(':');
  if (dp != std::string::npos)
    marca = text::Trim(std::string_view(porta).substr(dp + 1), text::kBlanksAndControls);

  const auto& classes = RegisteredHooks();
  // Without a brand, the first class in registration order whose CanInitilize answers true
  // supplies it.
  if (marca.empty()) {
    for (const auto& c : classes) {
      if (c.CanInitilize && c.CanInitilize()) {
        marca = c.Brand;
        break;
      }
    }
    if (marca.empty())
      throw escpos::EPosPrinterException("Nenhuma biblioteca de modo USB encontrada");
  }

  if (FHook) {
    // A hook of the same brand is kept, without a second Init.
    if (FHook->Brand() == marca) return;
    LiberarHook();
  }

  const TPosPrinterHookClass* escolhida = nullptr;
  for (const auto& c : classes) {
    // Exact comparison: a brand taken from the port text is upper case, so only an upper-case
    // class brand matches it.
    if (c.Brand == marca) {
      escolhida = &c;
      break;
    }
  }
  // A missing class, one without Criar and a Criar that yields nothing raise the same message.
  if (escolhida == nullptr || !escolhida->Criar)
    throw escpos::EPosPrinterException("Marca " + marca + ", não tem suporte em modo USB");
  FHook = escolhida->Criar();
  if (!FHook)
    throw escpos::EPosPrinterException("Marca " + marca + ", não tem suporte em modo USB");

  // The hook's model is installed before Init.
  SetModelo(FHook->PosPrinterModel());
  FHook->Init();
  // Device reaches the hook only through these callbacks; each checks FHook, and LiberarHook
  // clears them before freeing it.
  FDevice->HookAtivar = [this](const std::string& APorta, const std::string&) {
    if (FHook) FHook->Open(APorta);
  };
  FDevice->HookDesativar = [this](const std::string&) {
    if (FHook) FHook->Close();
  };
  FDevice->HookEnviaString = [this](const AnsiString& cmd) {
    if (FHook) FHook->WriteData(cmd);
  };
  FDevice->HookLeString = [this](int NumBytes, int ATimeOut, AnsiString& Retorno) {
    Retorno = FHook ? FHook->ReadData(NumBytes, ATimeOut) : AnsiString();
  };
}

void TPosPrinter::LiberarHook() {
  if (FDevice) {
    FDevice->HookAtivar = nullptr;
    FDevice->HookDesativar = nullptr;
    FDevice->HookEnviaString = nullptr;
    FDevice->HookLeString = nullptr;
  }
  FHook.reset();
}

// ---- Automatic flush ------------------------------------------------------------------

void TPosPrinter::DoLinesChange() {
  // Imprimir empties Buffer, which fires OnChange again; the flag stops that nested call.
  if (FEsvaziandoBuffer) return;
  // LinhasBuffer 0 or below disables the flush; with 10, adding the 11th line prints the buffer.
  if (LinhasBuffer <= 0 || FBuffer->Count() <= LinhasBuffer) return;
  GravarLog("Esvaziando Buffer: " + std::to_string(FBuffer->Count()) + " linhas");
  FEsvaziandoBuffer = true;
  try {
    // No extra text, no line feed, tags decoded, code page applied, one copy: only the buffered
    // lines go out.
    Imprimir("", false, true, true, 1);
  } catch (...) {
    // Reset before the error goes on, so later flushes still run.
    FEsvaziandoBuffer = false;
    throw;
  }
  FEsvaziandoBuffer = false;
  // The lines printed so far end without a break, as Imprimir joins them;
  // the line added next is still a new line.
  FQuebraPendente = true;
}

}  // namespace pos::posprinter
