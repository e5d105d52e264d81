/*
 * Encodes code points as UTF-8 and counts or cuts UTF-8 text by characters, stepping over each
 * malformed byte as a character of its own.
 */
#include "text/utf8.h"

namespace pos::text {

void AppendUtf8(std::string& Out, char32_t Code) {
  if (Code < 0x80) {
    Out += static_cast<char>(Code);
  } else if (Code < 0x800) {
    Out += static_cast<char>(0xC0 | (Code >> 6));
    Out += static_cast<char>(0x80 | (Code & 0x3F));
  } else if (Code < 0x10000) {
    Out += static_cast<char>(0xE0 | (Code >> 12));
    Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (Code & 0x3F));
  } else {
    Out += static_cast<char>(0xF0 | (Code >> 18));
    Out += static_cast<char>(0x80 | ((Code >> 12) & 0x3F));
    Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (Code & 0x3F));
  }
}

namespace {

// Bytes of the character at the start of S; a malformed byte is one.
size_t CharBytes(std::string_view S) {
  const size_t len = Utf8CharLength(S);
  // Counting a bad byte as one keeps the callers' loops moving forward.
  return len == 0 ? 1 : len;
}

}  // namespace

int LengthNativeString(std::string_view AString) {
  int count = 0;
  for (size_t i = 0; i < AString.size(); i += CharBytes(AString.substr(i))) ++count;
  return count;
}

size_t Utf8PrefixBytes(std::string_view S, size_t ACount) {
  size_t i = 0;
  // "São João" with ACount 3 takes S, the two bytes of ã and o: 4 bytes.
  for (; ACount > 0 && i < S.size(); --ACount) i += CharBytes(S.substr(i));
  return i;
}

std::string LeftStrNativeString(std::string_view AString, int ALen) {
  // Checked before the cast to size_t, which would turn a negative length into a huge count.
  if (ALen <= 0) return std::string();
  return std::string(AString.substr(0, Utf8PrefixBytes(AString, static_cast<size_t>(ALen))));
}

}  // namespace pos::text
