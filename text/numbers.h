// Numbers in text and in bytes: reading whole numbers out of settings, tag
// contents and printer answers; bit and little-endian packing for control
// sequences; rounding and the Brazilian number format.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/ansi_string.h"

namespace pos::text {

// ---- Whole numbers ------------------------------------------------------------

// Reads the whole of S as an integer: an optional "+" or "-", then decimal
// digits, or with AllowHex also "$" or "0x" followed by hexadecimal digits.
// Nothing else: no blanks (callers trim what they forgive), no other
// characters, at least one digit. False, leaving Out untouched, for anything
// else or a value outside the type.
bool ParseInt64(std::string_view S, int64_t& Out, bool AllowHex = false);
bool ParseInt(std::string_view S, int& Out, bool AllowHex = false);

// ---- Fractional numbers -------------------------------------------------------

// These never look at the C library's locale: creating the window sets it
// from the environment, and under pt_BR strtod stops at "." and printf
// writes ",".

// Reads the whole of S as a finite decimal number with "." as its point: an
// optional sign, digits, an optional fraction and exponent ("-12.250",
// "1e3"). False, leaving Out untouched, for anything else, blanks included.
bool ParseDouble(std::string_view S, double& Out);
// AValue as printf's "%.<Precision><Format>" would write it in the C locale,
// for Format 'e', 'f' or 'g' (upper case for an upper-case exponent).
std::string FormatDouble(double AValue, char Format, int Precision);

// ---- Hexadecimal ----------------------------------------------------------------

// One byte as two upper-case hexadecimal digits: "1B".
std::string HexByte(unsigned char AByte);
// Every byte so, separated by blanks: "1B 40".
std::string HexBytes(std::string_view ABytes);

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

// ---- Zero filling -------------------------------------------------------------

// Trims blanks and control characters from both ends of Texto, then fills
// it with "0" on the left to Tamanho characters (a longer text is cut to its
// first Tamanho characters).
std::string Poem_Zeros(const std::string& Texto, int Tamanho);
std::string Poem_Zeros(int64_t NumInteiro, int Tamanho);
std::string IntToStrZero(int64_t NumInteiro, int Tamanho);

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

}  // namespace pos::text
