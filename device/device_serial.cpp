/*
 * Implements the serial-line port kind over the device_os calls. Conectar maps the port name to a
 * device, opens it, refuses anything that is not a terminal, applies the settings and purges the
 * line; any failure closes the channel before it is raised through DoException. Setters check and
 * store one setting and then call ConfigurarSerial, which reapplies every setting only while the
 * channel is open. EnviaString splits data into chunks of the owner's SendBytesCount, paces them
 * by bandwidth and SendBytesInterval, and gives up after ten writes in a row that take nothing.
 * Reads go through device_io::Ler, with FPendente keeping leftover bytes between calls, and line
 * events reach the owner's OnStatus.
 */
#include "device/device_serial.h"

#include <algorithm>
#include <cerrno>
#include <thread>

#include "device/device_io.h"

namespace pos::device {

namespace {

using device_io::BoolStr;

// Whole word of digits as a number; false for anything else (signs,
// letters, overflow).
bool Numero(const std::string& S, int& Valor) {
  return text::StrIsNumber(S) && text::ParseInt(S, Valor);
}

// Value of Chave in Texto: after the key, blanks and one optional "=" are
// skipped, and the value is the word up to the next blank.
std::string ValorDaChave(const std::string& Texto, const std::string& Chave) {
  // Only the first occurrence counts, so "BAUD=10 BAUD=19200" yields "10", and only spaces count
  // as blanks. A missing key gives "", which Numero and the exact comparisons reject. Example
  // "BAUD = 4800": after "BAUD" come a space, the "=" and another space, and the value is "4800"
  // up to the end.
  size_t p = Texto.find(Chave);
  if (p == std::string::npos) return "";
  p += Chave.size();
  while (p < Texto.size() && Texto[p] == ' ') ++p;
  if (p < Texto.size() && Texto[p] == '=') ++p;
  while (p < Texto.size() && Texto[p] == ' ') ++p;
  size_t Fim = Texto.find(' ', p);
  return Texto.substr(p, Fim == std::string::npos ? std::string::npos : Fim - p);
}

// Used for the log only. Any letter other than O, E, M or S logs as pNone, including invalid
// letters that SetParity then ignores.
std::string NomeParidade(char C) {
  switch (C) {
    case 'O': return "pOdd";
    case 'E': return "pEven";
    case 'M': return "pMark";
    case 'S': return "pSpace";
    default: return "pNone";
  }
}

}  // namespace

TDeviceSerial::TDeviceSerial(TDevice* AOwner) : TDeviceStream(AOwner) {}

TDeviceSerial::~TDeviceSerial() { Fechar(true); }

std::string TDeviceSerial::NomeDispositivo(const std::string& APorta) {
  // Example: "\\.\COM3" loses its four-character prefix and becomes "COM3", which maps to
  // device_os::DispositivoSerial(3). The test runs on the upper-cased name, so "com3" maps as
  // well.
  std::string Nome = APorta;
  // The Windows device-path form \\.\COMn names the same port as COMn.
  if (Nome.rfind("\\\\.\\", 0) == 0) Nome = Nome.substr(4);
  std::string U = text::UpperAscii(Nome);
  int n = 0;
  // size > 3 requires something after "COM". "COM0" fails n >= 1 and "COMX" fails Numero, so both
  // are returned as given.
  if (U.size() > 3 && U.compare(0, 3, "COM") == 0 && Numero(U.substr(3), n) && n >= 1)
    return device_os::DispositivoSerial(n);
  return Nome;
}

void TDeviceSerial::Status(TSerialStatusMotivo Motivo, const std::string& Valor) {
  // Events are dropped when the owner has no OnStatus handler.
  if (FpOwner->OnStatus) FpOwner->OnStatus(Motivo, Valor);
}

void TDeviceSerial::Conectar(const std::string& APorta, int ATimeOutMilissegundos) {
  // The base class's Conectar runs first. Any channel still open is then closed with errors
  // ignored, so reconnecting never keeps an old descriptor, and FPendente is emptied so that bytes
  // from an earlier connection are not returned by the next read.
  TDeviceClass::Conectar(APorta, ATimeOutMilissegundos);
  Fechar(true);
  FTimeOut = ATimeOutMilissegundos;
  FPendente.clear();

  const std::string Dispositivo = NomeDispositivo(APorta);
  std::string Mensagem;
  try {
    // AbrirSerial receives both the device path and the port text as typed. Its errors are caught
    // so that the channel can be closed before the error is raised.
    FCanal = device_os::AbrirSerial(Dispositivo, APorta);
    // A regular file opens like a device, so it must be refused here; the ENOTTY message names the
    // device path that was not a terminal.
    if (!device_os::EhTerminal(FCanal)) {
      Mensagem = device_io::MensagemErro(Dispositivo, ENOTTY);
    } else {
      ConfigurarSerial();
      Limpar();
    }
  } catch (const std::exception& E) {
    Mensagem = E.what();
  }
  // Any error first closes the half-open channel and then goes through DoException; smConectado is
  // reported after this check.
  if (!Mensagem.empty()) {
    Fechar(true);
    DoException(std::runtime_error(Mensagem));
  }
  Status(smConectado, APorta);
}

void TDeviceSerial::Fechar(bool IgnorarErros) {
  // Closing a channel that is already closed does nothing and reports no smFechado, so the
  // destructor and Conectar may both call Fechar.
  if (!FCanal.Aberto()) return;
  const int Erro = FecharCanal();
  Status(smFechado, FPorta);
  // smFechado is reported even when closing failed; the error is raised only when the caller does
  // not ignore errors.
  if (Erro != 0 && !IgnorarErros) throw std::runtime_error(device_io::MensagemErro(FPorta, Erro));
}

void TDeviceSerial::Desconectar(bool IgnorarErros) {
  TDeviceClass::Desconectar(IgnorarErros);
  Fechar(IgnorarErros);
}

void TDeviceSerial::ConfigurarSerial() {
  if (!FCanal.Aberto()) return;
  GravaLog("  ConfigurarSerial");
  device_os::TConfigSerial Config;
  Config.Baud = FBaud;
  Config.Data = FData;
  Config.Parity = FParity;
  // Any stop setting other than s1 asks for two stop bits, so s1eMeio is sent as two.
  Config.DoisStop = FStop != s1;
  Config.HardFlow = FHardFlow;
  Config.SoftFlow = FSoftFlow;
  device_os::ConfigurarSerial(FCanal, Config, NomeDispositivo(FPorta));

  // RTS or DTR is raised only after the line is configured. With XON/XOFF or no handshake, neither
  // modem line is touched here.
  if (FHandShake == hsRTS_CTS) {
    GravaLog("  Serial.RTS");
    device_os::LigarLinhaModem(FCanal, device_os::lmRTS);
  } else if (FHandShake == hsDTR_DSR) {
    GravaLog("  Serial.DTR");
    device_os::LigarLinhaModem(FCanal, device_os::lmDTR);
  }
}

bool TDeviceSerial::EmLinha(int ATimeOutMilissegundos) {
  if (!FCanal.Aberto()) return false;
  // Negative time-outs become 0, which gives a single check. Without hardware handshake Pronto
  // stays true and the first pass returns true. With RTS/CTS or DTR/DSR, CTS or DSR is polled
  // every 10 ms, about ten checks for 100 ms.
  auto Limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, ATimeOutMilissegundos));
  for (;;) {
    bool Pronto = true;
    if (FHandShake == hsRTS_CTS || FHandShake == hsDTR_DSR)
      Pronto = device_os::LinhaModemLigada(FCanal, FHandShake == hsRTS_CTS ? device_os::lmCTS : device_os::lmDSR);
    if (Pronto) return true;
    if (std::chrono::steady_clock::now() >= Limite) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void TDeviceSerial::EnviaString(const AnsiString& AString) {
  GravaLog("  TDeviceSerial.EnviaString");
  const std::string ErroEnvio = "Erro ao enviar dados para a porta: " + FPorta;
  // On a closed channel the send raises at once, with the same message as a failed send.
  if (!FCanal.Aberto()) DoException(std::runtime_error(ErroEnvio));

  const size_t Total = AString.size();
  const int Bloco = FpOwner->SendBytesCount;
  const int Intervalo = FpOwner->SendBytesInterval;
  // A chunk waits a tenth of the time-out, so ten failed chunks in a row end
  // the send in about one time-out rather than ten.
  const int EsperaBloco = std::max(10, FTimeOut / 10);
  size_t Pos = 0;
  int Falhas = 0;
  while (Pos < Total) {
    size_t Tamanho = Total - Pos;
    // A SendBytesCount of 0 or less sends the whole rest as one chunk; with a count of 4, 10 bytes
    // go as 4, 4 and 2.
    if (Bloco > 0) Tamanho = std::min(Tamanho, static_cast<size_t>(Bloco));
    GravaLog("  BytesToSend:" + std::to_string(Tamanho));
    device_io::RespeitarBanda(FLiberadoEm, FMaxBandwidth, Tamanho);
    size_t Enviados = device_os::Escrever(FCanal, AString.data() + Pos, Tamanho, EsperaBloco, NomeDispositivo(FPorta));
    // A partial write advances Pos by what was taken and resets the failure count; only a write
    // that takes nothing counts as a failure.
    if (Enviados == 0) {
      ++Falhas;
      GravaLog("  FailCount:" + std::to_string(Falhas));
    } else {
      Falhas = 0;
      Pos += Enviados;
      Status(smBytesEnviados, std::to_string(Enviados));
    }
    device_io::PausaEntreBlocos(*this, Intervalo);
    // The count is checked after the pause, so the tenth failure is logged as FailCount:10 and
    // raised before any eleventh attempt. Empty data skips the loop and writes nothing.
    if (Falhas >= 10) DoException(std::runtime_error(ErroEnvio));
  }
}

void TDeviceSerial::EnviaByte(uint8_t AByte) {
  if (!FCanal.Aberto()) DoException(std::runtime_error("Erro ao enviar dados para a porta: " + FPorta));
  char c = static_cast<char>(AByte);
  device_io::RespeitarBanda(FLiberadoEm, FMaxBandwidth, 1);
  // A single byte gets one attempt with the full time-out; any result other than one byte written
  // raises.
  if (device_os::Escrever(FCanal, &c, 1, FTimeOut, NomeDispositivo(FPorta)) != 1)
    DoException(std::runtime_error("Erro ao enviar dados para a porta: " + FPorta));
}

AnsiString TDeviceSerial::LeString(int ATimeOutMilissegundos, int NumBytes, const AnsiString& Terminador) {
  if (!FCanal.Aberto()) return AnsiString();
  // A time-out below 1 ms means the port's own time-out. Bytes left over, such as those after a
  // terminator, stay in FPendente for the next call.
  if (ATimeOutMilissegundos < 1) ATimeOutMilissegundos = FTimeOut;
  AnsiString r =
      device_io::Ler(FCanal, FPendente, ATimeOutMilissegundos, NumBytes, Terminador, NomeDispositivo(FPorta));
  // smBytesLidos is reported only when something was read.
  if (!r.empty()) Status(smBytesLidos, std::to_string(r.size()));
  return r;
}

void TDeviceSerial::Limpar() {
  // Clearing FPendente as well as the line's buffers keeps bytes read earlier from surfacing after
  // a purge.
  FPendente.clear();
  device_os::DescartarSerial(FCanal);
}

// Resets only the line settings; the owner's bandwidth, chunk size and interval stay as they are.
// The settings reach the line only when the channel is open.
void TDeviceSerial::ValoresPadroes() {
  FBaud = 9600;
  FData = 8;
  FParity = 'N';
  FStop = s1;
  FHandShake = hsNenhum;
  FHardFlow = false;
  FSoftFlow = false;
  ConfigurarSerial();
}

void TDeviceSerial::SetBaud(int Value) {
  GravaLog("SetBaud(" + std::to_string(Value) + ")");
  // An unchanged value returns before the range check and without reconfiguring. An out-of-range
  // value raises through DoException before FBaud is touched, so the old value stays.
  if (Value == FBaud) return;
  if (Value < 50 || Value > 4000000)
    DoException(std::runtime_error(
        "Valor deve estar na faixa de 50 a 4000000.\nNormalmente os equipamentos Seriais utilizam: 9600"));
  FBaud = Value;
  ConfigurarSerial();
}

void TDeviceSerial::SetData(int Value) {
  GravaLog("SetData(" + std::to_string(Value) + ")");
  // Same order as SetBaud: an equal value returns early, and an out-of-range value raises and
  // leaves FData as it was.
  if (Value == FData) return;
  if (Value < 5 || Value > 8)
    DoException(
        std::runtime_error("Valor deve estar na faixa de 5 a 8.\nNormalmente os equipamentos Seriais utilizam: 7 ou 8"));
  FData = Value;
  ConfigurarSerial();
}

void TDeviceSerial::SetParity(char Value) {
  // The letter is upper-cased first, so 'e' selects even parity. Letters outside N, O, E, M and S
  // are ignored silently rather than raised.
  Value = text::UpperAscii(Value);
  GravaLog("SetParity(" + NomeParidade(Value) + ")");
  if (Value == FParity) return;
  if (std::string("NOEMS").find(Value) == std::string::npos) return;
  FParity = Value;
  ConfigurarSerial();
}

void TDeviceSerial::SetStop(TSerialStop Value) {
  GravaLog("SetStop(" + SerialStopName(Value) + ")");
  if (Value == FStop) return;
  FStop = Value;
  ConfigurarSerial();
}

void TDeviceSerial::SetHandShake(THandShake Value) {
  GravaLog("SetHandShake(" + HandShakeName(Value) + ")");
  // There is no early return, so the handshake is always reapplied. Both flow flags are derived
  // from it, so at most one is set, and DTR/DSR clears both.
  FHandShake = Value;
  FHardFlow = Value == hsRTS_CTS;
  FSoftFlow = Value == hsXON_XOFF;
  ConfigurarSerial();
}

void TDeviceSerial::SetHardFlow(bool Value) {
  GravaLog(std::string("SetHardFlow(") + BoolStr(Value) + ")");
  // Turning a switch off drops the handshake only when that switch's handshake is the one
  // selected; SetHardFlow(false) under XON/XOFF changes nothing.
  if (Value)
    SetHandShake(hsRTS_CTS);
  else if (FHandShake == hsRTS_CTS)
    SetHandShake(hsNenhum);
}

void TDeviceSerial::SetSoftFlow(bool Value) {
  GravaLog(std::string("SetSoftFlow(") + BoolStr(Value) + ")");
  if (Value)
    SetHandShake(hsXON_XOFF);
  else if (FHandShake == hsXON_XOFF)
    SetHandShake(hsNenhum);
}

std::string TDeviceSerial::ParametrosSerial(bool ApenasExcecoes) {
  std::string R;
  // Item adds its text when every item is wanted or when the value differs from its default;
  // HARDFLOW and SOFTFLOW are added whenever set, in either mode. Defaults with ApenasExcecoes
  // false give "BAUD=9600 DATA=8 PARITY=N STOP=1 HANDSHAKE= MAXBANDWIDTH=0 SENDBYTESCOUNT=0
  // SENDBYTESINTERVAL=0", and with true give "".
  auto Item = [&](bool Padrao, const std::string& Texto) {
    if (!ApenasExcecoes || !Padrao) R += " " + Texto;
  };
  Item(FBaud == 9600, "BAUD=" + std::to_string(FBaud));
  Item(FData == 8, "DATA=" + std::to_string(FData));
  Item(FParity == 'N', std::string("PARITY=") + FParity);
  Item(FStop == s1, std::string("STOP=") + (FStop == s1 ? "1" : FStop == s1eMeio ? "1,5" : "2"));
  Item(FHandShake == hsNenhum, std::string("HANDSHAKE=") + (FHandShake == hsXON_XOFF  ? "XON/XOFF"
                                                             : FHandShake == hsRTS_CTS ? "RTS/CTS"
                                                             : FHandShake == hsDTR_DSR ? "DTR/DSR"
                                                                                       : ""));
  if (FHardFlow) R += " HARDFLOW";
  if (FSoftFlow) R += " SOFTFLOW";
  int Banda = FpOwner->MaxBandwidth();
  Item(Banda == 0, "MAXBANDWIDTH=" + std::to_string(Banda));
  Item(FpOwner->SendBytesCount == 0, "SENDBYTESCOUNT=" + std::to_string(FpOwner->SendBytesCount));
  Item(FpOwner->SendBytesInterval == 0, "SENDBYTESINTERVAL=" + std::to_string(FpOwner->SendBytesInterval));
  // Each item starts with a blank, so trimming removes the leading one.
  R = text::Trim(R);
  GravaLog("  DeviceToString: " + R);
  return R;
}

// Lists only the values that differ from the defaults, so a port with default settings gives "".
std::string TDeviceSerial::GetParamsString() { return ParametrosSerial(true); }

void TDeviceSerial::SetParamsString(const std::string& Value) {
  GravaLog("SetParamsString(" + Value + ")", true);
  // Defaults are applied first, so any key absent from the text returns to its default. The text
  // is trimmed and upper-cased, so "parity=mark" reads as 'M'.
  ValoresPadroes();
  const std::string S = text::UpperAscii(text::Trim(Value));
  int n = 0;

  // Values out of range are skipped, so that any text leaves valid settings.
  if (Numero(ValorDaChave(S, "BAUD"), n) && n >= 50 && n <= 4000000) SetBaud(n);
  std::string Paridade = ValorDaChave(S, "PARITY");
  // Only the first letter of the parity value counts.
  if (!Paridade.empty() && std::string("EMNOS").find(Paridade[0]) != std::string::npos) SetParity(Paridade[0]);
  if (Numero(ValorDaChave(S, "DATA"), n) && n >= 5 && n <= 8) SetData(n);
  std::string Parada = ValorDaChave(S, "STOP");
  // The stop value must match exactly; "3" or anything else leaves the default.
  if (Parada == "1")
    SetStop(s1);
  else if (Parada == "1,5")
    SetStop(s1eMeio);
  else if (Parada == "2")
    SetStop(s2);
  // The flow switches are read before HANDSHAKE, so an explicit HANDSHAKE value wins, and
  // "SOFTFLOW" alone selects XON/XOFF. "BAUD=19200 PARITY=E HANDSHAKE=RTS/CTS" reads back with
  // HARDFLOW added, because RTS/CTS sets the hardware flow flag.
  SetHardFlow(S.find("HARDFLOW") != std::string::npos);
  SetSoftFlow(S.find("SOFTFLOW") != std::string::npos);
  std::string Controle = ValorDaChave(S, "HANDSHAKE");
  if (Controle == "XON/XOFF")
    SetHandShake(hsXON_XOFF);
  else if (Controle == "DTR/DSR")
    SetHandShake(hsDTR_DSR);
  else if (Controle == "RTS/CTS")
    SetHandShake(hsRTS_CTS);
  // The owner's three sending values change only when their key is present with a non-negative
  // number, because ValoresPadroes does not reset them.
  if (Numero(ValorDaChave(S, "MAXBANDWIDTH"), n) && n >= 0) FpOwner->SetMaxBandwidth(n);
  if (Numero(ValorDaChave(S, "SENDBYTESCOUNT"), n) && n >= 0) FpOwner->SendBytesCount = n;
  if (Numero(ValorDaChave(S, "SENDBYTESINTERVAL"), n) && n >= 0) FpOwner->SendBytesInterval = n;
}

void TDeviceSerial::AcharPortasSeriais(std::vector<std::string>& AStringList, int UltimaPorta) {
  GravaLog("AcharPortasSeriais(" + std::to_string(UltimaPorta) + ")");
  device_os::AcharPortasSeriais(AStringList, UltimaPorta);
}

}  // namespace pos::device
