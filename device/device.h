// The port facade: one object through which the printer engine reaches a
// printer, whatever the printer is attached to.
//
// The user names the port with one string (Porta): "RAW:queue", "*",
// "TCP:host[:port]", "COM1" or "/dev/ttyUSB0", "LPT1", "file.txt",
// "FILE:path", "/path/file", "NULL", "DLL:brand".
// TDevice deduces the port kind from it, keeps one ready-made object of every
// kind (owned, created and freed with the facade), makes the matching one
// active and forwards opening, closing, sending and reading to it. It also
// owns the serial-line settings (held by the serial kind), the time-outs and
// an optional trace log (ArqLOG) in which every operation is written.
//
// Linux forms of port names (the Windows names keep working):
//   COMn, \\.\COMn                     -> /dev/ttyS(n-1)       serial
//   /dev/tty*, /dev/pts/*, /dev/serial/*, /dev/rfcomm* -> that device, serial
//   LPTn                               -> /dev/lp(n-1)         parallel
//   /dev/lp*, /dev/usb/lp*             -> that device          parallel
//   RAW:name, or a plain queue name    -> the CUPS queue (case ignored)
//   "*" or RAW:*                       -> the default CUPS queue (else the first)
//   any other name with "/" or "\"     -> a file path
//
// Errors: everything the facade or a port kind raises itself is logged first
// and then thrown (DoException) as std::runtime_error carrying the message,
// or as a kind derived from it (EFileError, device_raw.h).
// Errors of reads, TCP sends and TCP connections are the platform's, thrown
// without logging as std::runtime_error naming the device or address and the
// system's message.
// After any error the facade keeps its settings; a failed Ativar leaves it closed.
//
// Not thread-safe: use it from the thread that owns the printer engine.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "text/text_utils.h"

namespace pos::device {

enum TDeviceType {
  dtNenhum,
  dtFile,
  dtSerial,
  dtParallel,
  dtTCP,
  dtRawPrinter,
  dtHook,
  dtUSB,
  dtBlueTooth
};

enum TSerialParity { pNone, pOdd, pEven, pMark, pSpace };
enum TSerialStop { s1, s1eMeio, s2 };
enum THandShake { hsNenhum, hsXON_XOFF, hsRTS_CTS, hsDTR_DSR };

// What a device identification says is attached (the USB kind is not built,
// so detection leaves the caller's value as it is).
enum TUSBHardwareType { htUnknown, htPOSPrinter, htLabelPrinter, htFiscal };

// Enumeration names as they appear in logs: "dtRawPrinter", "pEven", "s1eMeio", "hsRTS_CTS".
std::string DeviceTypeName(TDeviceType AValue);
std::string SerialParityName(TSerialParity AValue);
std::string SerialStopName(TSerialStop AValue);
std::string HandShakeName(THandShake AValue);

// Why the serial line reports its status.
enum TSerialStatusMotivo { smConectado, smFechado, smBytesEnviados, smBytesLidos };
using TSerialStatusEvent = std::function<void(TSerialStatusMotivo Motivo, const std::string& Valor)>;

// Callbacks of the callback port kind (dtHook).
using THookAtivar = std::function<void(const std::string& APorta, const std::string& Params)>;
using THookDesativar = std::function<void(const std::string& APorta)>;
using THookEnviaString = std::function<void(const AnsiString& AString)>;
using THookLeString = std::function<void(int NumBytes, int TimeOut, AnsiString& Retorno)>;

class TDevice;
class TDeviceSerial;
class TDeviceTCP;
class TDeviceRaw;
class TDeviceLPT;
class TDeviceHook;

// Base of every port kind, and the kind used while DeviceType is dtNenhum:
// opening succeeds, nothing is sent, reading returns nothing at once.
// Owned by its facade; the owner must be given (a null owner raises
// "Dono de TDeviceClass deve ser TDevice").
class TDeviceClass {
 public:
  explicit TDeviceClass(TDevice* AOwner);
  virtual ~TDeviceClass();
  TDeviceClass(const TDeviceClass&) = delete;
  TDeviceClass& operator=(const TDeviceClass&) = delete;

  virtual int GetMaxSendBandwidth();                   // 0
  virtual int GetTimeOutMilissegundos();               // 100
  virtual void SetMaxSendBandwidth(int Value);         // nothing
  virtual void SetTimeOutMilissegundos(int Value);     // nothing
  virtual bool PedirPermissoes();                      // true
  // Logs "   <Class>.Conectar(<port>, <ms>)" and remembers APorta.
  virtual void Conectar(const std::string& APorta, int ATimeOutMilissegundos);
  // Logs "   <Class>.Desconectar(True|False)".
  virtual void Desconectar(bool IgnorarErros = true);
  virtual bool EmLinha(int ATimeOutMilissegundos);     // true
  virtual int BytesParaLer();                          // 0
  virtual void EnviaString(const AnsiString& AString); // nothing
  virtual void EnviaByte(uint8_t AByte);               // EnviaString of the byte
  virtual AnsiString LeString(int ATimeOutMilissegundos, int NumBytes, const AnsiString& Terminador);
  virtual uint8_t LeByte(int ATimeOutMilissegundos);   // first byte of LeString(.., 1, ""), or 0
  virtual void Limpar();                               // LeString(100, 0, "") until empty

  // Name of the kind as logged ("TDeviceSerial").
  virtual std::string ClassName() const { return "TDeviceClass"; }

  void GravaLog(const AnsiString& AString, bool Traduz = false);
  // As TDevice::DoException.
  template <typename TErro>
  [[noreturn]] void DoException(const TErro& E);

  TDevice* Owner() const { return FpOwner; }
  // The port name given to the last Conectar.
  const std::string& Porta() const { return FPorta; }

 protected:
  TDevice* FpOwner;
  std::string FPorta;
};

// Callback kind: forwards every call to the facade's four hooks (used by the
// printer engine for vendor printer libraries). A hook that is not set does nothing.
class TDeviceHook : public TDeviceClass {
 public:
  using TDeviceClass::TDeviceClass;
  std::string ClassName() const override { return "TDeviceHook"; }
  void Conectar(const std::string& APorta, int ATimeOutMilissegundos) override;
  void Desconectar(bool IgnorarErros = true) override;
  void EnviaString(const AnsiString& AString) override;
  // Calls HookLeString until NumBytes (at least 1) arrived, the terminator
  // arrived (cut off the result) or the time-out passed.
  AnsiString LeString(int ATimeOutMilissegundos, int NumBytes, const AnsiString& Terminador) override;
  void Limpar() override;
};

// Print position kept by ImprimePos.
struct TPosImp {
  int Linha = 0;
  int Coluna = 0;
};

class TDevice {
 public:
  TDevice();
  ~TDevice();  // logs "Destroy", closes the port, frees the port objects
  TDevice(const TDevice&) = delete;
  TDevice& operator=(const TDevice&) = delete;

  // ---- Port selection and state (run-time settings) ----
  const std::string& Porta() const { return FPorta; }
  // Same value: nothing. Different value while open raises
  // "Não é possível mudar a Porta com o Dispositivo Ativo". Stored trimmed;
  // LPT/COM names in upper case. Sets DeviceType from the name.
  void SetPorta(const std::string& AValue);
  TDeviceType DeviceType() const { return FDeviceType; }
  // Raises "Tipo de dispositivo informado não condiz com o valor da Porta"
  // when the kind contradicts Porta.
  void SetDeviceType(TDeviceType AValue);
  bool Ativo() const { return FAtivo; }
  void SetAtivo(bool AValue);
  int TimeOutMilissegundos() const { return FTimeOutMilissegundos; }
  void SetTimeOutMilissegundos(int AValue);
  // Seconds: reads ms/1000 (at least 1); writing stores value*1000, values below 2 as 1 s.
  int TimeOut() const;
  void SetTimeOut(int AValue);

  // ---- Serial settings (held by the serial kind; applied at once while open) ----
  int Baud() const;
  void SetBaud(int AValue);
  int Data() const;
  void SetData(int AValue);
  TSerialParity Parity() const;
  void SetParity(TSerialParity AValue);
  TSerialStop Stop() const;
  void SetStop(TSerialStop AValue);
  THandShake HandShake() const;
  void SetHandShake(THandShake AValue);
  bool SoftFlow() const;
  void SetSoftFlow(bool AValue);
  bool HardFlow() const;
  void SetHardFlow(bool AValue);
  // All serial settings as one text ("BAUD=19200 PARITY=E HANDSHAKE=RTS/CTS HARDFLOW");
  // reading lists only values that differ from the defaults.
  std::string ParamsString();
  void SetParamsString(const std::string& AValue);

  // Bytes per second, 0 = unlimited; only the serial and TCP kinds hold it.
  int MaxBandwidth();
  void SetMaxBandwidth(int AValue);
  // Above 0: the serial, TCP and file/parallel kinds send in chunks of this size.
  int SendBytesCount = 0;
  // Pause in ms after each chunk.
  int SendBytesInterval = 0;
  bool ProcessMessages = true;

  // Print-job name on a printer queue; an empty value reads as "TDevice".
  std::string NomeDocumento();
  void SetNomeDocumento(const std::string& AValue);

  // Trace log file; empty = no trace.
  std::string ArqLOG;

  TSerialStatusEvent OnStatus;
  THookAtivar HookAtivar;
  THookDesativar HookDesativar;
  THookEnviaString HookEnviaString;
  device::THookLeString HookLeString;

  TPosImp PosImp;

  // ---- Operations ----
  void SetDefaultValues();
  // Raises "Porta não definida" for an empty port or an unrecognised one.
  void Ativar();
  void Desativar();

  void EnviaString(const AnsiString& AString);
  void EnviaByte(uint8_t AByte);
  // A time-out below 1 means TimeOutMilissegundos.
  AnsiString LeString(int ATimeOutMilissegundos = 0, int NumBytes = 0, const AnsiString& Terminador = "");
  uint8_t LeByte(int ATimeOutMilissegundos = 0);
  void Limpar();
  int BytesParaLer();
  // The printer is ready; the kind waits up to ATimeOutSegundos (at least 1 s).
  bool EmLinha(int ATimeOutSegundos = 1);

  // Kind of port a name designates; pure apart from logging (and the list of
  // CUPS queues for a plain queue name).
  TDeviceType DeduzirTipoPorta(const std::string& APorta);

  bool IsSerialPort() const { return FDeviceType == dtSerial; }
  bool IsParallelPort() const { return FDeviceType == dtParallel; }
  bool IsTCPPort() const { return FDeviceType == dtTCP; }
  bool IsRawPort() const { return FDeviceType == dtRawPrinter; }
  bool IsTXTFilePort() const { return FDeviceType == dtFile; }
  bool IsDLLPort() const { return FDeviceType == dtHook; }
  bool IsUSBPort() const { return FDeviceType == dtUSB; }

  // Append to the list (never cleared): USB (none), serial, "RAW:"+queue, Bluetooth (none).
  void AcharPortas(std::vector<std::string>& AStringList);
  void AcharPortasRAW(std::vector<std::string>& AStringList);
  void AcharPortasSeriais(std::vector<std::string>& AStringList, int UltimaPorta = 64);
  void AcharPortasUSB(std::vector<std::string>& AStringList);
  void AcharPortasBlueTooth(std::vector<std::string>& AStringList);

  // The serial parameter text; OnlyException: only values that differ from the defaults.
  std::string DeviceToString(bool OnlyException);
  // Sets ProtocoloUSB to 0; TipoHardware stays as passed (no USB kind is built).
  void DetectarTipoEProtocoloDispositivoUSB(TUSBHardwareType& TipoHardware, int& ProtocoloUSB);
  bool PedirPermissoes();
  bool PedirPermissoesBlueTooth();

  // Positioned text: line feeds, form feed (Eject), CR and blanks before AString.
  void ImprimePos(int Linha, int Coluna, const AnsiString& AString);
  void Eject();

  // "-- dd/mm hh:nn:ss:zzz text" appended to ArqLOG (CR LF); never fails.
  void GravaLog(const AnsiString& AString, bool Traduz = false);
  // Logs "Exception: message", then throws E with the type it is passed as
  // (std::runtime_error or a kind derived from it).
  template <typename TErro>
  [[noreturn]] void DoException(const TErro& E) {
    GravaLog(std::string("Exception: ") + E.what());
    throw E;
  }

  // Copies the serial settings, MaxBandwidth, SendBytesCount, SendBytesInterval,
  // ProcessMessages, OnStatus and the four hooks.
  void Assign(const TDevice& Source);

  // The port objects (owned by the facade).
  TDeviceClass* DeviceAtivo() const { return FDeviceAtivo; }
  TDeviceSerial* DeviceSerial() const { return FDeviceSerial.get(); }
  TDeviceTCP* DeviceTCP() const { return FDeviceTCP.get(); }
  TDeviceRaw* DeviceRaw() const { return FDeviceRaw.get(); }
  TDeviceLPT* DeviceLPT() const { return FDeviceLPT.get(); }
  TDeviceHook* DeviceHook() const { return FDeviceHook.get(); }

 private:
  void ApontarDispositivo();  // makes the object of FDeviceType active

  std::string FPorta;
  TDeviceType FDeviceType = dtNenhum;
  bool FAtivo = false;
  int FTimeOutMilissegundos = 3000;
  std::string FNomeDocumento;

  std::unique_ptr<TDeviceClass> FDeviceNenhum;
  std::unique_ptr<TDeviceSerial> FDeviceSerial;
  std::unique_ptr<TDeviceTCP> FDeviceTCP;
  std::unique_ptr<TDeviceRaw> FDeviceRaw;
  std::unique_ptr<TDeviceLPT> FDeviceLPT;
  std::unique_ptr<TDeviceHook> FDeviceHook;
  TDeviceClass* FDeviceAtivo = nullptr;
};

template <typename TErro>
void TDeviceClass::DoException(const TErro& E) {
  FpOwner->DoException(E);
}

}  // namespace pos::device
