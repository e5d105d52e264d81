/*
 * Pads or cuts strings to a fixed width. The text variants measure and cut with LengthNativeString
 * and LeftStrNativeString and fill with repeats of the first UTF-8 character of Caracter. The A
 * variants work on bytes with a single char fill. Every variant returns a cut copy when the string
 * already reaches nLen, so filling only ever adds to a shorter string.
 */
#include "text/padding.h"

#include <cstdint>

#include "text/utf8.h"

namespace pos::text {

namespace {

std::string FirstChar(const std::string& s) {
  // Utf8PrefixBytes(s, 1) is the byte length of the first character, so a multibyte fill character
  // stays whole.
  return s.empty() ? std::string() : s.substr(0, Utf8PrefixBytes(s, 1));
}

std::string Repeat(const std::string& piece, int64_t count) {
  std::string out;
  // An empty piece yields nothing, so an empty Caracter leaves a short string short.
  if (count <= 0 || piece.empty()) return out;
  out.reserve(piece.size() * static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) out += piece;
  return out;
}

}  // namespace

std::string PadRight(const std::string& AString, int nLen, const std::string& Caracter) {
  if (nLen <= 0) return std::string();
  const int len = LengthNativeString(AString);
  if (len >= nLen) return LeftStrNativeString(AString, nLen);
  return AString + Repeat(FirstChar(Caracter), nLen - len);
}

std::string PadLeft(const std::string& AString, int nLen, const std::string& Caracter) {
  if (nLen <= 0) return std::string();
  const int len = LengthNativeString(AString);
  if (len >= nLen) return LeftStrNativeString(AString, nLen);
  return Repeat(FirstChar(Caracter), nLen - len) + AString;
}

std::string PadCenter(const std::string& AString, int nLen, const std::string& Caracter) {
  if (nLen <= 0) return std::string();
  const int len = LengthNativeString(AString);
  if (len >= nLen) return LeftStrNativeString(AString, nLen);
  const std::string fill = FirstChar(Caracter);
  // The odd extra fill goes to the right: 3 characters centred in 6 get 1 before and 2 after.
  const int before = (nLen - len) / 2;
  return Repeat(fill, before) + AString + Repeat(fill, nLen - len - before);
}

AnsiString PadRightA(const AnsiString& AString, int nLen, char Caracter) {
  if (nLen <= 0) return AnsiString();
  const auto n = static_cast<size_t>(nLen);
  if (AString.size() >= n) return AString.substr(0, n);
  return AString + AnsiString(n - AString.size(), Caracter);
}

AnsiString PadLeftA(const AnsiString& AString, int nLen, char Caracter) {
  if (nLen <= 0) return AnsiString();
  const auto n = static_cast<size_t>(nLen);
  if (AString.size() >= n) return AString.substr(0, n);
  return AnsiString(n - AString.size(), Caracter) + AString;
}

AnsiString PadCenterA(const AnsiString& AString, int nLen, char Caracter) {
  if (nLen <= 0) return AnsiString();
  const auto n = static_cast<size_t>(nLen);
  if (AString.size() >= n) return AString.substr(0, n);
  // The same split, counted in bytes.
  const size_t before = (n - AString.size()) / 2;
  return AnsiString(before, Caracter) + AString + AnsiString(n - AString.size() - before, Caracter);
}

std::string Space(int Tamanho) {
  return Tamanho > 0 ? std::string(static_cast<size_t>(Tamanho), ' ') : std::string();
}

}  // namespace pos::text
