/*
 * TCP port kind: Conectar splits the port name into address and port text, closes any earlier
 * socket, checks both and opens a new channel within the time-out. Sends are rate-limited by
 * RespeitarBanda and then written whole by EnviarTudo. Reads go through device_io::Ler, which
 * shares the FPendente read-ahead with BytesParaLer and Limpar. Failures raise std::runtime_error
 * naming "address:port".
 */
#include "device/device_tcp.h"

#include <cerrno>

#include "device/device_io.h"

namespace pos::device {

TDeviceTCP::TDeviceTCP(TDevice* AOwner) : TDeviceStream(AOwner) {}

TDeviceTCP::~TDeviceTCP() { Fechar(true); }

void TDeviceTCP::DividirPorta(const std::string& APorta, std::string& AIP, std::string& APortaTCP) {
  // Skips the four-character prefix in any letter case; a name of four characters or fewer, such
  // as "TCP", leaves an empty address.
  std::string Resto = APorta.size() > 4 ? APorta.substr(4, 255) : std::string();
  // Splits at the first colon, so "tcp:h:1:2" gives "h" and "1:2", which the number check in
  // Conectar then rejects.
  size_t p = Resto.find(':');
  if (p == std::string::npos) {
    AIP = Resto;
    APortaTCP.clear();
  } else {
    AIP = Resto.substr(0, p);
    APortaTCP = Resto.substr(p + 1, 5);
  }
  if (APortaTCP.empty()) APortaTCP = "9100";
}

void TDeviceTCP::Conectar(const std::string& APorta, int ATimeOutMilissegundos) {
  TDeviceClass::Conectar(APorta, ATimeOutMilissegundos);
  DividirPorta(APorta, FIP, FPortaTCP);
  // The previous socket is closed, errors ignored, before any check, so a Conectar that throws
  // leaves the port closed.
  Fechar(true);
  GravaLog("  IP:" + FIP + ", Porta:" + FPortaTCP + ")");
  FTimeOut = ATimeOutMilissegundos;
  const std::string Destino = FIP + ":" + FPortaTCP;

  if (FIP.empty()) throw std::runtime_error("Endereço TCP não informado: " + APorta);
  int Numero = 0;
  // Accepts 1 to 65535 only: "0", "99999" and "abc" all throw.
  if (!text::StrIsNumber(FPortaTCP) || !text::ParseInt(FPortaTCP, Numero) || Numero < 1 ||
      Numero > 65535)
    throw std::runtime_error("Porta TCP inválida: " + Destino);
  FCanal = device_os::ConectarTCP(FIP, FPortaTCP, FTimeOut);
  Limpar();
}

void TDeviceTCP::Fechar(bool IgnorarErros) {
  if (!FCanal.Aberto()) return;
  const int Erro = FecharCanal();
  if (Erro != 0 && !IgnorarErros) throw std::runtime_error(device_io::MensagemErro(FIP + ":" + FPortaTCP, Erro));
}

void TDeviceTCP::Desconectar(bool IgnorarErros) {
  TDeviceClass::Desconectar(IgnorarErros);
  Fechar(IgnorarErros);
}

void TDeviceTCP::EnviarTudo(const char* Dados, size_t Tamanho) {
  const std::string Destino = FIP + ":" + FPortaTCP;
  if (!FCanal.Aberto()) throw std::runtime_error(device_io::MensagemErro(Destino, ENOTCONN));
  device_io::EscreverTudo(FCanal, Dados, Tamanho, FTimeOut, Destino);
}

void TDeviceTCP::EnviaString(const AnsiString& AString) {
  GravaLog("  TDeviceTCP.EnviaString");
  device_io::EnviarEmBlocos(*this, AString, [&](const char* Bloco, size_t Tamanho) {
    device_io::RespeitarBanda(FLiberadoEm, FMaxBandwidth, Tamanho);
    EnviarTudo(Bloco, Tamanho);
  });
}

void TDeviceTCP::EnviaByte(uint8_t AByte) {
  char c = static_cast<char>(AByte);
  device_io::RespeitarBanda(FLiberadoEm, FMaxBandwidth, 1);
  EnviarTudo(&c, 1);
}

AnsiString TDeviceTCP::LeString(int ATimeOutMilissegundos, int NumBytes, const AnsiString& Terminador) {
  if (!FCanal.Aberto()) throw std::runtime_error(device_io::MensagemErro(FIP + ":" + FPortaTCP, ENOTCONN));
  // A time-out of 0 or less uses the port's own.
  if (ATimeOutMilissegundos < 1) ATimeOutMilissegundos = FTimeOut;
  return device_io::Ler(FCanal, FPendente, ATimeOutMilissegundos, NumBytes, Terminador, FIP + ":" + FPortaTCP);
}

void TDeviceTCP::Limpar() {
  FPendente.clear();
  device_os::DescartarRecebido(FCanal);
}

}  // namespace pos::device
