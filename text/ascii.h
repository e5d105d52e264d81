// ASCII as every layer reads names, settings and printer answers: case
// folding, trimming and character classes. Only the 128 ASCII codes are
// letters, digits or blanks here; every byte from 0x80 up passes through
// unchanged, so UTF-8 text and code-page bytes keep their meaning whatever
// the process locale.
#pragma once

#include <string>
#include <string_view>

namespace pos::text {

// ---- Case -------------------------------------------------------------------

constexpr char LowerAscii(char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C; }
constexpr char UpperAscii(char C) { return C >= 'a' && C <= 'z' ? static_cast<char>(C - 'a' + 'A') : C; }
std::string LowerAscii(std::string_view S);
std::string UpperAscii(std::string_view S);
// Equal but for the case of ASCII letters.
bool SameTextAscii(std::string_view A, std::string_view B);
// S begins with Prefix, ASCII letters compared without case.
bool StartsWithAscii(std::string_view S, std::string_view Prefix);

// ---- Trimming -----------------------------------------------------------------

// Blank, tab, line feed, vertical tab, form feed, carriage return.
inline constexpr std::string_view kAsciiSpaces = " \t\n\v\f\r";
// The blank and every control byte below it (0x00 to 0x20), as printers pad
// their answers and as the trim of the documented path helpers takes them.
inline constexpr std::string_view kBlanksAndControls{
    "\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F"
    "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1A\x1B\x1C\x1D\x1E\x1F\x20",
    33};

// S without the bytes of Chars at either end, or at its start only.
std::string_view TrimView(std::string_view S, std::string_view Chars = kAsciiSpaces);
std::string_view TrimStartView(std::string_view S, std::string_view Chars = kAsciiSpaces);
inline std::string Trim(std::string_view S, std::string_view Chars = kAsciiSpaces) {
  return std::string(TrimView(S, Chars));
}

// ---- Character classes and filters ------------------------------------------------

constexpr bool CharIsAlpha(char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z'); }
constexpr bool CharIsNum(char C) { return C >= '0' && C <= '9'; }
constexpr bool CharIsAlphaNum(char C) { return CharIsAlpha(C) || CharIsNum(C); }
constexpr bool CharIsHexa(char C) { return CharIsNum(C) || (C >= 'A' && C <= 'F') || (C >= 'a' && C <= 'f'); }
constexpr bool CharIsBinary(char C) { return C == '0' || C == '1'; }
constexpr bool CharIsBase64(char C) { return CharIsAlphaNum(C) || C == '+' || C == '/'; }
// Every character in the class; an empty S gives true.
bool StrIsAlphaNum(std::string_view S);
bool StrIsHexa(std::string_view S);
bool StrIsBinary(std::string_view S);
// Not empty and every character a digit.
bool StrIsNumber(std::string_view S);
// Length a multiple of 4 (at least 4), at most two trailing "=", and Base64
// characters before them.
bool StrIsBase64(std::string_view S);
std::string OnlyNumber(std::string_view AValue);
std::string OnlyAlphaNum(std::string_view AValue);
// Keeps the characters of the UTF-8 text whose code is at most 255 and whose
// byte value occurs in SetOfChars.
std::string OnlyCharsInSet(std::string_view AValue, std::string_view SetOfChars);

}  // namespace pos::text
