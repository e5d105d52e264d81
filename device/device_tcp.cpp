#include "device/device_tcp.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "device/device_io.h"

TDeviceTCP::TDeviceTCP(TDevice* AOwner) : TDeviceStream(AOwner) {}

TDeviceTCP::~TDeviceTCP() { Fechar(true); }

void TDeviceTCP::DividirPorta(const std::string& APorta, std::string& AIP, std::string& APortaTCP) {
  std::string Resto = APorta.size() > 4 ? APorta.substr(4, 255) : std::string();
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
  Fechar(true);
  GravaLog("  IP:" + FIP + ", Porta:" + FPortaTCP + ")");
  FTimeOut = ATimeOutMilissegundos;
  const std::string Destino = FIP + ":" + FPortaTCP;

  // Only a number names the port: a service name would be looked up in a
  // database the printer setup knows nothing about.
  if (FIP.empty()) throw std::runtime_error("Endereço TCP não informado: " + APorta);
  int Numero = 0;
  if (!StrIsNumber(FPortaTCP) || !ParseInt(FPortaTCP, Numero) || Numero < 1 || Numero > 65535)
    throw std::runtime_error("Porta TCP inválida: " + Destino);

  addrinfo Dica{};
  Dica.ai_family = AF_UNSPEC;
  Dica.ai_socktype = SOCK_STREAM;
  Dica.ai_flags = AI_NUMERICSERV;
  addrinfo* Lista = nullptr;
  int rc = ::getaddrinfo(FIP.c_str(), FPortaTCP.c_str(), &Dica, &Lista);
  if (rc != 0 || !Lista) throw std::runtime_error(Destino + ": " + ::gai_strerror(rc));

  const auto Limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, FTimeOut));
  int Erro = ETIMEDOUT;
  for (addrinfo* a = Lista; a && FSocket < 0; a = a->ai_next) {
    int s = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (s < 0) {
      Erro = errno;
      continue;
    }
    if (::connect(s, a->ai_addr, a->ai_addrlen) != 0) {
      if (errno != EINPROGRESS) {
        Erro = errno;
        ::close(s);
        continue;
      }
      auto Resta = std::chrono::duration_cast<std::chrono::milliseconds>(Limite - std::chrono::steady_clock::now());
      pollfd p{s, POLLOUT, 0};
      int n;
      do {
        n = ::poll(&p, 1, static_cast<int>(std::max<long long>(0, Resta.count())));
      } while (n < 0 && errno == EINTR);
      if (n <= 0) {
        Erro = n == 0 ? ETIMEDOUT : errno;
        ::close(s);
        continue;
      }
      int SoErro = 0;
      socklen_t l = sizeof SoErro;
      ::getsockopt(s, SOL_SOCKET, SO_ERROR, &SoErro, &l);
      if (SoErro != 0) {
        Erro = SoErro;
        ::close(s);
        continue;
      }
    }
    int Um = 1;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &Um, sizeof Um);
    FSocket = s;
  }
  ::freeaddrinfo(Lista);
  if (FSocket < 0) throw std::runtime_error(device_io::MensagemErro(Destino, Erro));
  Limpar();
}

void TDeviceTCP::Fechar(bool IgnorarErros) {
  if (FSocket < 0) return;
  int r = ::close(FSocket);
  int Erro = errno;
  FSocket = -1;
  FPendente.clear();
  if (r != 0 && !IgnorarErros && Erro != EINTR)
    throw std::runtime_error(device_io::MensagemErro(FIP + ":" + FPortaTCP, Erro));
}

void TDeviceTCP::Desconectar(bool IgnorarErros) {
  TDeviceClass::Desconectar(IgnorarErros);
  Fechar(IgnorarErros);
}

int TDeviceTCP::BytesParaLer() {
  if (FSocket < 0) return 0;
  return device_io::BytesDisponiveis(FSocket) + static_cast<int>(FPendente.size());
}

void TDeviceTCP::EnviarTudo(const char* Dados, size_t Tamanho) {
  const std::string Destino = FIP + ":" + FPortaTCP;
  if (FSocket < 0) throw std::runtime_error(device_io::MensagemErro(Destino, ENOTCONN));
  while (Tamanho > 0) {
    size_t n = device_io::Escrever(FSocket, Dados, Tamanho, FTimeOut, true, Destino);
    if (n == 0) throw std::runtime_error(device_io::MensagemErro(Destino, ETIMEDOUT));
    Dados += n;
    Tamanho -= n;
  }
}

void TDeviceTCP::EnviaString(const AnsiString& AString) {
  GravaLog("  TDeviceTCP.EnviaString");
  const size_t Total = AString.size();
  const int Bloco = FpOwner->SendBytesCount;
  const int Intervalo = FpOwner->SendBytesInterval;
  size_t Pos = 0;
  while (Pos < Total) {
    size_t Tamanho = Total - Pos;
    if (Bloco > 0) Tamanho = std::min(Tamanho, static_cast<size_t>(Bloco));
    GravaLog("  BytesToSend:" + std::to_string(Tamanho));
    device_io::RespeitarBanda(FLiberadoEm, FMaxBandwidth, Tamanho);
    EnviarTudo(AString.data() + Pos, Tamanho);
    Pos += Tamanho;
    if (Intervalo > 0) {
      GravaLog("  Sleep(" + std::to_string(Intervalo) + ")");
      std::this_thread::sleep_for(std::chrono::milliseconds(Intervalo));
    }
  }
}

void TDeviceTCP::EnviaByte(uint8_t AByte) {
  char c = static_cast<char>(AByte);
  device_io::RespeitarBanda(FLiberadoEm, FMaxBandwidth, 1);
  EnviarTudo(&c, 1);
}

AnsiString TDeviceTCP::LeString(int ATimeOutMilissegundos, int NumBytes, const AnsiString& Terminador) {
  if (FSocket < 0) throw std::runtime_error(device_io::MensagemErro(FIP + ":" + FPortaTCP, ENOTCONN));
  if (ATimeOutMilissegundos < 1) ATimeOutMilissegundos = FTimeOut;
  return device_io::Ler(FSocket, FPendente, ATimeOutMilissegundos, NumBytes, Terminador, FIP + ":" + FPortaTCP);
}

void TDeviceTCP::Limpar() {
  FPendente.clear();
  if (FSocket < 0) return;
  char Buf[4096];
  while (::recv(FSocket, Buf, sizeof Buf, MSG_DONTWAIT) > 0) {
  }
}
