/*
 * Converts integers and doubles to and from text and bytes without consulting the C locale:
 * integers are read digit by digit with an overflow check, and doubles pass through
 * std::from_chars and std::to_chars. RoundABNT and FormatFloatBr both turn the value into a string
 * of decimal digits, decide the rounding on those digits and carry with IncrementDigits, so the
 * outcome follows the decimal reading rather than the binary value. RoundABNT reads a 9-decimal
 * fixed form, while FormatFloatBr reads the 15 significant digits DecimalParts extracts. Zero
 * filling delegates to Trim and PadLeft.
 */
#include "text/numbers.h"

#include <algorithm>
#include <cfenv>
#include <charconv>
#include <cmath>

#include "text/ascii.h"
#include "text/padding.h"

namespace pos::text {

// ---- Whole numbers ------------------------------------------------------------

bool ParseInt64(std::string_view S, int64_t& Out, bool AllowHex) {
  size_t i = 0;
  bool negative = false;
  // Only one sign is taken, so "--1" reaches the digit loop with a "-" and fails there.
  if (i < S.size() && (S[i] == '+' || S[i] == '-')) negative = S[i++] == '-';
  unsigned base = 10;
  // The prefix is looked for only after the sign, so "-$10" gives -16 while "$-1" fails on the
  // "-".
  if (AllowHex && i < S.size() && S[i] == '$') {
    base = 16;
    ++i;
  } else if (AllowHex && i + 1 < S.size() && S[i] == '0' && (S[i + 1] == 'x' || S[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // Rejects an empty text and a sign or prefix with no digit after it, such as "+", "0x" or "$".
  if (i >= S.size()) return false;
  // The magnitude may reach 2^63 for a negative value only.
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  uint64_t v = 0;
  for (; i < S.size(); ++i) {
    const char c = S[i];
    unsigned d;
    if (CharIsNum(c))
      d = static_cast<unsigned>(c - '0');
    else if (base == 16 && CharIsHexa(c))
      d = static_cast<unsigned>(LowerAscii(c) - 'a' + 10);
    else
      return false;
    // Rejects before multiplying, so v never wraps: v*base+d stays within limit exactly when v <=
    // (limit-d)/base. For "9223372036854775808" the last step has v=922337203685477580 and d=8,
    // and (limit-8)/10 is 922337203685477579 without a sign but 922337203685477580 with "-", so
    // only the negative text passes.
    if (v > (limit - d) / base) return false;
    v = v * base + d;
  }
  // Negating in unsigned arithmetic lets a magnitude of 2^63 become INT64_MIN without a signed
  // overflow.
  Out = negative ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
  return true;
}

bool ParseInt(std::string_view S, int& Out, bool AllowHex) {
  int64_t v = 0;
  // Parsing at 64 bits first turns a value outside int into a plain range failure that leaves Out
  // untouched.
  if (!ParseInt64(S, v, AllowHex) || v < INT32_MIN || v > INT32_MAX) return false;
  Out = static_cast<int>(v);
  return true;
}

// ---- Fractional numbers -------------------------------------------------------

bool ParseDouble(std::string_view S, double& Out) {
  // from_chars takes no "+", and a sign followed by "inf" or "nan" is no
  // number here: the digits or the point must follow the sign.
  std::string_view body = S;
  // Stripped because from_chars refuses a leading "+"; the sign is applied again from S.front() at
  // the end.
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) body.remove_prefix(1);
  // Demanding a digit or "." right after the sign refuses "inf", "nan" and a second sign, all of
  // which from_chars would otherwise accept.
  if (body.empty() || !(CharIsNum(body.front()) || body.front() == '.')) return false;
  double v = 0;
  const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
  // A parse that stops short fails, as with "1.2.3" or "0x10" (read as 0 up to the "x"). An
  // out-of-range exponent such as "1e999" also fails.
  if (ec != std::errc() || end != body.data() + body.size() || !std::isfinite(v)) return false;
  // S is not empty here, since body was not.
  Out = S.front() == '-' ? -v : v;
  return true;
}

std::string FormatDouble(double AValue, char Format, int Precision) {
  std::chars_format fmt = std::chars_format::general;
  const char lower = LowerAscii(Format);
  if (lower == 'e') fmt = std::chars_format::scientific;
  if (lower == 'f') fmt = std::chars_format::fixed;
  // A double's fixed form needs at most 309 integer digits and Precision
  // fraction digits.
  std::string buf(static_cast<size_t>(340 + std::max(Precision, 0)), '\0');
  const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), AValue, fmt, Precision);
  buf.resize(static_cast<size_t>(r.ptr - buf.data()));
  // An upper-case Format upper-cases the whole text, so "1.5e+20" becomes "1.5E+20" and "inf"
  // becomes "INF".
  return Format != lower ? UpperAscii(buf) : buf;
}

// ---- Hexadecimal ----------------------------------------------------------------

std::string HexByte(unsigned char AByte) {
  static const char kDigits[] = "0123456789ABCDEF";
  // The high nibble comes first: 0x1B gives kDigits[1] then kDigits[11].
  return {kDigits[AByte >> 4], kDigits[AByte & 0x0F]};
}

std::string HexBytes(std::string_view ABytes) {
  std::string out;
  out.reserve(ABytes.size() * 3);
  for (unsigned char c : ABytes) {
    if (!out.empty()) out += ' ';
    out += HexByte(c);
  }
  return out;
}

// ---- Numbers as bits and bytes ---------------------------------------------------

bool TestBit(int64_t AValue, int AIndex) {
  if (AIndex < 0 || AIndex > 63) return false;
  // Shifting the unsigned copy reads a negative value's sign bit at index 63 without signed shift
  // rules.
  return ((static_cast<uint64_t>(AValue) >> AIndex) & 1u) != 0;
}

void SetBit(int64_t& AValue, int AIndex) {
  if (AIndex < 0 || AIndex > 63) return;
  // OR-ing in unsigned arithmetic lets bit 63 be set without a signed overflow.
  AValue = static_cast<int64_t>(static_cast<uint64_t>(AValue) | (uint64_t{1} << AIndex));
}

void SetBit(int& AValue, int AIndex) {
  if (AIndex < 0 || AIndex > 31) return;
  AValue = static_cast<int>(static_cast<unsigned>(AValue) | (1u << AIndex));
}

std::string IntToBin(int64_t value, int digits) {
  if (digits <= 0) return std::string();
  std::string out(static_cast<size_t>(digits), '0');
  // A negative value gives all zeros rather than its two's complement bits.
  if (value <= 0) return out;
  const auto v = static_cast<uint64_t>(value);
  // Bit n lands at position digits-1-n: for 5 with 4 digits, bits 0 and 2 set out[3] and out[1],
  // giving "0101". Positions left of the 64th bit stay "0".
  for (int bit = 0; bit < digits && bit < 64; ++bit)
    if ((v >> bit) & 1u) out[static_cast<size_t>(digits - 1 - bit)] = '1';
  return out;
}

int64_t BinToInt(const std::string& Value) {
  size_t start = 0;
  while (start < Value.size() && Value[start] == '0') ++start;
  uint64_t result = 0;
  const size_t last = Value.size();
  for (size_t i = start; i < last; ++i) {
    // power counts from the last character, so the rightmost is bit 0: "1x1" sets bits 2 and 0,
    // giving 5.
    const size_t power = last - 1 - i;
    if (Value[i] == '1' && power < 64) result |= uint64_t{1} << power;
  }
  return static_cast<int64_t>(result);
}

AnsiString IntToLEStr(int64_t AInteger, int BytesStr) {
  if (BytesStr <= 0) return AnsiString();
  const auto v = static_cast<uint64_t>(AInteger);
  // Pre-filling with 0xFF for a negative value and 0 otherwise extends the sign into bytes past
  // the eighth, which the loop below never writes.
  AnsiString out(static_cast<size_t>(BytesStr), AInteger < 0 ? '\xFF' : '\0');
  // Byte i holds bits 8i to 8i+7: 300 gives 44 then 1.
  for (int i = 0; i < BytesStr && i < 8; ++i)
    out[static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFFu);
  return out;
}

// ---- Zero filling -------------------------------------------------------------

std::string Poem_Zeros(const std::string& Texto, int Tamanho) {
  // A text longer than Tamanho after trimming keeps its first Tamanho characters, not its last.
  return PadLeft(Trim(Texto, kBlanksAndControls), Tamanho, "0");
}

std::string Poem_Zeros(int64_t NumInteiro, int Tamanho) {
  return Poem_Zeros(std::to_string(NumInteiro), Tamanho);
}

std::string IntToStrZero(int64_t NumInteiro, int Tamanho) {
  return Poem_Zeros(NumInteiro, Tamanho);
}

// ---- Rounding and number formatting -----------------------------------------------

double SimpleRoundToEX(double AValue, int ADigit) {
  // Dividing by 10^-n for negative n avoids the inexact factor 0.01.
  const double factor = std::pow(10.0, std::abs(ADigit));
  // For ADigit -2 and 1.125 the factor is 100 and scaled is 112.5; for ADigit 2 and 1250, scaled
  // is 12.5.
  const double scaled = ADigit < 0 ? AValue * factor : AValue / factor;
  // Moving 0.5 away from zero and truncating rounds halves away from zero: 112.5 becomes 113 and
  // -112.5 becomes -113, giving 1.13 and -1.13.
  const double rounded = std::trunc(AValue < 0 ? scaled - 0.5 : scaled + 0.5);
  return ADigit < 0 ? rounded / factor : rounded * factor;
}

namespace {

// Adds one unit to the last digit of a string of decimal digits.
void IncrementDigits(std::string& digits) {
  // Walks from the last digit, turning each 9 into 0 until a digit below 9 takes the carry.
  for (size_t i = digits.size(); i > 0; --i) {
    if (digits[i - 1] == '9') {
      digits[i - 1] = '0';
    } else {
      ++digits[i - 1];
      return;
    }
  }
  // Reached only when every digit was 9: "999" becomes "1000".
  digits.insert(digits.begin(), '1');
}

// The absolute value as integer digits and fraction digits, taken from its
// 15 significant decimal digits so that 1.005 reads as 1.005 and not as the
// 1.00499... the binary value holds.
void DecimalParts(double absValue, std::string& intPart, std::string& fracPart) {
  // Precision 14 in the e form gives 15 significant digits: 1.005 reads "1.00500000000000e+00", so
  // mantissa is "100500000000000" and exponent is 0.
  const std::string text = FormatDouble(absValue, 'e', 14);  // d.dddddddddddddde±XX
  std::string mantissa;
  size_t p = 0;
  for (; p < text.size() && text[p] != 'e'; ++p)
    if (CharIsNum(text[p])) mantissa.push_back(text[p]);
  int exponent = 0;
  // ParseInt accepts the "+" or "-" that to_chars writes after the "e".
  if (p < text.size()) ParseInt(std::string_view(text).substr(p + 1), exponent);
  const int intDigits = exponent + 1;
  // A value below 1 gets -intDigits zeros before the mantissa: 0.001 has exponent -3, so fracPart
  // is "00" followed by "100000000000000".
  if (intDigits <= 0) {
    intPart = "0";
    fracPart = std::string(static_cast<size_t>(-intDigits), '0') + mantissa;
  } else if (static_cast<size_t>(intDigits) >= mantissa.size()) {
    // For 1e15 the 16 integer digits outnumber the 15-digit mantissa, so zeros are appended and
    // there is no fraction.
    intPart = mantissa + std::string(static_cast<size_t>(intDigits) - mantissa.size(), '0');
    fracPart.clear();
  } else {
    // For 999.995, exponent 2 splits "999995000000000" into "999" and "995000000000".
    intPart = mantissa.substr(0, static_cast<size_t>(intDigits));
    fracPart = mantissa.substr(static_cast<size_t>(intDigits));
  }
}

}  // namespace

double RoundABNT(double AValue, int Digits, double Delta) {
  // Infinity and NaN come back as they went in, before the rounding mode is touched.
  if (!std::isfinite(AValue)) return AValue;
  if (Digits < 0) Digits = 0;
  // Round-to-nearest holds for the formatting and parsing below, and the caller's mode is put back
  // before returning.
  const int oldRounding = std::fegetround();
  std::fesetround(FE_TONEAREST);

  // Preliminary rounding to 9 decimals, read as digits.
  const std::string text = FormatDouble(std::fabs(AValue), 'f', 9);
  const size_t dot = text.find('.');
  std::string intPart = text.substr(0, dot);
  std::string frac = dot == std::string::npos ? std::string() : text.substr(dot + 1);
  const auto d = static_cast<size_t>(Digits);
  // Pads so that frac always holds the d kept digits plus the two deciding ones, which 9 decimals
  // lack once Digits exceeds 7.
  if (frac.size() < d + 2) frac.append(d + 2 - frac.size(), '0');

  std::string kept = intPart + frac.substr(0, d);
  // For 1.125 with Digits 2 the text is "1.125000000", so kept is "112" and next2 is 50.
  const int next2 = (frac[d] - '0') * 10 + (frac[d + 1] - '0');
  double rest = 0;
  // The digits after the deciding pair are read as a fraction, and the appended "0" makes the text
  // "0.0" when none remain. For 1.12500001, "00010" reads 0.0001, which exceeds Delta; for
  // 1.125000001, 0.00001 does not.
  ParseDouble("0." + frac.substr(d + 2) + "0", rest);
  // kept always starts with at least one integer digit, so back() exists even when Digits is 0.
  const bool lastOdd = ((kept.back() - '0') % 2) != 0;
  // Above 50 always rounds up. Exactly 50 rounds up after an odd digit or with a remainder over
  // Delta: 1.135 becomes 1.14, while 1.125 becomes 1.12.
  const bool up = next2 > 50 || (next2 == 50 && (lastOdd || rest > Delta));
  if (up) IncrementDigits(kept);

  // The last d characters are the decimals however long kept has grown: 9.995 gives "999", which
  // carries to "1000" and reads "10.00".
  std::string result = kept.substr(0, kept.size() - d);
  if (d > 0) result += "." + kept.substr(kept.size() - d);
  double value = 0;
  ParseDouble(result, value);
  std::fesetround(oldRounding);
  // Rounding worked on the magnitude, so the sign is reapplied here.
  return AValue < 0 ? -value : value;
}

std::string FloatMask(int DecimalDigits, bool UseThousandSeparator) {
  if (DecimalDigits <= 0) return "0";
  return std::string(UseThousandSeparator ? "," : "") + "0." +
         std::string(static_cast<size_t>(DecimalDigits), '0');
}

std::string FormatFloatBr(double AValue, const std::string& AFormat) {
  // An empty AFormat means FloatMask(2, true), that is ",0.00".
  const std::string mask = AFormat.empty() ? FloatMask(2, true) : AFormat;
  if (!std::isfinite(AValue)) return std::isnan(AValue) ? "NAN" : (AValue < 0 ? "-INF" : "INF");

  // Mask: "," anywhere in the integer section groups thousands; "0" after the
  // point is a fixed decimal, "#" an optional one; "0"s before it are the
  // minimum integer digits.
  const size_t point = mask.find('.');
  // With no "." the whole mask is the integer section and there are no decimals.
  const std::string intMask = mask.substr(0, point);
  const std::string fracMask = point == std::string::npos ? std::string() : mask.substr(point + 1);
  const bool grouping = intMask.find(',') != std::string::npos;
  size_t minInt = 0;
  for (char c : intMask)
    if (c == '0') ++minInt;
  size_t minDec = 0;
  size_t maxDec = 0;
  for (char c : fracMask) {
    // minDec takes the position of the last "0": in "0.00#" it is 2 out of at most 3. A "0" after
    // a "#" makes that "#" fixed as well.
    if (c == '0') minDec = ++maxDec;
    else if (c == '#') ++maxDec;
  }

  std::string intPart;
  std::string frac;
  // Digits come from the 15-digit reading, so 1.005 rounds as 1.005.
  DecimalParts(std::fabs(AValue), intPart, frac);
  // Halves away from zero at the last shown decimal.
  const bool up = frac.size() > maxDec && frac[maxDec] >= '5';
  // Pads to maxDec so the substr below always has maxDec decimals.
  if (frac.size() < maxDec) frac.append(maxDec - frac.size(), '0');
  std::string digits = intPart + frac.substr(0, maxDec);
  // Only the first dropped digit decides: 1.005 has frac "005...", the "5" at index 2 sets up, and
  // "100" becomes "101", that is "1,01".
  if (up) IncrementDigits(digits);
  // Splitting after the increment takes in any carry: 999.995 gives "99999", then "100000", so
  // intPart is "1000".
  intPart = digits.substr(0, digits.size() - maxDec);
  frac = digits.substr(digits.size() - maxDec);
  while (frac.size() > minDec && frac.back() == '0') frac.pop_back();

  // lead stops one short so at least one digit stays: "000" becomes "0".
  size_t lead = 0;
  while (lead + 1 < intPart.size() && intPart[lead] == '0') ++lead;
  intPart.erase(0, lead);
  // A mask without any "0" before the point leaves a zero integer part blank.
  if (intPart == "0" && minInt == 0) intPart.clear();
  if (intPart.size() < minInt) intPart.insert(0, minInt - intPart.size(), '0');

  if (grouping && intPart.size() > 3) {
    std::string grouped;
    // The first group takes the digits left over from threes: "1234567" starts with "1", then adds
    // ".234" and ".567".
    const size_t first = intPart.size() % 3 == 0 ? 3 : intPart.size() % 3;
    grouped = intPart.substr(0, first);
    for (size_t i = first; i < intPart.size(); i += 3) grouped += "." + intPart.substr(i, 3);
    intPart = grouped;
  }

  std::string out = intPart;
  if (!frac.empty()) out += "," + frac;
  // Checked on the rounded digits, so -0.001 with two decimals gives "0,00" without a "-".
  const bool isZero = digits.find_first_not_of('0') == std::string::npos;
  if (AValue < 0 && !isZero) out.insert(0, "-");
  return out;
}

}  // namespace pos::text
