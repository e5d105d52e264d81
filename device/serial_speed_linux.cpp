// Speeds outside the B* table, set through the Linux termios2 interface.
// Kept in a file of its own because <asm/termbits.h> and <termios.h> cannot
// be included together.
#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace pos::device {

namespace device_serial_linux {

bool DefinirVelocidadeLivre(int Fd, int Baud) {
  struct termios2 t {};
  if (::ioctl(Fd, TCGETS2, &t) != 0) return false;
  t.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
  t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  t.c_ispeed = static_cast<speed_t>(Baud);
  t.c_ospeed = static_cast<speed_t>(Baud);
  return ::ioctl(Fd, TCSETS2, &t) == 0;
}

int VelocidadeAtual(int Fd) {
  struct termios2 t {};
  if (::ioctl(Fd, TCGETS2, &t) != 0) return -1;
  return static_cast<int>(t.c_ospeed);
}

}  // namespace device_serial_linux

}  // namespace pos::device
