/*
 * Turns the single-byte ASCII rules of ascii.h into string operations. Case folding copies the
 * input and maps each byte through the constexpr one-character folds, so bytes from 0x80 up come
 * out unchanged. Trimming works on views with find_first_not_of and find_last_not_of. The class
 * checks and filters share two local templates, AllOf and KeepIf. Only OnlyCharsInSet reads its
 * input as UTF-8, through DecodeUtf8.
 */
#include "text/ascii.h"

#include "text/utf8.h"

namespace pos::text {

std::string LowerAscii(std::string_view S) {
  std::string out(S);
  for (char& c : out) c = LowerAscii(c);
  return out;
}

std::string UpperAscii(std::string_view S) {
  std::string out(S);
  for (char& c : out) c = UpperAscii(c);
  return out;
}

// The size check comes first, so a string never equals a longer one that begins with it; after
// that, each byte pair is compared after ASCII lowering.
bool SameTextAscii(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i)
    if (LowerAscii(A[i]) != LowerAscii(B[i])) return false;
  return true;
}

bool StartsWithAscii(std::string_view S, std::string_view Prefix) {
  // An empty Prefix matches any S.
  return S.size() >= Prefix.size() && SameTextAscii(S.substr(0, Prefix.size()), Prefix);
}

// When S is empty or made only of Chars, find_first_not_of gives npos and the result is empty.
// Otherwise the last kept byte is at or after b, for example "  ab " gives b=2, last=3, "ab".
std::string_view TrimView(std::string_view S, std::string_view Chars) {
  const size_t b = S.find_first_not_of(Chars);
  if (b == std::string_view::npos) return {};
  return S.substr(b, S.find_last_not_of(Chars) - b + 1);
}

std::string_view TrimStartView(std::string_view S, std::string_view Chars) {
  const size_t b = S.find_first_not_of(Chars);
  return b == std::string_view::npos ? std::string_view() : S.substr(b);
}

namespace {

template <typename Pred>
bool AllOf(std::string_view s, Pred pred) {
  for (char c : s)
    if (!pred(c)) return false;
  return true;
}

template <typename Pred>
std::string KeepIf(std::string_view s, Pred pred) {
  std::string out;
  for (char c : s)
    if (pred(c)) out.push_back(c);
  return out;
}

}  // namespace

bool StrIsAlphaNum(std::string_view S) { return AllOf(S, CharIsAlphaNum); }
bool StrIsHexa(std::string_view S) { return AllOf(S, CharIsHexa); }
bool StrIsBinary(std::string_view S) { return AllOf(S, CharIsBinary); }
// Of these checks, only StrIsNumber rejects the empty string; the other three keep AllOf's true on
// empty input.
bool StrIsNumber(std::string_view S) { return !S.empty() && AllOf(S, CharIsNum); }

// For "abc=" one '=' is stripped and "abc" is checked. For "a===" only two go, and the '=' left
// over fails CharIsBase64.
bool StrIsBase64(std::string_view S) {
  if (S.empty() || S.size() % 4 != 0) return false;
  size_t end = S.size();
  for (int i = 0; i < 2 && end > 0 && S[end - 1] == '='; ++i) --end;
  return AllOf(S.substr(0, end), CharIsBase64);
}

std::string OnlyNumber(std::string_view AValue) { return KeepIf(AValue, CharIsNum); }
std::string OnlyAlphaNum(std::string_view AValue) { return KeepIf(AValue, CharIsAlphaNum); }

std::string OnlyCharsInSet(std::string_view AValue, std::string_view SetOfChars) {
  bool member[256] = {};
  // The table is indexed by unsigned byte, so set bytes from 0x80 land in 128 to 255. The decoded
  // code point then matches those entries, while the output keeps the input's own UTF-8 bytes.
  for (char c : SetOfChars) member[static_cast<unsigned char>(c)] = true;
  std::string out;
  size_t i = 0;
  while (i < AValue.size()) {
    char32_t code = 0;
    const size_t len = DecodeUtf8(AValue.substr(i), code);
    if (len == 0) {
      ++i;  // a malformed byte is no character of any set
      continue;
    }
    if (code <= 255 && member[code]) out.append(AValue.substr(i, len));
    i += len;
  }
  return out;
}

}  // namespace pos::text
