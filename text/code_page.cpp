#include "text/code_page.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <stdexcept>
#include <utility>

#include "text/utf8.h"

namespace pos::text {

namespace {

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

// The bytes Windows-1252 leaves undefined; Windows reads each as the C1
// control of the same number.
bool UndefinedIn1252(char32_t c) { return c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D; }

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

// Bytes of the offending character at p: one well-formed UTF-8 sequence, or
// one byte (malformed UTF-8, or a single-byte source).
size_t OffendingLength(const char* p, size_t n, bool srcUtf8) {
  const size_t len = srcUtf8 ? Utf8CharLength(std::string_view(p, n)) : 1;
  return len == 0 ? 1 : len;
}

// Used when the platform lacks a page: nothing is known about the target,
// so every character outside ASCII becomes "?" (or, strict, fails).
bool AsciiFallback(const char* p, size_t n, bool srcUtf8, bool strict, AnsiString& out,
                   TCodePageFailure* failure) {
  out.clear();
  out.reserve(n);
  for (size_t i = 0; i < n;) {
    if (static_cast<unsigned char>(p[i]) < 0x80) {
      out.push_back(p[i]);
      ++i;
      continue;
    }
    const size_t len = OffendingLength(p + i, n - i, srcUtf8);
    if (strict) {
      if (failure) *failure = {i, len, srcUtf8 && Utf8CharLength(std::string_view(p + i, n - i)) == 0};
      return false;
    }
    out.push_back('?');
    i += len;
  }
  return true;
}

}  // namespace

struct TCodePageConverter::Impl {
  iconv_t cd = reinterpret_cast<iconv_t>(-1);
  bool srcUtf8 = false;
  bool dstUtf8 = false;
  bool asciiCopy = false;    // both pages keep ASCII as is
  bool windowsC1 = false;    // between 1252 and UTF-8: the undefined bytes are C1 controls
  std::string replacement;   // "?" in the destination page

  ~Impl() {
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  }

  // Converts n bytes (zero bytes included) into out. In the "?" mode
  // unconvertible input does not stop the conversion: one character of it
  // becomes one replacement, and the result is always true. Strict, the
  // first such character ends it: false, described in *failure.
  bool Run(const char* p, size_t n, bool strict, AnsiString& out, TCodePageFailure* failure) const {
    out.clear();
    if (n == 0) return true;
    if (asciiCopy && AllAscii(p, n)) {
      out.assign(p, n);
      return true;
    }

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
    auto put = [&](const char* bytes, size_t count) {
      if (outLeft < count) grow(count);
      std::memcpy(outP, bytes, count);
      outP += count;
      outLeft -= count;
    };

    while (inLeft > 0) {
      if (iconv(cd, &in, &inLeft, &outP, &outLeft) != static_cast<size_t>(-1)) break;
      if (errno == E2BIG) {
        grow(16);
        continue;
      }
      if (errno != EILSEQ && errno != EINVAL) break;
      // The whole offending character: for UTF-8 input, one well-formed
      // sequence the target lacks or one malformed byte.
      const size_t skip = OffendingLength(in, inLeft, srcUtf8);
      if (strict) {
        char32_t code = static_cast<unsigned char>(*in);
        const bool wellFormed = !srcUtf8 || DecodeUtf8(std::string_view(in, inLeft), code) != 0;
        if (windowsC1 && wellFormed && UndefinedIn1252(code)) {
          std::string bytes;
          if (dstUtf8)
            AppendUtf8(bytes, code);
          else
            bytes.push_back(static_cast<char>(code));
          put(bytes.data(), bytes.size());
        } else {
          if (failure) *failure = {static_cast<size_t>(in - p), skip, !wellFormed};
          return false;
        }
      } else {
        put(replacement.data(), replacement.size());
      }
      in += skip;
      inLeft -= skip;
    }
    // Ends a shift sequence for stateful pages; a no-op for the usual ones.
    if (outLeft < 16) grow(16);
    iconv(cd, nullptr, nullptr, &outP, &outLeft);
    out.resize(static_cast<size_t>(outP - out.data()));
    return true;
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
  FImpl->windowsC1 = (CP_Atual == 1252 && FImpl->dstUtf8) || (FImpl->srcUtf8 && CP_Destino == 1252);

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
  AnsiString out;
  FImpl->Run(S.data(), UpToZero(S), false, out, nullptr);
  return out;
}

AnsiString TCodePageConverter::ConvertAll(std::string_view S) const {
  AnsiString out;
  FImpl->Run(S.data(), S.size(), false, out, nullptr);
  return out;
}

bool TCodePageConverter::TryConvert(std::string_view S, AnsiString& Out, TCodePageFailure* Failure) const {
  return FImpl->Run(S.data(), S.size(), true, Out, Failure);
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

// Whole-string conversion (zero bytes kept) in the "?" mode.
AnsiString ConvertAll(std::string_view s, int dest, int src) {
  const TCodePageConverter* conv = CachedConverter(dest, src);
  if (conv) return conv->ConvertAll(s);
  AnsiString out;
  AsciiFallback(s.data(), s.size(), IsUtf8Page(src), false, out, nullptr);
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
  return ConvertAll(std::string_view(S.data(), UpToZero(S)), CP_Destino, CP_Atual);
}

bool TryTranslateString(std::string_view S, int CP_Destino, int CP_Atual, AnsiString& Out,
                        TCodePageFailure* Failure) {
  const TCodePageConverter* conv = CachedConverter(CP_Destino, CP_Atual);
  if (conv) return conv->TryConvert(S, Out, Failure);
  return AsciiFallback(S.data(), S.size(), IsUtf8Page(CP_Atual), true, Out, Failure);
}

// ---- Accents ----------------------------------------------------------------

char TiraAcento(char AChar) {
  // The plain look-alike of each Windows-1252 byte from 0xC0 (À) to 0xFF
  // (ÿ); Ø and ø become the digit zero, ß a capital B.
  static const char kSemAcento[] = "AAAAAAACEEEEIIIIDNOOOOOx0UUUUYbB"
                                   "aaaaaaaceeeeiiiionooooo/0uuuuyby";
  static_assert(sizeof kSemAcento == 64 + 1);
  const auto b = static_cast<unsigned char>(AChar);
  return b >= 0xC0 ? kSemAcento[b - 0xC0] : AChar;
}

std::string TiraAcentos(const std::string& AString) {
  std::string out = NativeStringToAnsi(AString);
  for (char& c : out) {
    const auto b = static_cast<unsigned char>(TiraAcento(c));
    c = (b == 8 || b == 10 || b == 13 || (b >= 32 && b <= 126)) ? static_cast<char>(b) : ' ';
  }
  return out;
}

}  // namespace pos::text
