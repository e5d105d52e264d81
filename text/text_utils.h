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
// Nothing here keeps state or raises an error of its own, except WriteToTXT
// (file-system errors, as std::runtime_error naming the path) and
// TCodePageConverter's constructor (unknown code page).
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
// Bytes in the host page back to UTF-8 text.
std::string AnsiToNativeString(const AnsiString& AString);
// Text to the host page and back: characters the host page lacks become "?".
std::string PosStrToAnsi(const std::string& AString);

// Converts S, read in code page CP_Atual (0: UTF-8, the text's own encoding),
// to code page CP_Destino (437, 850, 852, 860, 1252, 65001). Input ends at
// its first zero byte. Characters the destination lacks become "?".
// Destination first, as the engine has always called it.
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
  AnsiString Convert(const AnsiString& S) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> FImpl;
  int FDestino;
  int FAtual;
};

inline char AnsiChr(int b) { return static_cast<char>(static_cast<unsigned char>(b)); }

int LengthNativeString(const std::string& AString);
std::string LeftStrNativeString(const std::string& AString, int ALen);

// ---- Accents --------------------------------------------------------------

// Maps one Windows-1252 byte to its plain ASCII look-alike.
char TiraAcento(char AChar);
// Text to plain printable ASCII, one output character per host-page byte.
std::string TiraAcentos(const std::string& AString);

// ---- Padding (text variants count characters; A variants count bytes) ----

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

bool TestBit(int64_t AValue, int AIndex);
void SetBit(int64_t& AValue, int AIndex);
void SetBit(int& AValue, int AIndex);
std::string IntToBin(int64_t value, int digits);
int64_t BinToInt(const std::string& Value);
// BytesStr bytes, least significant first. Values outside 0..256^BytesStr-1
// keep only their low bytes (two's complement for negatives).
AnsiString IntToLEStr(int64_t AInteger, int BytesStr = 2);

// ---- Byte-string search -----------------------------------------------------

// Position (from 1) of SubStr in S at or after Offset; 0 when absent.
int PosExA(const AnsiString& SubStr, const AnsiString& S, int Offset = 1);

// ---- Rounding and number formatting -----------------------------------------

double SimpleRoundToEX(double AValue, int ADigit = -2);
double RoundABNT(double AValue, int Digits, double Delta = 0.00001);
std::string FloatMask(int DecimalDigits = 2, bool UseThousandSeparator = true);
std::string FormatFloatBr(double AValue, const std::string& AFormat = "");

// ---- Logs, files and modules --------------------------------------------------

// Each byte in a readable form: "[ESC]", "[LF]", "[200]", printable ASCII as is.
std::string TranslateUnprintable(const AnsiString& ABinaryString);

// Writes bytes to a file. Throws std::runtime_error naming the path when the
// file system refuses.
void WriteToTXT(const std::string& ArqTXT, const AnsiString& ABinaryString,
                bool AppendIfExists = true, bool AddLineBreak = true,
                bool ForceDirectory = false);

// Appends one line (CR LF) to a log file; never throws.
void WriteLog(const std::string& ArqTXT, const AnsiString& ABinaryString, bool Traduz = false);

bool EstaVazio(const std::string& AValue);
bool NaoEstaVazio(const std::string& AValue);
// Trims blanks and appends "/" to a non-empty path that lacks it.
std::string PathWithDelim(const std::string& APath);
// Folder of the running executable, with a trailing "/".
std::string ApplicationPath();
std::string GetLastErrorAsHexaStr(int WinErro = 0);
// A readable message for an errno value (strerror, thread-safe).
std::string SysErrorMessage(int ErrorCode);

// Loads a shared library and looks up one symbol.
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

// Splits AText at ADelimiter (quotes with AQuoteChar group), appends the
// pieces and returns how many were added.
int AddDelimitedTextToList(const std::string& AText, char ADelimiter,
                           std::vector<std::string>& AStringList, char AQuoteChar = '"');
