// Text and byte-string utilities shared by the ports, the command sets and the
// printer engine: code pages, accents, fixed-width padding, character classes,
// bit and little-endian packing, readable rendering of control bytes and log
// appending.
//
// Two kinds of string travel through the system, both held in std::string:
//   - text: UTF-8 (captions, ticket text as composed by the application);
//     lengths and positions of text count Unicode characters, not bytes;
//   - byte strings (AnsiString): raw bytes in a printer or host code page,
//     zero bytes allowed; lengths and positions count bytes.
// The single-byte host code page (accent table, configuration file) is
// Windows-1252. Positions returned by these functions count from 1.
//
// Nothing here raises an error of its own, except WriteToTXT (file-system
// errors, as std::runtime_error naming the path), TCodePageConverter's
// constructor (unknown code page) and TAnsiStringList's item access
// (std::out_of_range). The only state kept is a per-thread cache of open
// code-page conversions and the table of modules loaded by FunctionDetect;
// every function may be called from any thread.
//
// The helpers live in files by subject, and every layer includes the one it
// needs: text/ascii.h (case, trimming, character classes), text/utf8.h,
// text/code_page.h (conversions, accents), text/numbers.h (whole-number
// reading, bits and bytes, rounding and formatting), text/padding.h and
// text/log.h. This header gathers them, and declares the rest of the API:
// helpers no part of this system calls, kept so that the API is whole.
#pragma once

#include <string>
#include <vector>

#include "text/ascii.h"
#include "text/code_page.h"
#include "text/log.h"
#include "text/numbers.h"
#include "text/padding.h"
#include "text/utf8.h"

namespace pos::text {

// ---- Byte-string search -----------------------------------------------------

// Position (from 1) of SubStr in S at or after Offset; 0 when absent.
int PosExA(const AnsiString& SubStr, const AnsiString& S, int Offset = 1);

// ---- Paths, errors and modules ------------------------------------------------

bool EstaVazio(const std::string& AValue);
bool NaoEstaVazio(const std::string& AValue);
// Trims blanks and appends "/" to a non-empty path that lacks it.
std::string PathWithDelim(const std::string& APath);
// Folder of the running executable, with a trailing "/".
std::string ApplicationPath();
// The code as 8 upper-case hexadecimal digits; 0 means the current errno.
std::string GetLastErrorAsHexaStr(int WinErro = 0);

// Loads a shared library (dlopen, once per name; later calls reuse it) and
// looks up one symbol: true and the symbol if both succeed, else false and
// nullptr. LibHandle receives the module (nullptr when it could not load).
// UnLoadLibrary releases a module loaded here; true for an empty name or one
// not loaded, else whether dlclose succeeded.
bool FunctionDetect(const std::string& LibName, const std::string& FuncName, void*& LibPointer);
bool FunctionDetect(const std::string& LibName, const std::string& FuncName, void*& LibPointer,
                    void*& LibHandle);
bool UnLoadLibrary(const std::string& LibName);

// ---- Lists ------------------------------------------------------------------

class TAnsiStringList {
 public:
  void Clear() { FItems.clear(); }
  int Add(const AnsiString& AAnsiString);
  int GetCount() const { return static_cast<int>(FItems.size()); }
  const AnsiString& GetItem(int Index) const;
  void SetItem(int Index, const AnsiString& Value);
  AnsiString GetText() const;

 private:
  std::vector<AnsiString> FItems;
};

// Splits AText at ADelimiter, appends the pieces and returns how many were
// added (0 for an empty text). AQuoteChar groups: a quoted part may hold the
// delimiter, loses its quotes, and a doubled quote inside it is one quote.
int AddDelimitedTextToList(const std::string& AText, char ADelimiter,
                           std::vector<std::string>& AStringList, char AQuoteChar = '"');

}  // namespace pos::text
