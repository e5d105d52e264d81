// UTF-8 as every layer reads and writes it. Well-formed means what Unicode
// allows: no stray continuation byte, no overlong form, no surrogate
// (U+D800 to U+DFFF), nothing beyond U+10FFFF and no sequence cut short.
// Counting functions take a malformed byte as one character of its own, so
// that they never stall and never lose a byte.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pos::text {

// Length (1 to 4) of the well-formed character at the start of S, with its
// code point in Code; 0 when S is empty or does not start with one (Code is
// then unspecified). Inline: the printer engine decodes every character of
// a ticket through it.
inline size_t DecodeUtf8(std::string_view S, char32_t& Code) {
  if (S.empty()) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(S.data());
  const size_t n = S.size();
  const unsigned char c = p[0];
  if (c < 0x80) {
    Code = c;
    return 1;
  }
  // Lead byte: how many bytes follow and the range the first of them may
  // take (narrower after E0, ED, F0 and F4, which is what rules out
  // overlong forms, surrogates and code points beyond U+10FFFF).
  size_t len;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
    Code = c & 0x1Fu;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    Code = c & 0x0Fu;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    Code = c & 0x07u;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (n < len || p[1] < lo || p[1] > hi) return 0;
  Code = (Code << 6) | (p[1] & 0x3Fu);
  for (size_t k = 2; k < len; ++k) {
    if ((p[k] & 0xC0u) != 0x80u) return 0;
    Code = (Code << 6) | (p[k] & 0x3Fu);
  }
  return len;
}

// Length of the well-formed character at the start of S, 0 if none.
inline size_t Utf8CharLength(std::string_view S) {
  char32_t code;
  return DecodeUtf8(S, code);
}

// Appends the UTF-8 form of Code (at most U+10FFFF; surrogates are written
// as they come, so the caller decides whether to allow them).
void AppendUtf8(std::string& Out, char32_t Code);

// Characters of a UTF-8 text.
int LengthNativeString(std::string_view AString);
// Byte length of the first ACount characters of S (all of S if fewer).
size_t Utf8PrefixBytes(std::string_view S, size_t ACount);
// The first ALen characters (all of them if fewer, none if ALen is 0 or less).
std::string LeftStrNativeString(std::string_view AString, int ALen);

}  // namespace pos::text
