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
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

using AnsiString = std::string;

// ---- Code pages -----------------------------------------------------------

// Code page numbers as the printer engine names them. 0 is "no code page"
// for the engine, and "the text's own encoding (UTF-8)" as a source page.
constexpr int CP_UTF8_NUMBER = 65001;
constexpr int CP_HOST = 1252;  // the single-byte host page

// Returns the text unchanged; every message and help text passes through it.
std::string PosStr(const std::string& AString);

// UTF-8 text to bytes in the host page (Windows-1252, "?" for what it lacks).
AnsiString NativeStringToAnsi(const std::string& AString);
// Bytes in the host page back to UTF-8 text. Both keep zero bytes.
std::string AnsiToNativeString(const AnsiString& AString);
// Text to the host page and back: characters the host page lacks become "?".
std::string PosStrToAnsi(const std::string& AString);

// Converts S, read in code page CP_Atual (0: UTF-8, the text's own encoding),
// to code page CP_Destino (437, 850, 852, 860, 1252, 65001). Input ends at
// its first zero byte. Characters the destination lacks become "?", one per
// character; so does every byte of UTF-8 input that is not well-formed. A
// code page the platform lacks leaves ASCII as is and turns every other
// character into "?". Destination first, as the engine has always called it.
AnsiString TranslateString(const AnsiString& S, int CP_Destino, int CP_Atual = 0);

// One open conversion, for callers that convert often (the engine opens one
// per selected code page instead of one per ticket). Not thread-safe.
class TCodePageConverter {
 public:
  // Throws std::runtime_error when the platform has no such code page.
  TCodePageConverter(int CP_Destino, int CP_Atual = 0);
  ~TCodePageConverter();
  TCodePageConverter(const TCodePageConverter&) = delete;
  TCodePageConverter& operator=(const TCodePageConverter&) = delete;

  int Destino() const { return FDestino; }
  int Atual() const { return FAtual; }
  // As TranslateString; pure-ASCII input is copied without conversion.
  AnsiString Convert(const AnsiString& S) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> FImpl;
  int FDestino;
  int FAtual;
};

inline char AnsiChr(int b) { return static_cast<char>(static_cast<unsigned char>(b)); }

// Characters of a UTF-8 text; a malformed byte counts as one character.
int LengthNativeString(const std::string& AString);
std::string LeftStrNativeString(const std::string& AString, int ALen);

// ---- Accents --------------------------------------------------------------

// Maps one Windows-1252 byte to its plain ASCII look-alike.
char TiraAcento(char AChar);
// Text to plain printable ASCII, one output character per host-page byte.
std::string TiraAcentos(const std::string& AString);

// ---- Padding (text variants count characters; A variants count bytes) ----
// A longer string is cut to its first nLen characters (bytes). The text fill
// is the first character of Caracter; an empty Caracter cuts but never fills.
// nLen of 0 or less gives an empty string.

std::string PadRight(const std::string& AString, int nLen, const std::string& Caracter = " ");
std::string PadLeft(const std::string& AString, int nLen, const std::string& Caracter = " ");
std::string PadCenter(const std::string& AString, int nLen, const std::string& Caracter = " ");
AnsiString PadRightA(const AnsiString& AString, int nLen, char Caracter = ' ');
AnsiString PadLeftA(const AnsiString& AString, int nLen, char Caracter = ' ');
AnsiString PadCenterA(const AnsiString& AString, int nLen, char Caracter = ' ');

std::string Space(int Tamanho);
std::string Poem_Zeros(const std::string& Texto, int Tamanho);
std::string Poem_Zeros(int64_t NumInteiro, int Tamanho);
std::string IntToStrZero(int64_t NumInteiro, int Tamanho);

// ---- Character classes and filters (ASCII only) ---------------------------

bool CharIsAlpha(char C);
bool CharIsNum(char C);
bool CharIsAlphaNum(char C);
bool CharIsHexa(char C);
bool CharIsBinary(char C);
bool CharIsBase64(char C);
bool StrIsAlphaNum(const std::string& S);
bool StrIsHexa(const std::string& S);
bool StrIsBinary(const std::string& S);
bool StrIsNumber(const std::string& S);
bool StrIsBase64(const std::string& S);
std::string OnlyNumber(const std::string& AValue);
std::string OnlyAlphaNum(const std::string& AValue);
// Keeps the characters of the UTF-8 text whose code is at most 255 and whose
// byte value occurs in SetOfChars.
std::string OnlyCharsInSet(const std::string& AValue, std::string_view SetOfChars);

// ---- Numbers as bits and bytes --------------------------------------------

// Bit indexes outside the integer read as 0 and are not set.
bool TestBit(int64_t AValue, int AIndex);
void SetBit(int64_t& AValue, int AIndex);
void SetBit(int& AValue, int AIndex);
// Exactly `digits` characters, most significant first: the low `digits` bits
// of value; a value of 0 or less gives all "0".
std::string IntToBin(int64_t value, int digits);
// "1" counts, any other character is 0; bits beyond 63 are dropped.
int64_t BinToInt(const std::string& Value);
// BytesStr bytes, least significant first. Values outside 0..256^BytesStr-1
// keep only their low bytes (two's complement for negatives, so bytes beyond
// the eighth are 0xFF for a negative value and 0 otherwise).
AnsiString IntToLEStr(int64_t AInteger, int BytesStr = 2);

// ---- Byte-string search -----------------------------------------------------

// Position (from 1) of SubStr in S at or after Offset; 0 when absent.
int PosExA(const AnsiString& SubStr, const AnsiString& S, int Offset = 1);

// ---- Rounding and number formatting -----------------------------------------

// Rounds to a multiple of 10^ADigit, halves away from zero.
double SimpleRoundToEX(double AValue, int ADigit = -2);
// Rounds to Digits decimals (a negative Digits counts as 0) by the Brazilian
// standard rule: read to 9 decimals, the two digits after the last kept one
// decide; exactly 50 rounds up only after an odd digit or when what follows
// exceeds Delta.
double RoundABNT(double AValue, int Digits, double Delta = 0.00001);
// "0" for no decimals, else an optional "," (thousands) then "0." and zeros.
std::string FloatMask(int DecimalDigits = 2, bool UseThousandSeparator = true);
// "," decimals and "." thousands. Understands the masks FloatMask builds
// (and "#" as an optional decimal or integer digit); halves round away from
// zero on the value's 15-digit decimal reading; no "-" on a zero result.
std::string FormatFloatBr(double AValue, const std::string& AFormat = "");

// ---- Logs, files and modules --------------------------------------------------

// Each byte in a readable form: "[ESC]", "[LF]", "[200]", printable ASCII as is.
std::string TranslateUnprintable(const AnsiString& ABinaryString);

// Writes bytes to a file, then CR LF if AddLineBreak. Nothing happens for an
// empty name, nor for empty bytes to an existing file. AppendIfExists false
// (or a new file) starts the file anew, mode 0644 before the umask;
// ForceDirectory creates the missing folders of a new file. The file is
// opened plainly: Linux has no share modes, so another writer is not kept
// out, but each call is one write() and appended lines stay whole. Throws
// std::runtime_error naming the path when the file system refuses.
void WriteToTXT(const std::string& ArqTXT, const AnsiString& ABinaryString,
                bool AppendIfExists = true, bool AddLineBreak = true,
                bool ForceDirectory = false);

// Appends one line (CR LF) to a log file, never creating folders; with Traduz
// the line is the TranslateUnprintable rendering. Never throws: a line that
// cannot be written is dropped.
void WriteLog(const std::string& ArqTXT, const AnsiString& ABinaryString, bool Traduz = false);

bool EstaVazio(const std::string& AValue);
bool NaoEstaVazio(const std::string& AValue);
// Trims blanks and appends "/" to a non-empty path that lacks it.
std::string PathWithDelim(const std::string& APath);
// Folder of the running executable, with a trailing "/".
std::string ApplicationPath();
// The code as 8 upper-case hexadecimal digits; 0 means the current errno.
std::string GetLastErrorAsHexaStr(int WinErro = 0);
// A readable message for an errno value (strerror, thread-safe).
std::string SysErrorMessage(int ErrorCode);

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
