/*
 * Turns the device enums into their identifier names for logs and traces, and turns a value
 * outside each table into its decimal number.
 */
#include "device/device.h"

namespace pos::device {

// The range check stops at the last enumerator, so each table must list the enumerators in
// declaration order. A value such as -1 comes back as "-1".
std::string DeviceTypeName(TDeviceType AValue) {
  static const char* const kNomes[] = {"dtNenhum", "dtFile",       "dtSerial", "dtParallel", "dtTCP",
                                       "dtRawPrinter", "dtHook", "dtUSB",    "dtBlueTooth"};
  int i = static_cast<int>(AValue);
  // The same bound guards the array index, so no value can read past the table.
  return (i >= 0 && i <= static_cast<int>(dtBlueTooth)) ? kNomes[i] : std::to_string(i);
}

std::string SerialParityName(TSerialParity AValue) {
  static const char* const kNomes[] = {"pNone", "pOdd", "pEven", "pMark", "pSpace"};
  int i = static_cast<int>(AValue);
  return (i >= 0 && i <= static_cast<int>(pSpace)) ? kNomes[i] : std::to_string(i);
}

std::string SerialStopName(TSerialStop AValue) {
  static const char* const kNomes[] = {"s1", "s1eMeio", "s2"};
  int i = static_cast<int>(AValue);
  return (i >= 0 && i <= static_cast<int>(s2)) ? kNomes[i] : std::to_string(i);
}

std::string HandShakeName(THandShake AValue) {
  static const char* const kNomes[] = {"hsNenhum", "hsXON_XOFF", "hsRTS_CTS", "hsDTR_DSR"};
  int i = static_cast<int>(AValue);
  return (i >= 0 && i <= static_cast<int>(hsDTR_DSR)) ? kNomes[i] : std::to_string(i);
}

}  // namespace pos::device
