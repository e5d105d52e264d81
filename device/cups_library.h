// The system's printing library (libcups), loaded the first time a printer
// queue is used rather than when the program starts.
//
// libcups pulls in TLS, Kerberos, D-Bus and avahi libraries: several
// megabytes of start-up that every program linking the device layer would pay,
// although most runs (encoding a ticket, serial or network printers) never
// touch a queue. Only the types and constants of <cups/cups.h> are used at
// compile time; the functions are looked up in the library at run time.
//
// Cups() loads the library once per process, from any thread, and keeps it
// loaded until the process ends: libcups registers per-thread data whose
// destructors live in its code, so it is never unloaded. When the library or
// one of its functions is missing, Cups() raises std::runtime_error naming
// the library; nothing is remembered, so the next call tries again.
#pragma once

#include <cups/cups.h>

namespace pos::device {

// Every libcups function the device layer calls (cupsCreateJob,
// cupsStartDocument and cupsFinishDocument only for the cycle benchmark's
// bare job sequence). A new call needs its name here; the pointer of the
// same name is then filled in by Carregar.
#define POS_FUNCOES_CUPS(X) \
  X(cupsCancelJob2)         \
  X(cupsCreateJob)          \
  X(cupsDoRequest)          \
  X(cupsEncryption)         \
  X(cupsFinishDocument)     \
  X(cupsFreeDests)          \
  X(cupsGetDests2)          \
  X(cupsGetResponse)        \
  X(cupsLastError)          \
  X(cupsLastErrorString)    \
  X(cupsSendRequest)        \
  X(cupsServer)             \
  X(cupsStartDocument)      \
  X(cupsUser)               \
  X(cupsWriteRequestData)   \
  X(httpClose)              \
  X(httpConnect2)           \
  X(httpError)              \
  X(httpReconnect2)         \
  X(httpSetTimeout)         \
  X(httpWait)               \
  X(ippAddBoolean)          \
  X(ippAddInteger)          \
  X(ippAddString)           \
  X(ippAddStrings)          \
  X(ippDelete)              \
  X(ippFindAttribute)       \
  X(ippFirstAttribute)      \
  X(ippGetBoolean)          \
  X(ippGetCount)            \
  X(ippGetGroupTag)         \
  X(ippGetInteger)          \
  X(ippGetName)             \
  X(ippGetString)           \
  X(ippLength)              \
  X(ippNewRequest)          \
  X(ippNextAttribute)       \
  X(ippPort)

// The shared object the system installs for libcups 2.x.
inline constexpr const char* kBibliotecaCups = "libcups.so.2";

// The library's functions under their own names: Cups().cupsCreateJob(...).
struct TBibliotecaCups {
#define POS_PONTEIRO_CUPS(Nome) decltype(&::Nome) Nome = nullptr;
  POS_FUNCOES_CUPS(POS_PONTEIRO_CUPS)
#undef POS_PONTEIRO_CUPS

  // Opens Arquivo (RTLD_NOW | RTLD_LOCAL) and looks up every function;
  // raises std::runtime_error naming Arquivo, and the function when one is
  // missing, leaving nothing open. A success keeps the library open for good.
  static TBibliotecaCups Carregar(const char* Arquivo);
};

// The process's libcups, loaded on the first call (see above).
const TBibliotecaCups& Cups();

// Whether libcups can be loaded; loads it when it can.
bool CupsDisponivel();

}  // namespace pos::device
