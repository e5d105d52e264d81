#include "text/text_utils.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace {

// ---- UTF-8 ----------------------------------------------------------------

// Length of the well-formed UTF-8 sequence at p (1 to 4), or 0 when the bytes
// there are not one (stray continuation byte, overlong form, surrogate,
// beyond U+10FFFF, or cut short).
size_t Utf8SeqLen(const unsigned char* p, size_t n) {
  if (n == 0) return 0;
  const unsigned char c = p[0];
  if (c < 0x80) return 1;
  auto cont = [&](size_t i, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
    return i < n && p[i] >= lo && p[i] <= hi;
  };
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c == 0xE0) return cont(1, 0xA0) && cont(2) ? 3 : 0;
  if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) return cont(1) && cont(2) ? 3 : 0;
  if (c == 0xED) return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
  if (c == 0xF0) return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
  if (c >= 0xF1 && c <= 0xF3) return cont(1) && cont(2) && cont(3) ? 4 : 0;
  if (c == 0xF4) return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
  return 0;
}

// Bytes taken by the character at position i; a malformed byte counts as a
// character of its own so that counting never stalls.
size_t CharBytes(const std::string& s, size_t i) {
  const size_t len = Utf8SeqLen(reinterpret_cast<const unsigned char*>(s.data()) + i, s.size() - i);
  return len == 0 ? 1 : len;
}

// Byte offset just after the first n characters of s (s.size() if fewer).
size_t ByteOffsetOfChars(const std::string& s, int64_t n) {
  size_t i = 0;
  while (n > 0 && i < s.size()) {
    i += CharBytes(s, i);
    --n;
  }
  return i;
}

// Decodes the character at i into its code point; false when malformed.
bool DecodeAt(const std::string& s, size_t i, size_t& len, uint32_t& code) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + i;
  len = Utf8SeqLen(p, s.size() - i);
  if (len == 0) return false;
  if (len == 1) {
    code = p[0];
  } else if (len == 2) {
    code = ((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu);
  } else if (len == 3) {
    code = ((p[0] & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
  } else {
    code = ((p[0] & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
  }
  return true;
}

std::string FirstChar(const std::string& s) {
  return s.empty() ? std::string() : s.substr(0, CharBytes(s, 0));
}

std::string Repeat(const std::string& piece, int64_t count) {
  std::string out;
  if (count <= 0 || piece.empty()) return out;
  out.reserve(piece.size() * static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) out += piece;
  return out;
}

// ---- Code pages ---------------------------------------------------------------

bool IsUtf8Page(int cp) { return cp == 0 || cp == CP_UTF8_NUMBER; }

// Pages known to keep ASCII at its own byte values, which allows copying
// pure-ASCII input as it is.
bool IsAsciiCompatiblePage(int cp) {
  switch (cp) {
    case 0:
    case CP_UTF8_NUMBER:
    case 437:
    case 850:
    case 852:
    case 860:
    case 1252:
      return true;
    default:
      return false;
  }
}

std::string IconvName(int cp) {
  if (IsUtf8Page(cp)) return "UTF-8";
  return "CP" + std::to_string(cp);
}

// Position of the first zero byte, or len: conversions end there.
size_t UpToZero(const AnsiString& s) {
  const void* z = std::memchr(s.data(), 0, s.size());
  return z ? static_cast<size_t>(static_cast<const char*>(z) - s.data()) : s.size();
}

bool AllAscii(const char* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (static_cast<unsigned char>(p[i]) >= 0x80) return false;
  return true;
}

// Used when the platform lacks a page: nothing is known about the target,
// so every character outside ASCII becomes "?".
AnsiString AsciiFallback(const char* p, size_t n, bool srcUtf8) {
  AnsiString out;
  out.reserve(n);
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  for (size_t i = 0; i < n;) {
    if (u[i] < 0x80) {
      out.push_back(p[i]);
      ++i;
      continue;
    }
    out.push_back('?');
    size_t len = srcUtf8 ? Utf8SeqLen(u + i, n - i) : 1;
    i += len == 0 ? 1 : len;
  }
  return out;
}

}  // namespace

struct TCodePageConverter::Impl {
  iconv_t cd = reinterpret_cast<iconv_t>(-1);
  bool srcUtf8 = false;
  bool dstUtf8 = false;
  bool asciiCopy = false;    // both pages keep ASCII as is
  std::string replacement;   // "?" in the destination page

  ~Impl() {
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  }

  // Converts n bytes (zero bytes included). Unconvertible input does not stop
  // the conversion: one character of it becomes one replacement.
  AnsiString Run(const char* p, size_t n) const {
    if (n == 0) return AnsiString();
    if (asciiCopy && AllAscii(p, n)) return AnsiString(p, n);

    AnsiString out;
    out.resize(dstUtf8 && !srcUtf8 ? n * 3 + 8 : n + 8);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state

    char* in = const_cast<char*>(p);
    size_t inLeft = n;
    char* outP = out.data();
    size_t outLeft = out.size();
    auto grow = [&](size_t atLeast) {
      const size_t used = static_cast<size_t>(outP - out.data());
      out.resize(out.size() * 2 + atLeast);
      outP = out.data() + used;
      outLeft = out.size() - used;
    };

    while (inLeft > 0) {
      if (iconv(cd, &in, &inLeft, &outP, &outLeft) != static_cast<size_t>(-1)) break;
      if (errno == E2BIG) {
        grow(16);
        continue;
      }
      if (errno != EILSEQ && errno != EINVAL) break;
      // Skip the whole offending character: for UTF-8 input, one well-formed
      // sequence the target lacks or one malformed byte.
      size_t skip = srcUtf8 ? Utf8SeqLen(reinterpret_cast<unsigned char*>(in), inLeft) : 1;
      if (skip == 0) skip = 1;
      if (outLeft < replacement.size()) grow(replacement.size());
      std::memcpy(outP, replacement.data(), replacement.size());
      outP += replacement.size();
      outLeft -= replacement.size();
      in += skip;
      inLeft -= skip;
    }
    // Ends a shift sequence for stateful pages; a no-op for the usual ones.
    if (outLeft < 16) grow(16);
    iconv(cd, nullptr, nullptr, &outP, &outLeft);
    out.resize(static_cast<size_t>(outP - out.data()));
    return out;
  }
};

TCodePageConverter::TCodePageConverter(int CP_Destino, int CP_Atual)
    : FImpl(std::make_unique<Impl>()), FDestino(CP_Destino), FAtual(CP_Atual) {
  const std::string to = IconvName(CP_Destino);
  const std::string from = IconvName(CP_Atual);
  FImpl->cd = iconv_open(to.c_str(), from.c_str());
  if (FImpl->cd == reinterpret_cast<iconv_t>(-1))
    throw std::runtime_error("Página de código não disponível: " + std::to_string(CP_Destino) +
                             " <- " + std::to_string(CP_Atual));
  FImpl->srcUtf8 = IsUtf8Page(CP_Atual);
  FImpl->dstUtf8 = IsUtf8Page(CP_Destino);
  FImpl->asciiCopy = IsAsciiCompatiblePage(CP_Destino) && IsAsciiCompatiblePage(CP_Atual);

  // The replacement must be in the destination page too.
  FImpl->replacement = "?";
  if (!IsAsciiCompatiblePage(CP_Destino)) {
    iconv_t q = iconv_open(to.c_str(), "UTF-8");
    if (q != reinterpret_cast<iconv_t>(-1)) {
      char src[] = "?";
      char dst[16];
      char* in = src;
      size_t inLeft = 1;
      char* outP = dst;
      size_t outLeft = sizeof dst;
      if (iconv(q, &in, &inLeft, &outP, &outLeft) != static_cast<size_t>(-1))
        FImpl->replacement.assign(dst, static_cast<size_t>(outP - dst));
      iconv_close(q);
    }
  }
}

TCodePageConverter::~TCodePageConverter() = default;

AnsiString TCodePageConverter::Convert(const AnsiString& S) const {
  return FImpl->Run(S.data(), UpToZero(S));
}

namespace {

// One converter per page pair and thread, opened on first use.
const TCodePageConverter* CachedConverter(int dest, int src) {
  thread_local std::map<std::pair<int, int>, std::unique_ptr<TCodePageConverter>> cache;
  const auto key = std::make_pair(dest, src);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second.get();
  std::unique_ptr<TCodePageConverter> conv;
  try {
    conv = std::make_unique<TCodePageConverter>(dest, src);
  } catch (const std::runtime_error&) {
    conv = nullptr;  // remembered as missing, not retried on every call
  }
  return cache.emplace(key, std::move(conv)).first->second.get();
}

// Whole-string conversion (zero bytes kept) between the text and the host page.
AnsiString ConvertAll(const std::string& s, int dest, int src) {
  const TCodePageConverter* conv = CachedConverter(dest, src);
  if (!conv) return AsciiFallback(s.data(), s.size(), IsUtf8Page(src));
  // Zero bytes pass through iconv as zero; convert the pieces between them
  // so that the converter's stop-at-zero rule does not apply here.
  AnsiString out;
  size_t start = 0;
  while (true) {
    const size_t z = s.find('\0', start);
    const size_t end = z == std::string::npos ? s.size() : z;
    out += conv->Convert(s.substr(start, end - start));
    if (z == std::string::npos) break;
    out.push_back('\0');
    start = z + 1;
  }
  return out;
}

}  // namespace

std::string PosStr(const std::string& AString) { return AString; }

AnsiString NativeStringToAnsi(const std::string& AString) {
  return ConvertAll(AString, CP_HOST, CP_UTF8_NUMBER);
}

std::string AnsiToNativeString(const AnsiString& AString) {
  return ConvertAll(AString, CP_UTF8_NUMBER, CP_HOST);
}

std::string PosStrToAnsi(const std::string& AString) {
  return AnsiToNativeString(NativeStringToAnsi(AString));
}

AnsiString TranslateString(const AnsiString& S, int CP_Destino, int CP_Atual) {
  const size_t n = UpToZero(S);
  const TCodePageConverter* conv = CachedConverter(CP_Destino, CP_Atual);
  if (!conv) return AsciiFallback(S.data(), n, IsUtf8Page(CP_Atual));
  return conv->Convert(S);
}

int LengthNativeString(const std::string& AString) {
  int count = 0;
  for (size_t i = 0; i < AString.size(); i += CharBytes(AString, i)) ++count;
  return count;
}

std::string LeftStrNativeString(const std::string& AString, int ALen) {
  if (ALen <= 0) return std::string();
  return AString.substr(0, ByteOffsetOfChars(AString, ALen));
}

// ---- Accents ----------------------------------------------------------------

char TiraAcento(char AChar) {
  const auto b = static_cast<unsigned char>(AChar);
  if (b >= 0xC0 && b <= 0xC6) return 'A';
  if (b == 0xC7) return 'C';
  if (b >= 0xC8 && b <= 0xCB) return 'E';
  if (b >= 0xCC && b <= 0xCF) return 'I';
  if (b == 0xD0) return 'D';
  if (b == 0xD1) return 'N';
  if (b >= 0xD2 && b <= 0xD6) return 'O';
  if (b == 0xD7) return 'x';
  if (b == 0xD8) return '0';
  if (b >= 0xD9 && b <= 0xDC) return 'U';
  if (b == 0xDD) return 'Y';
  if (b == 0xDE) return 'b';
  if (b == 0xDF) return 'B';
  if (b >= 0xE0 && b <= 0xE6) return 'a';
  if (b == 0xE7) return 'c';
  if (b >= 0xE8 && b <= 0xEB) return 'e';
  if (b >= 0xEC && b <= 0xEF) return 'i';
  if (b == 0xF0) return 'o';
  if (b == 0xF1) return 'n';
  if (b >= 0xF2 && b <= 0xF6) return 'o';
  if (b == 0xF7) return '/';
  if (b == 0xF8) return '0';
  if (b >= 0xF9 && b <= 0xFC) return 'u';
  if (b == 0xFD || b == 0xFF) return 'y';
  if (b == 0xFE) return 'b';
  return AChar;
}

std::string TiraAcentos(const std::string& AString) {
  std::string out = NativeStringToAnsi(AString);
  for (char& c : out) {
    const auto b = static_cast<unsigned char>(TiraAcento(c));
    c = (b == 8 || b == 10 || b == 13 || (b >= 32 && b <= 126)) ? static_cast<char>(b) : ' ';
  }
  return out;
}

// ---- Padding --------------------------------------------------------------------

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
  const size_t before = (n - AString.size()) / 2;
  return AnsiString(before, Caracter) + AString + AnsiString(n - AString.size() - before, Caracter);
}

std::string Space(int Tamanho) {
  return Tamanho > 0 ? std::string(static_cast<size_t>(Tamanho), ' ') : std::string();
}

std::string Poem_Zeros(const std::string& Texto, int Tamanho) {
  // Blanks and control characters at both ends, as a trim does.
  size_t b = 0;
  size_t e = Texto.size();
  while (b < e && static_cast<unsigned char>(Texto[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(Texto[e - 1]) <= ' ') --e;
  return PadLeft(Texto.substr(b, e - b), Tamanho, "0");
}

std::string Poem_Zeros(int64_t NumInteiro, int Tamanho) {
  return Poem_Zeros(std::to_string(NumInteiro), Tamanho);
}

std::string IntToStrZero(int64_t NumInteiro, int Tamanho) {
  return Poem_Zeros(NumInteiro, Tamanho);
}

// ---- Character classes and filters ----------------------------------------------

bool CharIsAlpha(char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z'); }
bool CharIsNum(char C) { return C >= '0' && C <= '9'; }
bool CharIsAlphaNum(char C) { return CharIsAlpha(C) || CharIsNum(C); }
bool CharIsHexa(char C) {
  return CharIsNum(C) || (C >= 'A' && C <= 'F') || (C >= 'a' && C <= 'f');
}
bool CharIsBinary(char C) { return C == '0' || C == '1'; }
bool CharIsBase64(char C) { return C == '+' || C == '/' || CharIsAlphaNum(C); }

namespace {
template <typename Pred>
bool AllOf(const std::string& s, Pred pred) {
  for (char c : s)
    if (!pred(c)) return false;
  return true;
}
template <typename Pred>
std::string KeepIf(const std::string& s, Pred pred) {
  std::string out;
  for (char c : s)
    if (pred(c)) out.push_back(c);
  return out;
}
}  // namespace

bool StrIsAlphaNum(const std::string& S) { return AllOf(S, CharIsAlphaNum); }
bool StrIsHexa(const std::string& S) { return AllOf(S, CharIsHexa); }
bool StrIsBinary(const std::string& S) { return AllOf(S, CharIsBinary); }
bool StrIsNumber(const std::string& S) { return !S.empty() && AllOf(S, CharIsNum); }

bool StrIsBase64(const std::string& S) {
  if (S.empty() || S.size() % 4 != 0) return false;
  size_t end = S.size();
  for (int i = 0; i < 2 && end > 0 && S[end - 1] == '='; ++i) --end;
  for (size_t i = 0; i < end; ++i)
    if (!CharIsBase64(S[i])) return false;
  return true;
}

std::string OnlyNumber(const std::string& AValue) { return KeepIf(AValue, CharIsNum); }
std::string OnlyAlphaNum(const std::string& AValue) { return KeepIf(AValue, CharIsAlphaNum); }

std::string OnlyCharsInSet(const std::string& AValue, std::string_view SetOfChars) {
  bool member[256] = {};
  for (char c : SetOfChars) member[static_cast<unsigned char>(c)] = true;
  std::string out;
  size_t i = 0;
  while (i < AValue.size()) {
    size_t len = 0;
    uint32_t code = 0;
    if (!DecodeAt(AValue, i, len, code)) {
      ++i;  // a malformed byte is no character of any set
      continue;
    }
    if (code <= 255 && member[code]) out.append(AValue, i, len);
    i += len;
  }
  return out;
}

// ---- Numbers as bits and bytes ---------------------------------------------------

bool TestBit(int64_t AValue, int AIndex) {
  if (AIndex < 0 || AIndex > 63) return false;
  return ((static_cast<uint64_t>(AValue) >> AIndex) & 1u) != 0;
}

void SetBit(int64_t& AValue, int AIndex) {
  if (AIndex < 0 || AIndex > 63) return;
  AValue = static_cast<int64_t>(static_cast<uint64_t>(AValue) | (uint64_t{1} << AIndex));
}

void SetBit(int& AValue, int AIndex) {
  if (AIndex < 0 || AIndex > 31) return;
  AValue = static_cast<int>(static_cast<unsigned>(AValue) | (1u << AIndex));
}

std::string IntToBin(int64_t value, int digits) {
  if (digits <= 0) return std::string();
  std::string out(static_cast<size_t>(digits), '0');
  if (value <= 0) return out;
  const auto v = static_cast<uint64_t>(value);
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
    const size_t power = last - 1 - i;
    if (Value[i] == '1' && power < 64) result |= uint64_t{1} << power;
  }
  return static_cast<int64_t>(result);
}

AnsiString IntToLEStr(int64_t AInteger, int BytesStr) {
  if (BytesStr <= 0) return AnsiString();
  const auto v = static_cast<uint64_t>(AInteger);
  AnsiString out(static_cast<size_t>(BytesStr), AInteger < 0 ? '\xFF' : '\0');
  for (int i = 0; i < BytesStr && i < 8; ++i)
    out[static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFFu);
  return out;
}

// ---- Byte-string search -----------------------------------------------------

int PosExA(const AnsiString& SubStr, const AnsiString& S, int Offset) {
  if (SubStr.empty() || Offset < 1 || static_cast<size_t>(Offset) > S.size()) return 0;
  const size_t p = S.find(SubStr, static_cast<size_t>(Offset - 1));
  return p == AnsiString::npos ? 0 : static_cast<int>(p + 1);
}

// ---- Rounding and number formatting -----------------------------------------------

double SimpleRoundToEX(double AValue, int ADigit) {
  // Dividing by 10^-n for negative n avoids the inexact factor 0.01.
  const double factor = std::pow(10.0, std::abs(ADigit));
  const double scaled = ADigit < 0 ? AValue * factor : AValue / factor;
  const double rounded = std::trunc(AValue < 0 ? scaled - 0.5 : scaled + 0.5);
  return ADigit < 0 ? rounded / factor : rounded * factor;
}

namespace {

// Adds one unit to the last digit of a string of decimal digits.
void IncrementDigits(std::string& digits) {
  for (size_t i = digits.size(); i > 0; --i) {
    if (digits[i - 1] == '9') {
      digits[i - 1] = '0';
    } else {
      ++digits[i - 1];
      return;
    }
  }
  digits.insert(digits.begin(), '1');
}

// The absolute value as integer digits and fraction digits, taken from its
// 15 significant decimal digits so that 1.005 reads as 1.005 and not as the
// 1.00499... the binary value holds.
void DecimalParts(double absValue, std::string& intPart, std::string& fracPart) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.14e", absValue);  // d.dddddddddddddde±XX
  std::string mantissa;
  const char* p = buf;
  for (; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') mantissa.push_back(*p);
  const int exponent = *p == 'e' ? std::atoi(p + 1) : 0;
  const int intDigits = exponent + 1;
  if (intDigits <= 0) {
    intPart = "0";
    fracPart = std::string(static_cast<size_t>(-intDigits), '0') + mantissa;
  } else if (static_cast<size_t>(intDigits) >= mantissa.size()) {
    intPart = mantissa + std::string(static_cast<size_t>(intDigits) - mantissa.size(), '0');
    fracPart.clear();
  } else {
    intPart = mantissa.substr(0, static_cast<size_t>(intDigits));
    fracPart = mantissa.substr(static_cast<size_t>(intDigits));
  }
}

}  // namespace

double RoundABNT(double AValue, int Digits, double Delta) {
  if (!std::isfinite(AValue)) return AValue;
  if (Digits < 0) Digits = 0;
  const int oldRounding = std::fegetround();
  std::fesetround(FE_TONEAREST);

  // Preliminary rounding to 9 decimals, read as digits.
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.9f", std::fabs(AValue));
  const std::string text = buf;
  const size_t dot = text.find('.');
  std::string intPart = text.substr(0, dot);
  std::string frac = dot == std::string::npos ? std::string() : text.substr(dot + 1);
  const auto d = static_cast<size_t>(Digits);
  if (frac.size() < d + 2) frac.append(d + 2 - frac.size(), '0');

  std::string kept = intPart + frac.substr(0, d);
  const int next2 = (frac[d] - '0') * 10 + (frac[d + 1] - '0');
  const double rest = std::strtod(("0." + frac.substr(d + 2) + "0").c_str(), nullptr);
  const bool lastOdd = ((kept.back() - '0') % 2) != 0;
  const bool up = next2 > 50 || (next2 == 50 && (lastOdd || rest > Delta));
  if (up) IncrementDigits(kept);

  std::string result = kept.substr(0, kept.size() - d);
  if (d > 0) result += "." + kept.substr(kept.size() - d);
  double value = std::strtod(result.c_str(), nullptr);
  std::fesetround(oldRounding);
  return AValue < 0 ? -value : value;
}

std::string FloatMask(int DecimalDigits, bool UseThousandSeparator) {
  if (DecimalDigits <= 0) return "0";
  return std::string(UseThousandSeparator ? "," : "") + "0." +
         std::string(static_cast<size_t>(DecimalDigits), '0');
}

std::string FormatFloatBr(double AValue, const std::string& AFormat) {
  const std::string mask = AFormat.empty() ? FloatMask(2, true) : AFormat;
  if (!std::isfinite(AValue)) return std::isnan(AValue) ? "NAN" : (AValue < 0 ? "-INF" : "INF");

  // Mask: "," anywhere in the integer section groups thousands; "0" after the
  // point is a fixed decimal, "#" an optional one; "0"s before it are the
  // minimum integer digits.
  const size_t point = mask.find('.');
  const std::string intMask = mask.substr(0, point);
  const std::string fracMask = point == std::string::npos ? std::string() : mask.substr(point + 1);
  const bool grouping = intMask.find(',') != std::string::npos;
  size_t minInt = 0;
  for (char c : intMask)
    if (c == '0') ++minInt;
  size_t minDec = 0;
  size_t maxDec = 0;
  for (char c : fracMask) {
    if (c == '0') minDec = ++maxDec;
    else if (c == '#') ++maxDec;
  }

  std::string intPart;
  std::string frac;
  DecimalParts(std::fabs(AValue), intPart, frac);
  // Halves away from zero at the last shown decimal.
  const bool up = frac.size() > maxDec && frac[maxDec] >= '5';
  if (frac.size() < maxDec) frac.append(maxDec - frac.size(), '0');
  std::string digits = intPart + frac.substr(0, maxDec);
  if (up) IncrementDigits(digits);
  intPart = digits.substr(0, digits.size() - maxDec);
  frac = digits.substr(digits.size() - maxDec);
  while (frac.size() > minDec && frac.back() == '0') frac.pop_back();

  size_t lead = 0;
  while (lead + 1 < intPart.size() && intPart[lead] == '0') ++lead;
  intPart.erase(0, lead);
  if (intPart == "0" && minInt == 0) intPart.clear();
  if (intPart.size() < minInt) intPart.insert(0, minInt - intPart.size(), '0');

  if (grouping && intPart.size() > 3) {
    std::string grouped;
    const size_t first = intPart.size() % 3 == 0 ? 3 : intPart.size() % 3;
    grouped = intPart.substr(0, first);
    for (size_t i = first; i < intPart.size(); i += 3) grouped += "." + intPart.substr(i, 3);
    intPart = grouped;
  }

  std::string out = intPart;
  if (!frac.empty()) out += "," + frac;
  const bool isZero = digits.find_first_not_of('0') == std::string::npos;
  if (AValue < 0 && !isZero) out.insert(0, "-");
  return out;
}

// ---- Logs, files and modules -------------------------------------------------------

std::string TranslateUnprintable(const AnsiString& ABinaryString) {
  std::string out;
  out.reserve(ABinaryString.size() * 2);
  for (char ch : ABinaryString) {
    const auto b = static_cast<unsigned char>(ch);
    const char* name = nullptr;
    switch (b) {
      case 0: name = "[NUL]"; break;
      case 1: name = "[SOH]"; break;
      case 2: name = "[STX]"; break;
      case 3: name = "[ETX]"; break;
      case 5: name = "[ENQ]"; break;
      case 6: name = "[ACK]"; break;
      case 8: name = "[BS]"; break;
      case 9: name = "[TAB]"; break;
      case 10: name = "[LF]"; break;
      case 12: name = "[FF]"; break;
      case 13: name = "[CR]"; break;
      case 17: name = "[WAK]"; break;
      case 21: name = "[NAK]"; break;
      case 27: name = "[ESC]"; break;
      case 28: name = "[FS]"; break;
      case 29: name = "[GS]"; break;
      default: break;
    }
    if (name) {
      out += name;
    } else if (b >= 32 && b <= 126) {
      out.push_back(ch);
    } else {
      out += "[" + std::to_string(b) + "]";
    }
  }
  return out;
}

namespace {

[[noreturn]] void ThrowFileError(const std::string& what, const std::string& path, int err) {
  throw std::runtime_error(what + " \"" + path + "\": " + SysErrorMessage(err));
}

}  // namespace

void WriteToTXT(const std::string& ArqTXT, const AnsiString& ABinaryString, bool AppendIfExists,
                bool AddLineBreak, bool ForceDirectory) {
  if (ArqTXT.empty()) return;
  struct stat st {};
  const bool exists = ::stat(ArqTXT.c_str(), &st) == 0;
  if (exists && ABinaryString.empty()) return;

  if (!exists && ForceDirectory) {
    const std::filesystem::path folder = std::filesystem::path(ArqTXT).parent_path();
    std::error_code ec;
    if (!folder.empty() && !std::filesystem::exists(folder, ec)) {
      std::filesystem::create_directories(folder, ec);
      if (ec) ThrowFileError("Erro ao criar a pasta do arquivo", ArqTXT, ec.value());
    }
  }

  // A plain open: POSIX has no mandatory write-sharing lock, and appends of
  // one write() each keep concurrent log lines whole.
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
  flags |= (AppendIfExists && exists) ? O_APPEND : O_TRUNC;
  const int fd = ::open(ArqTXT.c_str(), flags, 0644);
  if (fd < 0) ThrowFileError("Erro ao abrir o arquivo", ArqTXT, errno);

  std::string data;
  const std::string* toWrite = &ABinaryString;
  if (AddLineBreak) {
    data.reserve(ABinaryString.size() + 2);
    data = ABinaryString;
    data += "\r\n";
    toWrite = &data;
  }
  const char* p = toWrite->data();
  size_t left = toWrite->size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      ThrowFileError("Erro ao gravar o arquivo", ArqTXT, err);
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (::close(fd) != 0 && errno != EINTR) ThrowFileError("Erro ao fechar o arquivo", ArqTXT, errno);
}

void WriteLog(const std::string& ArqTXT, const AnsiString& ABinaryString, bool Traduz) {
  if (ArqTXT.empty()) return;
  try {
    const AnsiString line =
        Traduz ? NativeStringToAnsi(TranslateUnprintable(ABinaryString)) : ABinaryString;
    WriteToTXT(ArqTXT, line, true, true, false);
  } catch (...) {
    // Logging never fails its caller.
  }
}

bool EstaVazio(const std::string& AValue) { return AValue.empty(); }
bool NaoEstaVazio(const std::string& AValue) { return !AValue.empty(); }

std::string PathWithDelim(const std::string& APath) {
  size_t b = 0;
  size_t e = APath.size();
  while (b < e && static_cast<unsigned char>(APath[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(APath[e - 1]) <= ' ') --e;
  std::string out = APath.substr(b, e - b);
  if (!out.empty() && out.back() != '/') out.push_back('/');
  return out;
}

std::string ApplicationPath() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "./";
  return PathWithDelim(exe.parent_path().string());
}

std::string GetLastErrorAsHexaStr(int WinErro) {
  const int code = WinErro == 0 ? errno : WinErro;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08X", static_cast<unsigned>(code));
  return buf;
}

std::string SysErrorMessage(int ErrorCode) {
  char buf[256];
  // GNU strerror_r: returns the message, in buf or in static storage.
  const char* msg = strerror_r(ErrorCode, buf, sizeof buf);
  return msg ? std::string(msg) : std::string();
}

namespace {

// Modules loaded through FunctionDetect, by the name they were asked by.
std::mutex& ModulesMutex() {
  static std::mutex m;
  return m;
}
std::map<std::string, void*>& Modules() {
  static std::map<std::string, void*> modules;
  return modules;
}

}  // namespace

bool FunctionDetect(const std::string& LibName, const std::string& FuncName, void*& LibPointer) {
  void* handle = nullptr;
  return FunctionDetect(LibName, FuncName, LibPointer, handle);
}

bool FunctionDetect(const std::string& LibName, const std::string& FuncName, void*& LibPointer,
                    void*& LibHandle) {
  LibPointer = nullptr;
  std::lock_guard<std::mutex> lock(ModulesMutex());
  auto& modules = Modules();
  auto it = modules.find(LibName);
  if (it == modules.end()) {
    if (LibName.empty()) {
      LibHandle = nullptr;
      return false;
    }
    void* h = ::dlopen(LibName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
      LibHandle = nullptr;
      return false;
    }
    it = modules.emplace(LibName, h).first;
  }
  LibHandle = it->second;
  ::dlerror();
  LibPointer = ::dlsym(it->second, FuncName.c_str());
  if (::dlerror() != nullptr) LibPointer = nullptr;
  return LibPointer != nullptr;
}

bool UnLoadLibrary(const std::string& LibName) {
  if (LibName.empty()) return true;
  std::lock_guard<std::mutex> lock(ModulesMutex());
  auto& modules = Modules();
  auto it = modules.find(LibName);
  if (it == modules.end()) return true;
  const bool ok = ::dlclose(it->second) == 0;
  modules.erase(it);
  return ok;
}

// ---- Lists ------------------------------------------------------------------

int TAnsiStringList::Add(const AnsiString& AAnsiString) {
  FItems.push_back(AAnsiString);
  return static_cast<int>(FItems.size()) - 1;
}

const AnsiString& TAnsiStringList::GetItem(int Index) const {
  return FItems.at(static_cast<size_t>(Index));
}

void TAnsiStringList::SetItem(int Index, const AnsiString& Value) {
  FItems.at(static_cast<size_t>(Index)) = Value;
}

AnsiString TAnsiStringList::GetText() const {
  AnsiString out;
  for (const auto& item : FItems) out += item;
  return out;
}

int AddDelimitedTextToList(const std::string& AText, char ADelimiter,
                           std::vector<std::string>& AStringList, char AQuoteChar) {
  if (AText.empty()) return 0;
  int added = 0;
  std::string piece;
  bool quoted = false;
  for (size_t i = 0; i < AText.size(); ++i) {
    const char c = AText[i];
    if (quoted) {
      if (c == AQuoteChar) {
        if (i + 1 < AText.size() && AText[i + 1] == AQuoteChar) {
          piece.push_back(c);  // a doubled quote is one quote
          ++i;
        } else {
          quoted = false;
        }
      } else {
        piece.push_back(c);
      }
    } else if (c == AQuoteChar) {
      quoted = true;
    } else if (c == ADelimiter) {
      AStringList.push_back(piece);
      piece.clear();
      ++added;
    } else {
      piece.push_back(c);
    }
  }
  AStringList.push_back(piece);
  return added + 1;
}
