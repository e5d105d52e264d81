// Serial-line port kind, on the system's serial calls (device/os.h).
//
// Port names: "COMn" is the system's n-th serial port (/dev/ttyS(n-1) on
// Linux); any other name (such as /dev/ttyUSB0 or /dev/ttyACM0) is the
// device path itself. The line stays
// open from Conectar to Desconectar; settings changed while it is open are
// applied at once (ConfigurarSerial).
//
// Sends: write() hands bytes to the kernel, not to the printer. A chunk of
// which nothing was taken is a failure; ten failures in a row raise
// "Erro ao enviar dados para a porta: %s". Reads block at most their time-out
// and return what arrived by then (a short answer, judged by the caller);
// errors of the line itself are thrown as std::runtime_error with the
// system's message.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "device/device.h"
#include "device/device_stream.h"

namespace pos::device {

class TDeviceSerial : public TDeviceStream {
 public:
  explicit TDeviceSerial(TDevice* AOwner);
  ~TDeviceSerial() override;
  std::string ClassName() const override { return "TDeviceSerial"; }

  // Raises "Porta %s não encontrada" when the device does not exist.
  void Conectar(const std::string& APorta, int ATimeOutMilissegundos) override;
  void Desconectar(bool IgnorarErros = true) override;
  // False when closed; else waits (10 ms steps) for CTS (hsRTS_CTS) or DSR (hsDTR_DSR).
  bool EmLinha(int ATimeOutMilissegundos) override;
  void EnviaString(const AnsiString& AString) override;
  void EnviaByte(uint8_t AByte) override;
  // NumBytes >= 1: that many bytes; else up to Terminador (cut off); else one packet.
  AnsiString LeString(int ATimeOutMilissegundos, int NumBytes, const AnsiString& Terminador) override;
  // Purges both directions of the line.
  void Limpar() override;

  // Applies every setting to the open line (nothing when closed).
  void ConfigurarSerial();
  std::string ParametrosSerial(bool ApenasExcecoes = false);
  std::string GetParamsString();
  void SetParamsString(const std::string& Value);
  // Appends COM1..COM<UltimaPorta> that exist, then /dev/ttyUSB* and /dev/ttyACM*.
  void AcharPortasSeriais(std::vector<std::string>& AStringList, int UltimaPorta);
  void ValoresPadroes();

  int Baud() const { return FBaud; }
  void SetBaud(int Value);  // 50..4000000
  int Data() const { return FData; }
  void SetData(int Value);  // 5..8
  char Parity() const { return FParity; }  // N, O, E, M, S
  void SetParity(char Value);
  TSerialStop Stop() const { return FStop; }
  void SetStop(TSerialStop Value);
  THandShake HandShake() const { return FHandShake; }
  void SetHandShake(THandShake Value);
  bool HardFlow() const { return FHardFlow; }
  void SetHardFlow(bool Value);
  bool SoftFlow() const { return FSoftFlow; }
  void SetSoftFlow(bool Value);

  bool Aberta() const { return FCanal.Aberto(); }
  // "COM3" -> "/dev/ttyS2"; other names unchanged.
  static std::string NomeDispositivo(const std::string& APorta);

 private:
  void Fechar(bool IgnorarErros);
  void Status(TSerialStatusMotivo Motivo, const std::string& Valor);

  int FBaud = 9600;
  int FData = 8;
  char FParity = 'N';
  TSerialStop FStop = s1;
  THandShake FHandShake = hsNenhum;
  bool FHardFlow = false;
  bool FSoftFlow = false;
};

}  // namespace pos::device
