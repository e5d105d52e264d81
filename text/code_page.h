// Code pages: UTF-8 text to the single-byte pages of printers and of the
// host (Windows-1252), and back, through the platform's conversion tables.
//
// Two modes:
//   - the "?" mode (TranslateString, TCodePageConverter::Convert and
//     ConvertAll, the host-page conversions) never fails: a character the
//     destination lacks becomes one "?", and so does every byte that is not
//     valid in the source page. It is made for printing, where a ticket
//     must come out whatever its text holds.
//   - the strict mode (TryTranslateString, TCodePageConverter::TryConvert)
//     fails at the first such character and says which, for data that must
//     come back unchanged (settings files). Between Windows-1252 and UTF-8
//     it reads and writes the page as Windows does: the five bytes the page
//     leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the C1
//     controls of the same number, so that every byte string decodes and
//     encodes back unchanged. The "?" mode prints "?" for them, as they have
//     no glyph.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "text/ansi_string.h"

namespace pos::text {

// Code page numbers as the printer engine names them. 0 is "no code page"
// for the engine, and "the text's own encoding (UTF-8)" as a source page.
constexpr int CP_UTF8_NUMBER = 65001;
constexpr int CP_HOST = 1252;  // the single-byte host page

inline char AnsiChr(int b) { return static_cast<char>(static_cast<unsigned char>(b)); }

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

// Where a strict conversion stopped: the input bytes [Offset, Offset +
// Length) of the first character the destination page lacks, or of the
// first byte that is not valid in the source page (Malformed).
struct TCodePageFailure {
  size_t Offset = 0;
  size_t Length = 0;
  bool Malformed = false;
};

// The strict TranslateString: converts the whole of S, zero bytes
// included. True with the result in Out; false at the first character that
// cannot go through unchanged, described in *Failure when given (Out is
// then unspecified). A code page the platform lacks converts ASCII only.
bool TryTranslateString(std::string_view S, int CP_Destino, int CP_Atual, AnsiString& Out,
                        TCodePageFailure* Failure = nullptr);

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
  // The "?" mode over the whole of S, zero bytes included.
  AnsiString ConvertAll(std::string_view S) const;
  // As TryTranslateString.
  bool TryConvert(std::string_view S, AnsiString& Out, TCodePageFailure* Failure = nullptr) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> FImpl;
  int FDestino;
  int FAtual;
};

// ---- Accents --------------------------------------------------------------

// Maps one Windows-1252 byte to its plain ASCII look-alike.
char TiraAcento(char AChar);
// Text to plain printable ASCII, one output character per host-page byte.
std::string TiraAcentos(const std::string& AString);

}  // namespace pos::text
