// The operating system behind device/os.h on Linux: POSIX descriptors,
// termios serial lines, BSD sockets and the names of /dev.
#include <fcntl.h>
#include <glob.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "device/device_io.h"
#include "device/os.h"

namespace pos::device {

namespace device_serial_linux {
// Sets a speed outside the B* table on the open descriptor through termios2; on a false return
// ConfigurarSerial reads errno for the reason it reports.
bool DefinirVelocidadeLivre(int Fd, int Baud);
}

namespace device_os {

namespace {

using Relogio = std::chrono::steady_clock;
using device_io::MensagemErro;

// Milliseconds left until Limite, as poll's time-out wants them: 0 once the limit has passed, so
// poll returns at once, and capped at one billion so the value fits an int.
int RestanteMs(Relogio::time_point Limite) {
  auto r = std::chrono::duration_cast<std::chrono::milliseconds>(Limite - Relogio::now()).count();
  return r < 0 ? 0 : static_cast<int>(std::min<long long>(r, 1000000000LL));
}

// A negative Ms counts as 0, so that call polls once without waiting.
Relogio::time_point LimiteEm(int Ms) { return Relogio::now() + std::chrono::milliseconds(std::max(0, Ms)); }

// Raises the error with MensagemErro's text for Nome and the errno value passed in.
[[noreturn]] void ErroDoSistema(const std::string& Nome, int Erro) {
  throw std::runtime_error(MensagemErro(Nome, Erro));
}

// Maps a rate to its termios constant. Any rate not listed, such as 250000, gives B0, which
// ConfigurarSerial takes as the sign to set the speed through termios2.
speed_t Velocidade(int Baud) {
  switch (Baud) {
    case 50: return B50;
    case 75: return B75;
    case 110: return B110;
    case 134: return B134;
    case 150: return B150;
    case 200: return B200;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 1800: return B1800;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 500000: return B500000;
    case 576000: return B576000;
    case 921600: return B921600;
    case 1000000: return B1000000;
    case 1152000: return B1152000;
    case 1500000: return B1500000;
    case 2000000: return B2000000;
    case 2500000: return B2500000;
    case 3000000: return B3000000;
    case 3500000: return B3500000;
    case 4000000: return B4000000;
    default: return B0;
  }
}

// lmDSR, and any value not named above, maps to TIOCM_DSR.
int BitModem(TLinhaModem ALinha) {
  switch (ALinha) {
    case lmRTS: return TIOCM_RTS;
    case lmDTR: return TIOCM_DTR;
    case lmCTS: return TIOCM_CTS;
    default: return TIOCM_DSR;
  }
}

}  // namespace

int TCanal::Fechar() {
  const int Erro = FHandle.Close();
  // An interrupted close has released the descriptor all the same.
  return Erro == EINTR ? 0 : Erro;
}

// ---- Reading and writing ---------------------------------------------------------

bool EsperarLeitura(const TCanal& ACanal, int Ms, const std::string& Nome) {
  // The limit is fixed once, so a signal does not restart the full wait. With Ms 1000 and a signal
  // at 400 ms, the next poll waits about 600.
  const auto Limite = LimiteEm(Ms);
  for (;;) {
    pollfd p{ACanal.Handle(), POLLIN, 0};
    const int r = ::poll(&p, 1, RestanteMs(Limite));
    // Any event counts, hang-up and error included, so the caller's read then finds the end of the
    // stream or the error.
    if (r > 0) return true;
    if (r == 0) return false;
    if (errno != EINTR) ErroDoSistema(Nome, errno);
  }
}

// Reads 4096-byte chunks until a short read shows the input is drained. If exactly 4096 bytes
// wait, the second read gets EAGAIN and still returns true.
bool LerDisponivel(const TCanal& ACanal, AnsiString& Dados, const std::string& Nome) {
  char Buf[4096];
  for (;;) {
    const ssize_t n = ::read(ACanal.Handle(), Buf, sizeof Buf);
    if (n > 0) {
      Dados.append(Buf, static_cast<size_t>(n));
      if (static_cast<size_t>(n) < sizeof Buf) return true;
      continue;
    }
    // Zero bytes is end of stream. Whatever was appended before it stays in Dados.
    if (n == 0) return false;
    if (errno == EINTR) continue;
    // Nothing more waiting right now. The stream is still open.
    if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
    // A pseudo-terminal whose other side closed answers EIO: the peer is gone.
    if (errno == EIO) return false;
    ErroDoSistema(Nome, errno);
  }
}

// Writes once and may take only part of Tamanho, so the caller loops on the count. With Tamanho 0
// it returns 0 without touching the descriptor.
size_t Escrever(const TCanal& ACanal, const char* Dados, size_t Tamanho, int Ms, const std::string& Nome) {
  if (Tamanho == 0) return 0;
  const int Fd = ACanal.Handle();
  const auto Limite = LimiteEm(Ms);
  for (;;) {
    pollfd p{Fd, POLLOUT, 0};
    const int r = ::poll(&p, 1, RestanteMs(Limite));
    if (r < 0) {
      if (errno == EINTR) continue;
      ErroDoSistema(Nome, errno);
    }
    if (r == 0) return 0;
    // On an error event, a socket reports its pending SO_ERROR, or EPIPE when none is recorded.
    // Any other channel reports EIO.
    if (p.revents & (POLLERR | POLLNVAL)) {
      int Erro = EIO;
      if (ACanal.Socket()) {
        socklen_t l = sizeof Erro;
        ::getsockopt(Fd, SOL_SOCKET, SO_ERROR, &Erro, &l);
        if (Erro == 0) Erro = EPIPE;
      }
      ErroDoSistema(Nome, Erro);
    }
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE to the process.
    const ssize_t n = ACanal.Socket() ? ::send(Fd, Dados, Tamanho, MSG_NOSIGNAL) : ::write(Fd, Dados, Tamanho);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) {
      // Retries until the limit. The 5 ms pause after EAGAIN keeps a port that polls ready from
      // spinning the processor.
      if (RestanteMs(Limite) == 0) return 0;
      // Some drivers (parallel ports) always poll ready and refuse the write.
      if (errno != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    ErroDoSistema(Nome, errno);
  }
}

int BytesDisponiveis(const TCanal& ACanal) {
  int n = 0;
  // A failed FIONREAD also reads as 0 bytes.
  if (!ACanal.Aberto() || ::ioctl(ACanal.Handle(), FIONREAD, &n) != 0) return 0;
  return n;
}

void DescartarRecebido(const TCanal& ACanal) {
  if (!ACanal.Aberto()) return;
  char Buf[4096];
  // MSG_DONTWAIT keeps each read from blocking. The loop ends at the first read that returns
  // nothing or fails.
  while (::recv(ACanal.Handle(), Buf, sizeof Buf, MSG_DONTWAIT) > 0) {
  }
}

// ---- Serial lines ------------------------------------------------------------------

std::string DispositivoSerial(int Numero) { return "/dev/ttyS" + std::to_string(Numero - 1); }

TCanal AbrirSerial(const std::string& Dispositivo, const std::string& APorta) {
  // O_NOCTTY keeps the line from becoming the process's controlling terminal. O_NONBLOCK keeps the
  // open from waiting on modem lines and the reads from blocking. O_CLOEXEC keeps child processes
  // from inheriting the descriptor.
  text::TFileDescriptor Fd(::open(Dispositivo.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!Fd.IsOpen()) {
    // errno is saved at once, before the temporary strings built for the message can change it.
    const int Erro = errno;
    if (Erro == ENOENT) throw std::runtime_error("Porta " + APorta + " não encontrada");
    ErroDoSistema(Dispositivo, Erro);
  }
  return TCanal(std::move(Fd), false);
}

bool EhTerminal(const TCanal& ACanal) { return ::isatty(ACanal.Handle()) == 1; }

// Order matters. Read the line's current settings, make them raw, apply them, then set any free
// speed. A rate of 250000 is first written as 9600, so tcsetattr gets a valid speed, then termios2
// sets 250000; if that fails, "velocidade 250000 não suportada" is raised.
void ConfigurarSerial(const TCanal& ACanal, const TConfigSerial& AConfig, const std::string& Nome) {
  const int Fd = ACanal.Handle();
  termios t{};
  if (::tcgetattr(Fd, &t) != 0) ErroDoSistema(Nome, errno);
  ::cfmakeraw(&t);
  // A speed outside the table is set afterwards through termios2.
  const speed_t v = Velocidade(AConfig.Baud);
  ::cfsetispeed(&t, v == B0 ? B9600 : v);
  ::cfsetospeed(&t, v == B0 ? B9600 : v);

  // Every bit governed below is cleared first, so nothing set earlier (an old CSTOPB, say)
  // survives a new configuration.
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  // CLOCAL ignores the carrier line; CREAD turns the receiver on.
  t.c_cflag |= CLOCAL | CREAD;
  switch (AConfig.Data) {
    case 5: t.c_cflag |= CS5; break;
    case 6: t.c_cflag |= CS6; break;
    case 7: t.c_cflag |= CS7; break;
    default: t.c_cflag |= CS8; break;
  }
  switch (AConfig.Parity) {
    case 'O': t.c_cflag |= PARENB | PARODD; break;
    case 'E': t.c_cflag |= PARENB; break;
    // With CMSPAR the parity bit is fixed: PARODD makes it always 1 (mark), and without PARODD it
    // is always 0 (space).
    case 'M': t.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case 'S': t.c_cflag |= PARENB | CMSPAR; break;
    default: break;
  }
  if (AConfig.DoisStop) t.c_cflag |= CSTOPB;
  if (AConfig.HardFlow) t.c_cflag |= CRTSCTS;
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  if (AConfig.SoftFlow) t.c_iflag |= IXON | IXOFF;
  // VMIN and VTIME both 0: a read returns at once with whatever has arrived.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  if (::tcsetattr(Fd, TCSANOW, &t) != 0) ErroDoSistema(Nome, errno);
  if (v == B0 && !device_serial_linux::DefinirVelocidadeLivre(Fd, AConfig.Baud))
    throw std::runtime_error(Nome + ": velocidade " + std::to_string(AConfig.Baud) +
                             " não suportada (" + text::SysErrorMessage(errno) + ")");
}

void LigarLinhaModem(const TCanal& ACanal, TLinhaModem ALinha) {
  // TIOCMBIS raises only the named line and leaves the others as they are. The result is ignored
  // by design.
  int Bits = BitModem(ALinha);
  ::ioctl(ACanal.Handle(), TIOCMBIS, &Bits);
}

bool LinhaModemLigada(const TCanal& ACanal, TLinhaModem ALinha) {
  int Linhas = 0;
  // A failed TIOCMGET reads as the line being down.
  return ::ioctl(ACanal.Handle(), TIOCMGET, &Linhas) == 0 && (Linhas & BitModem(ALinha)) != 0;
}

void DescartarSerial(const TCanal& ACanal) {
  // TCIOFLUSH drops both what arrived unread and what was written but not yet sent.
  if (ACanal.Aberto()) ::tcflush(ACanal.Handle(), TCIOFLUSH);
}

void AcharPortasSeriais(std::vector<std::string>& AStringList, int UltimaPorta) {
  // A port counts unless it is missing, forbidden, or (EIO, ENXIO, ENODEV) a
  // device node without hardware behind it.
  auto Existe = [](const std::string& Dispositivo) {
    // Each probe opens the device and closes it when Fd goes out of scope.
    text::TFileDescriptor Fd(
        ::open(Dispositivo.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (Fd.IsOpen()) return true;
    // Any other failure still counts as a port. EBUSY, for a port another program holds, lists it.
    return errno != ENOENT && errno != EACCES && errno != EIO && errno != ENXIO && errno != ENODEV;
  };
  // Catches anything thrown while building the list, such as an allocation failure in push_back.
  // Ports found before it stay in the list.
  try {
    for (int i = 1; i <= UltimaPorta; ++i) {
      if (Existe(DispositivoSerial(i))) AStringList.push_back("COM" + std::to_string(i));
    }
    // USB serial adapters, which is how most receipt printers are plugged in today.
    for (const char* Padrao : {"/dev/ttyUSB*", "/dev/ttyACM*"}) {
      glob_t g{};
      // A pattern with no match makes glob return nonzero. globfree below runs either way on the
      // zero-initialised g. glob sorts matches as text, so ttyUSB10 comes before ttyUSB2.
      if (::glob(Padrao, 0, nullptr, &g) == 0) {
        for (size_t i = 0; i < g.gl_pathc; ++i) {
          if (Existe(g.gl_pathv[i])) AStringList.push_back(g.gl_pathv[i]);
        }
      }
      ::globfree(&g);
    }
  } catch (...) {
    // finding ports never fails
  }
}

// ---- TCP --------------------------------------------------------------------------

TCanal ConectarTCP(const std::string& AIP, const std::string& APortaTCP, int TimeOutMs) {
  const std::string Destino = AIP + ":" + APortaTCP;
  // Only a number names the port: a service name would be looked up in a
  // database the printer setup knows nothing about.
  addrinfo Dica{};
  Dica.ai_family = AF_UNSPEC;
  Dica.ai_socktype = SOCK_STREAM;
  Dica.ai_flags = AI_NUMERICSERV;
  addrinfo* Lista = nullptr;
  // With AI_NUMERICSERV, a port given as a service name such as "http" fails here.
  const int rc = ::getaddrinfo(AIP.c_str(), APortaTCP.c_str(), &Dica, &Lista);
  if (rc != 0 || !Lista) throw std::runtime_error(Destino + ": " + ::gai_strerror(rc));

  const auto Limite = LimiteEm(TimeOutMs);
  // Each failed address overwrites Erro, so the reason raised is the last address's.
  int Erro = ETIMEDOUT;
  text::TFileDescriptor Conectado;
  for (addrinfo* a = Lista; a && !Conectado.IsOpen(); a = a->ai_next) {
    text::TFileDescriptor s(
        ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol));
    if (!s.IsOpen()) {
      Erro = errno;
      continue;
    }
    // All addresses share one limit. If the first uses up TimeOutMs, the later ones each get a
    // poll of 0.
    if (::connect(s.Get(), a->ai_addr, a->ai_addrlen) != 0) {
      if (errno != EINPROGRESS) {
        Erro = errno;
        continue;
      }
      pollfd p{s.Get(), POLLOUT, 0};
      int n;
      do {
        n = ::poll(&p, 1, RestanteMs(Limite));
      } while (n < 0 && errno == EINTR);
      if (n <= 0) {
        Erro = n == 0 ? ETIMEDOUT : errno;
        continue;
      }
      // A writable socket only means the connect finished; SO_ERROR tells whether it succeeded,
      // for example ECONNREFUSED.
      int SoErro = 0;
      socklen_t l = sizeof SoErro;
      ::getsockopt(s.Get(), SOL_SOCKET, SO_ERROR, &SoErro, &l);
      if (SoErro != 0) {
        Erro = SoErro;
        continue;
      }
    }
    // TCP_NODELAY sends small writes such as printer commands at once, instead of holding them to
    // merge.
    int Um = 1;
    ::setsockopt(s.Get(), IPPROTO_TCP, TCP_NODELAY, &Um, sizeof Um);
    // Setting Conectado ends the loop. A socket that failed closes with s at the end of its
    // iteration.
    Conectado = std::move(s);
  }
  ::freeaddrinfo(Lista);
  if (!Conectado.IsOpen()) ErroDoSistema(Destino, Erro);
  return TCanal(std::move(Conectado), true);
}

// ---- Files and parallel ports ------------------------------------------------------

std::string DispositivoParalelo(int Numero) { return "/dev/lp" + std::to_string(Numero - 1); }

bool ArquivoComum(const std::string& Nome) {
  struct stat st {};
  // stat follows symbolic links; a missing name gives false.
  return ::stat(Nome.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void ApagarArquivo(const std::string& Nome) {
  if (::unlink(Nome.c_str()) != 0) ErroDoSistema(Nome, errno);
}

TCanal AbrirParaEscrita(const std::string& Nome, bool AArquivo) {
  // A parallel port is a device that must exist: never make a plain file in its place.
  int Modo = O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  // A file is created with 0666 less the umask and appended to. A device gets no O_CREAT, so a
  // missing one fails with ENOENT rather than becoming a file.
  Modo |= AArquivo ? (O_CREAT | O_APPEND) : O_TRUNC;
  text::TFileDescriptor Fd(::open(Nome.c_str(), Modo, 0666));
  if (!Fd.IsOpen()) ErroDoSistema(Nome, errno);
  return TCanal(std::move(Fd), false);
}

// ---- Port names ---------------------------------------------------------------------

TDeviceType TipoDoDispositivo(const std::string& APorta) {
  // Parallel devices first, so that a printer device is never taken for a file.
  if (APorta.starts_with("/dev/lp") || APorta.starts_with("/dev/usb/lp")) return dtParallel;
  // Serial devices and pseudo-terminals.
  if (APorta.starts_with("/dev/tty") || APorta.starts_with("/dev/pts/") || APorta.starts_with("/dev/serial/") ||
      APorta.starts_with("/dev/rfcomm"))
    return dtSerial;
  // Anything else, such as "COM1" or "/tmp/recibo.txt", is no port kind of the system.
  return dtNenhum;
}

}  // namespace device_os

}  // namespace pos::device
