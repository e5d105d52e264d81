/*
 * Implements the port facade TDevice, the base port kind TDeviceClass and the callback kind
 * TDeviceHook. SetPorta normalises the name and deduces a kind from it, SetDeviceType checks that
 * kind against the name, and ApontarDispositivo points FDeviceAtivo at one of the port objects the
 * constructor built. Ativar, Desativar, the send and read calls, the time-out and the bandwidth
 * then go to that object, and each step is traced through GravaLog when ArqLOG is set. Serial
 * settings always go to the serial object, whatever kind is active, so they can be set before the
 * port is chosen.
 */
#include "device/device.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "device/device_io.h"
#include "device/device_raw.h"
#include "device/device_serial.h"
#include "device/device_tcp.h"
#include "device/os.h"

namespace pos::device {

namespace {

using device_io::BoolStr;

// Any character other than O, E, M or S, including 'N', reads as pNone.
TSerialParity ParidadeDeChar(char C) {
  switch (C) {
    case 'O': return pOdd;
    case 'E': return pEven;
    case 'M': return pMark;
    case 'S': return pSpace;
    default: return pNone;
  }
}

// Inverse of ParidadeDeChar: pNone gives 'N', so each of the five values survives a round trip.
char CharDeParidade(TSerialParity P) {
  switch (P) {
    case pOdd: return 'O';
    case pEven: return 'E';
    case pMark: return 'M';
    case pSpace: return 'S';
    default: return 'N';
  }
}

}  // namespace

// ---- TDeviceClass ------------------------------------------------------------

TDeviceClass::TDeviceClass(TDevice* AOwner) : FpOwner(AOwner) {
  // Logging, the hooks and DoException all reach the facade through FpOwner, so an object without
  // one cannot work.
  if (!AOwner) throw std::runtime_error("Dono de TDeviceClass deve ser TDevice");
}

TDeviceClass::~TDeviceClass() = default;

int TDeviceClass::GetMaxSendBandwidth() { return 0; }
int TDeviceClass::GetTimeOutMilissegundos() { return 100; }
void TDeviceClass::SetMaxSendBandwidth(int) {}
void TDeviceClass::SetTimeOutMilissegundos(int) {}
bool TDeviceClass::PedirPermissoes() { return true; }

void TDeviceClass::Conectar(const std::string& APorta, int ATimeOutMilissegundos) {
  GravaLog("   " + ClassName() + ".Conectar(" + APorta + ", " + std::to_string(ATimeOutMilissegundos) + ")");
  FPorta = APorta;
}

void TDeviceClass::Desconectar(bool IgnorarErros) {
  GravaLog("   " + ClassName() + ".Desconectar(" + BoolStr(IgnorarErros) + ")");
}

bool TDeviceClass::EmLinha(int) { return true; }
int TDeviceClass::BytesParaLer() { return 0; }
void TDeviceClass::EnviaString(const AnsiString&) {}

// Building a one-byte string lets a kind that overrides only EnviaString send single bytes as
// well.
void TDeviceClass::EnviaByte(uint8_t AByte) { EnviaString(AnsiString(1, static_cast<char>(AByte))); }

AnsiString TDeviceClass::LeString(int, int, const AnsiString&) { return AnsiString(); }

uint8_t TDeviceClass::LeByte(int ATimeOutMilissegundos) {
  AnsiString r = LeString(ATimeOutMilissegundos, 1, "");
  // An empty read returns 0, which cannot be told apart from a 0 byte that was actually read.
  return r.empty() ? 0 : static_cast<uint8_t>(r[0]);
}

void TDeviceClass::Limpar() {
  // Reads in 100 ms rounds until a round returns nothing; in this base class LeString is always
  // empty, so the loop ends at once.
  while (!LeString(100, 0, "").empty()) {
  }
}

// Every kind writes to its owner's single ArqLOG.
void TDeviceClass::GravaLog(const AnsiString& AString, bool Traduz) { FpOwner->GravaLog(AString, Traduz); }


// ---- TDeviceHook -------------------------------------------------------------

void TDeviceHook::Conectar(const std::string& APorta, int ATimeOutMilissegundos) {
  TDeviceClass::Conectar(APorta, ATimeOutMilissegundos);
  // The hook receives the serial parameter text as well as the port name.
  if (FpOwner->HookAtivar) FpOwner->HookAtivar(APorta, FpOwner->DeviceToString(false));
}

void TDeviceHook::Desconectar(bool IgnorarErros) {
  TDeviceClass::Desconectar(IgnorarErros);
  // FPorta is the name stored by the last Conectar.
  if (FpOwner->HookDesativar) FpOwner->HookDesativar(FPorta);
}

void TDeviceHook::EnviaString(const AnsiString& AString) {
  GravaLog("  TDeviceHook.EnviaString");
  if (FpOwner->HookEnviaString) FpOwner->HookEnviaString(AString);
}

AnsiString TDeviceHook::LeString(int ATimeOutMilissegundos, int NumBytes, const AnsiString& Terminador) {
  AnsiString Result;
  // Without a hook the call returns empty at once and does not wait.
  if (!FpOwner->HookLeString) return Result;
  // NumBytes of 0 or less asks for one byte.
  int Quantos = std::max(1, NumBytes);
  // A negative time-out is clamped to 0, which still allows exactly one call, because the deadline
  // is checked only after each call.
  auto Limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, ATimeOutMilissegundos));
  for (;;) {
    AnsiString Parte;
    // Every round asks the hook for Quantos bytes and appends whatever it returns, so Result is
    // not cut to Quantos.
    FpOwner->HookLeString(Quantos, ATimeOutMilissegundos, Parte);
    Result += Parte;
    if (!Terminador.empty()) {
      // The search covers everything gathered so far, so a terminator split across two parts is
      // still found: with parts "AB\r" and "\nCD" and terminator "\r\n", the result is "AB", and
      // the terminator and everything after it are dropped.
      size_t p = Result.find(Terminador);
      if (p != AnsiString::npos) {
        Result.resize(p);
        break;
      }
    } else if (static_cast<int>(Result.size()) >= Quantos) {
      break;
    }
    if (std::chrono::steady_clock::now() >= Limite) break;
    // A library that answers "nothing yet" at once must not spin the CPU.
    if (Parte.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return Result;
}

// Empty, so clearing a callback port never calls HookLeString.
void TDeviceHook::Limpar() {}

// ---- TDevice -------------------------------------------------------------------

TDevice::TDevice()
    : FDeviceNenhum(std::make_unique<TDeviceClass>(this)),
      FDeviceSerial(std::make_unique<TDeviceSerial>(this)),
      FDeviceTCP(std::make_unique<TDeviceTCP>(this)),
      FDeviceRaw(std::make_unique<TDeviceRaw>(this)),
      FDeviceLPT(std::make_unique<TDeviceLPT>(this)),
      FDeviceHook(std::make_unique<TDeviceHook>(this)),
      FDeviceAtivo(FDeviceNenhum.get()) {}

TDevice::~TDevice() {
  GravaLog("Destroy");
  if (FAtivo) {
    try {
      FDeviceAtivo->Desconectar(true);
    } catch (...) {
      // closing on the way out must not throw from a destructor
    }
    FAtivo = false;
  }
}

void TDevice::SetPorta(const std::string& AValue) {
  // An unchanged value returns before the open check, so repeating the current port while open
  // raises nothing.
  if (AValue == FPorta) return;
  GravaLog("SetPorta(" + AValue + ")");
  // DoException throws, so an open device keeps its old port and kind.
  if (FAtivo) DoException(std::runtime_error("Não é possível mudar a Porta com o Dispositivo Ativo"));

  // Only LPT and COM names are upper-cased; file paths and queue names keep their case.
  std::string Nova = text::Trim(AValue);
  if (text::StartsWithAscii(Nova, "LPT") || text::StartsWithAscii(Nova, "COM"))
    Nova = text::UpperAscii(Nova);
  FPorta = Nova;
  // The kind comes from the name itself, so the consistency check in SetDeviceType always passes
  // here.
  SetDeviceType(DeduzirTipoPorta(FPorta));
}

void TDevice::SetDeviceType(TDeviceType AValue) {
  // An unchanged kind skips both the check and the re-pointing of FDeviceAtivo.
  if (AValue == FDeviceType) return;
  GravaLog("SetDeviceType(" + DeviceTypeName(AValue) + ")");
  bool Ok = true;
  switch (AValue) {
    case dtTCP:
    case dtRawPrinter:
    case dtHook:
    case dtUSB:
    case dtBlueTooth:
      // These kinds must be exactly the kind the port name deduces to.
      Ok = DeduzirTipoPorta(FPorta) == AValue;
      break;
    case dtFile:
    case dtSerial: {
      TDeviceType Deduzido = DeduzirTipoPorta(FPorta);
      // File and serial may stand in for each other: a path that deduces to dtFile can be declared
      // dtSerial, and the reverse.
      Ok = Deduzido == dtFile || Deduzido == dtSerial;
      break;
    }
    // dtNenhum and dtParallel are accepted with any port name.
    default:
      break;
  }
  // The error is thrown before the new kind is stored, so DeviceType keeps its old value.
  if (!Ok) DoException(std::runtime_error("Tipo de dispositivo informado não condiz com o valor da Porta"));
  FDeviceType = AValue;
  ApontarDispositivo();
}

void TDevice::ApontarDispositivo() {
  switch (FDeviceType) {
    case dtSerial: FDeviceAtivo = FDeviceSerial.get(); break;
    case dtTCP: FDeviceAtivo = FDeviceTCP.get(); break;
    case dtRawPrinter: FDeviceAtivo = FDeviceRaw.get(); break;
    case dtFile:
    // Files and parallel devices share one kind, the LPT object.
    case dtParallel: FDeviceAtivo = FDeviceLPT.get(); break;
    case dtHook: FDeviceAtivo = FDeviceHook.get(); break;
    // No USB or Bluetooth kind is built: they keep the base behaviour.
    default: FDeviceAtivo = FDeviceNenhum.get(); break;
  }
}

void TDevice::SetAtivo(bool AValue) {
  if (AValue)
    Ativar();
  else
    Desativar();
}

void TDevice::SetTimeOutMilissegundos(int AValue) {
  if (AValue == FTimeOutMilissegundos) return;
  GravaLog("SetTimeOutMilissegundos(" + std::to_string(AValue) + ")");
  FTimeOutMilissegundos = AValue;
  // Only the active kind is told now; each kind receives FTimeOutMilissegundos again at Conectar.
  FDeviceAtivo->SetTimeOutMilissegundos(AValue);
}

// Rounds down with a floor of 1: 3500 ms reads as 3, 500 ms reads as 1.
int TDevice::TimeOut() const { return std::max(1, FTimeOutMilissegundos / 1000); }

void TDevice::SetTimeOut(int AValue) {
  // 0 or 1 become 1000 ms, and 5 becomes 5000 ms.
  int Ms = (AValue < 2 ? 1 : AValue) * 1000;
  if (Ms == FTimeOutMilissegundos) return;
  GravaLog("SetTimeOut(" + std::to_string(AValue) + ")");
  FTimeOutMilissegundos = Ms;
  FDeviceAtivo->SetTimeOutMilissegundos(Ms);
}

int TDevice::Baud() const { return FDeviceSerial->Baud(); }
void TDevice::SetBaud(int AValue) { FDeviceSerial->SetBaud(AValue); }
int TDevice::Data() const { return FDeviceSerial->Data(); }
void TDevice::SetData(int AValue) { FDeviceSerial->SetData(AValue); }
TSerialParity TDevice::Parity() const { return ParidadeDeChar(FDeviceSerial->Parity()); }
void TDevice::SetParity(TSerialParity AValue) { FDeviceSerial->SetParity(CharDeParidade(AValue)); }
TSerialStop TDevice::Stop() const { return FDeviceSerial->Stop(); }
void TDevice::SetStop(TSerialStop AValue) { FDeviceSerial->SetStop(AValue); }
THandShake TDevice::HandShake() const { return FDeviceSerial->HandShake(); }
void TDevice::SetHandShake(THandShake AValue) { FDeviceSerial->SetHandShake(AValue); }
bool TDevice::SoftFlow() const { return FDeviceSerial->SoftFlow(); }
void TDevice::SetSoftFlow(bool AValue) { FDeviceSerial->SetSoftFlow(AValue); }
bool TDevice::HardFlow() const { return FDeviceSerial->HardFlow(); }
void TDevice::SetHardFlow(bool AValue) { FDeviceSerial->SetHardFlow(AValue); }
std::string TDevice::ParamsString() { return FDeviceSerial->GetParamsString(); }
void TDevice::SetParamsString(const std::string& AValue) { FDeviceSerial->SetParamsString(AValue); }

// Read from the active kind; the base class reports 0.
int TDevice::MaxBandwidth() { return FDeviceAtivo->GetMaxSendBandwidth(); }

void TDevice::SetMaxBandwidth(int AValue) {
  GravaLog("SetMaxBandwidth(" + std::to_string(AValue) + ")");
  // Stored only by the active kind, so it must be set after the port is chosen: the base kind used
  // for dtNenhum discards it.
  FDeviceAtivo->SetMaxSendBandwidth(AValue);
}

std::string TDevice::NomeDocumento() {
  // An empty name is replaced by "TDevice" and kept.
  if (FNomeDocumento.empty()) FNomeDocumento = "TDevice";
  return FNomeDocumento;
}

void TDevice::SetNomeDocumento(const std::string& AValue) {
  GravaLog("SetNomeDocumento(" + AValue + ")");
  FNomeDocumento = text::Trim(AValue);
}

void TDevice::SetDefaultValues() {
  GravaLog("SetDefaultValues");
  FDeviceSerial->ValoresPadroes();
  // Resets the serial settings and the print position; the port, time-outs and hooks stay as they
  // are.
  PosImp = TPosImp{};
}

void TDevice::Ativar() {
  if (FAtivo) return;
  // substr(2) drops the "dt" prefix, so dtSerial logs as "Serial".
  GravaLog("Ativar - Porta " + DeviceTypeName(FDeviceType).substr(2) + ": " + FPorta);
  // With kind dtNenhum only a name beginning with NULL may open; any other name that deduced no
  // kind is refused, as is an empty port.
  if (FPorta.empty() || (FDeviceType == dtNenhum && !text::StartsWithAscii(FPorta, "NULL")))
    DoException(std::runtime_error("Porta não definida"));
  FDeviceAtivo->Conectar(FPorta, FTimeOutMilissegundos);
  // FAtivo is set only after Conectar returns, so a connection that throws leaves the facade
  // closed.
  FAtivo = true;
}

void TDevice::Desativar() {
  if (!FAtivo) return;
  GravaLog("Desativar");
  // The port counts as closed even when closing it failed.
  FAtivo = false;
  FDeviceAtivo->Desconectar(true);
}

void TDevice::EnviaString(const AnsiString& AString) {
  // A ticket's worth of bytes is copied into the log line only when there is
  // a log to write it to.
  if (!ArqLOG.empty()) GravaLog("EnviaString(" + AString + ")", true);
  FDeviceAtivo->EnviaString(AString);
}

void TDevice::EnviaByte(uint8_t AByte) {
  GravaLog("EnviaByte(" + std::to_string(AByte) + ")");
  FDeviceAtivo->EnviaByte(AByte);
}

AnsiString TDevice::LeString(int ATimeOutMilissegundos, int NumBytes, const AnsiString& Terminador) {
  // The same rule for a missing time-out applies in LeByte.
  if (ATimeOutMilissegundos < 1) ATimeOutMilissegundos = FTimeOutMilissegundos;
  GravaLog("LeString(" + std::to_string(ATimeOutMilissegundos) + ", " + std::to_string(NumBytes) + ", " + Terminador +
               ")",
           true);
  AnsiString Result = FDeviceAtivo->LeString(ATimeOutMilissegundos, NumBytes, Terminador);
  GravaLog("  " + Result, true);
  return Result;
}

uint8_t TDevice::LeByte(int ATimeOutMilissegundos) {
  if (ATimeOutMilissegundos < 1) ATimeOutMilissegundos = FTimeOutMilissegundos;
  GravaLog("LeByte(" + std::to_string(ATimeOutMilissegundos) + ")");
  uint8_t Result = FDeviceAtivo->LeByte(ATimeOutMilissegundos);
  GravaLog("  " + std::to_string(Result));
  return Result;
}

void TDevice::Limpar() {
  GravaLog("Limpar");
  FDeviceAtivo->Limpar();
}

int TDevice::BytesParaLer() {
  int Result = FDeviceAtivo->BytesParaLer();
  GravaLog("BytesParaLer: " + std::to_string(Result));
  return Result;
}

bool TDevice::EmLinha(int ATimeOutSegundos) {
  GravaLog("EmLinha(" + std::to_string(ATimeOutSegundos) + ")");
  // Seconds become milliseconds as in SetTimeOut: 0 or 1 give 1000, and 3 gives 3000.
  int Ms = (ATimeOutSegundos < 2 ? 1 : ATimeOutSegundos) * 1000;
  bool Result = FDeviceAtivo->EmLinha(Ms);
  GravaLog(std::string("  ") + BoolStr(Result));
  return Result;
}

TDeviceType TDevice::DeduzirTipoPorta(const std::string& APorta) {
  GravaLog("DeduzirTipoPorta(" + APorta + ")");
  const std::string U = text::UpperAscii(APorta);
  // Asked with the name as given, not upper-cased.
  const TDeviceType DoSistema = device_os::TipoDoDispositivo(APorta);

  TDeviceType Result = dtNenhum;
  // The tests run in order, so the first match wins: "FILE:/dev/lp0" is a file because FILE: is
  // tested before the parallel check. Only a non-empty name that matched no prefix is looked up as
  // a label printer or queue. Failing that, a name with a slash or backslash is a file, and
  // anything else stays dtNenhum, which Ativar then refuses.
  if (APorta == "*")
    Result = dtRawPrinter;
  else if (U.starts_with("NULL"))
    Result = dtNenhum;
  else if (U.starts_with("TCP:"))
    Result = dtTCP;
  else if (U.starts_with("RAW:"))
    Result = dtRawPrinter;
  else if (U.starts_with("BTH:"))
    Result = dtBlueTooth;
  else if (U.ends_with(".TXT") || U.starts_with("FILE:"))
    Result = dtFile;
  // The system's parallel devices, so that a printer device is never taken for a file.
  else if (U.starts_with("LPT") || DoSistema == dtParallel)
    Result = dtParallel;
  // The system's serial devices (and pseudo-terminals) are the form of the \\.\ device path.
  else if (U.starts_with("COM") || APorta.starts_with("\\\\.\\") || DoSistema == dtSerial)
    Result = dtSerial;
  else if (U.starts_with("DLL"))
    Result = dtHook;
  else if (U.starts_with("USB") || text::StartsWithAscii(APorta, "\\\\?\\usb"))
    Result = dtUSB;
  else if (!APorta.empty() && FDeviceRaw->GetLabelPrinterIndex(APorta) >= 0)
    Result = dtRawPrinter;
  else if (APorta.find('\\') != std::string::npos || APorta.find('/') != std::string::npos)
    Result = dtFile;

  GravaLog("  " + DeviceTypeName(Result));
  return Result;
}

// Appends in this order to the caller's list and never clears it; the USB and Bluetooth searches
// add nothing.
void TDevice::AcharPortas(std::vector<std::string>& AStringList) {
  AcharPortasUSB(AStringList);
  AcharPortasSeriais(AStringList);
  AcharPortasRAW(AStringList);
  AcharPortasBlueTooth(AStringList);
}

void TDevice::AcharPortasRAW(std::vector<std::string>& AStringList) { FDeviceRaw->AcharPortasRAW(AStringList); }

void TDevice::AcharPortasSeriais(std::vector<std::string>& AStringList, int UltimaPorta) {
  FDeviceSerial->AcharPortasSeriais(AStringList, UltimaPorta);
}

void TDevice::AcharPortasUSB(std::vector<std::string>&) {}
void TDevice::AcharPortasBlueTooth(std::vector<std::string>&) {}

// Always the serial text, whatever kind is active.
std::string TDevice::DeviceToString(bool OnlyException) { return FDeviceSerial->ParametrosSerial(OnlyException); }

// Only ProtocoloUSB is written.
void TDevice::DetectarTipoEProtocoloDispositivoUSB(TUSBHardwareType&, int& ProtocoloUSB) { ProtocoloUSB = 0; }

bool TDevice::PedirPermissoes() {
  GravaLog("PedirPermissoes");
  bool Result = FDeviceAtivo->PedirPermissoes();
  GravaLog(std::string("  ") + BoolStr(Result));
  return Result;
}

bool TDevice::PedirPermissoesBlueTooth() {
  GravaLog("PedirPermissoesBlueTooth");
  // Asked of the base kind, which always answers true.
  bool Result = FDeviceNenhum->PedirPermissoes();
  GravaLog(std::string("  ") + BoolStr(Result));
  return Result;
}

void TDevice::ImprimePos(int Linha, int Coluna, const AnsiString& AString) {
  // Empty text and negative positions are ignored without sending anything.
  if (AString.empty() || Linha < 0 || Coluna < 0) return;

  AnsiString Prefixo;
  // Moving to an earlier line ejects the page, which resets Linha to 0; the line feeds below then
  // count from the top.
  if (Linha < PosImp.Linha) Eject();
  if (Linha > PosImp.Linha) {
    Prefixo.append(static_cast<size_t>(Linha - PosImp.Linha), '\n');
    PosImp.Linha = Linha;
  }
  if (Coluna < PosImp.Coluna) {
    Prefixo += '\r';
    PosImp.Coluna = 0;
  }
  if (Coluna > PosImp.Coluna) {
    Prefixo.append(static_cast<size_t>(Coluna - PosImp.Coluna), ' ');
    PosImp.Coluna = Coluna;
  }
  EnviaString(Prefixo + AString);
  PosImp.Coluna += static_cast<int>(AString.size());
}

void TDevice::Eject() {
  // Sends a form feed (0x0C); the column is left unchanged.
  EnviaString(AnsiString(1, '\x0C'));
  PosImp.Linha = 0;
}

void TDevice::GravaLog(const AnsiString& AString, bool Traduz) {
  // Without a log file nothing is built or written.
  if (ArqLOG.empty()) return;
  try {
    // Traduz passes the text through TranslateUnprintable so control bytes are readable in the
    // trace.
    text::WriteLog(ArqLOG, "-- " + text::LogTimestamp() + " " +
                               (Traduz ? text::TranslateUnprintable(AString) : AString));
  } catch (...) {
    // a trace that cannot be written never fails the operation
  }
}

void TDevice::Assign(const TDevice& Source) {
  // Copying onto itself would do nothing useful, so it returns at once.
  if (&Source == this) return;
  TDeviceSerial* Origem = Source.FDeviceSerial.get();
  FDeviceSerial->SetBaud(Origem->Baud());
  FDeviceSerial->SetData(Origem->Data());
  // Parity is copied as the serial object's character, with no conversion through TSerialParity.
  FDeviceSerial->SetParity(Origem->Parity());
  FDeviceSerial->SetStop(Origem->Stop());
  FDeviceSerial->SetHandShake(Origem->HandShake());
  // Read from the source's active kind and stored by this facade's active kind.
  SetMaxBandwidth(Source.FDeviceAtivo->GetMaxSendBandwidth());
  // The port, kind, time-outs, log file, document name and print position are not copied.
  SendBytesCount = Source.SendBytesCount;
  SendBytesInterval = Source.SendBytesInterval;
  ProcessMessages = Source.ProcessMessages;
  OnStatus = Source.OnStatus;
  HookAtivar = Source.HookAtivar;
  HookDesativar = Source.HookDesativar;
  HookEnviaString = Source.HookEnviaString;
  HookLeString = Source.HookLeString;
}

}  // namespace pos::device
