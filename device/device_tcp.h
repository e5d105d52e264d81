// TCP port kind on the system's sockets (device/os.h): "TCP:host[:port]",
// port 9100 by default.
//
// The socket stays open from Conectar to Desconectar. Connecting waits at
// most the time-out (poll); a failure is thrown as std::runtime_error naming
// address and port. Sends block until the kernel took every byte (or raise);
// reads wait at most their time-out and return what arrived by then; a peer
// that closed the connection ends a read early with what came.
#pragma once

#include <chrono>
#include <string>

#include "device/device.h"
#include "device/device_stream.h"

namespace pos::device {

class TDeviceTCP : public TDeviceStream {
 public:
  explicit TDeviceTCP(TDevice* AOwner);
  ~TDeviceTCP() override;
  std::string ClassName() const override { return "TDeviceTCP"; }

  void Conectar(const std::string& APorta, int ATimeOutMilissegundos) override;
  void Desconectar(bool IgnorarErros = true) override;
  void EnviaString(const AnsiString& AString) override;
  void EnviaByte(uint8_t AByte) override;
  AnsiString LeString(int ATimeOutMilissegundos, int NumBytes, const AnsiString& Terminador) override;
  void Limpar() override;

  // Address and port-number text of the last Conectar.
  const std::string& IP() const { return FIP; }
  const std::string& PortaTCP() const { return FPortaTCP; }
  bool Conectado() const { return FCanal.Aberto(); }

  // "TCP:host:9101" -> host, "9101"; no port -> "9100"; port text cut to five characters.
  static void DividirPorta(const std::string& APorta, std::string& AIP, std::string& APortaTCP);

 private:
  void Fechar(bool IgnorarErros);
  void EnviarTudo(const char* Dados, size_t Tamanho);

  std::string FIP;
  std::string FPortaTCP;
};

}  // namespace pos::device
