// Port names and serial settings strings: the first line of the input is a
// port name, given to the port facade (which deduces the port kind from it)
// and split as a TCP address; the rest is a serial settings string read by
// a facade on that port. The settings it writes back must read back to
// themselves.
#include <cstdlib>
#include <exception>

#include "device/device.h"
#include "device/device_tcp.h"
#include "tests/fuzz/fuzz_support.h"

using namespace pos::device;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A plain queue name makes the facade list the printer queues: keep that
  // from reaching any print server on this machine.
  setenv("CUPS_SERVER", "/nonexistent/pos-fuzz-cups.sock", 1);
  return 0;
}

namespace {

// The settings string a facade holds after naming APorta (which selects the
// port kind the settings apply to) and reading AAjustes.
std::string Ajustado(const std::string& APorta, const std::string& AAjustes) {
  TDevice device;
  try {
    device.SetPorta(APorta);
  } catch (const std::exception&) {
  }
  device.SetParamsString(AAjustes);
  device.DeviceToString(false);
  return device.ParamsString();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  const std::string entrada(reinterpret_cast<const char*>(AData), ASize);
  const size_t quebra = entrada.find('\n');
  const std::string porta = entrada.substr(0, quebra);
  const std::string ajustes = quebra == std::string::npos ? std::string() : entrada.substr(quebra + 1);

  std::string ip, portaTcp;
  TDeviceTCP::DividirPorta(porta, ip, portaTcp);

  try {
    const std::string escrito = Ajustado(porta, ajustes);
    FUZZ_CHECK(Ajustado(porta, escrito) == escrito, "settings read back as written");
  } catch (const std::exception&) {
  }
  return 0;
}
