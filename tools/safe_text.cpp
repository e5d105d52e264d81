/*
 * Makes job bytes safe to show: CaractereSeguro accepts one well-formed, non-control UTF-8
 * character, and TextoSeguro walks a string with it, escaping each byte it rejects.
 */
#include "tools/safe_text.h"

#include "text/numbers.h"
#include "text/utf8.h"

namespace pos::tools {

namespace virtual_printer_internal {

void Escapar(std::string& AOut, unsigned char AByte) { AOut += "\\x" + text::HexByte(AByte); }

size_t CaractereSeguro(std::string_view S, size_t i) {
  char32_t cp;
  const size_t n = text::DecodeUtf8(S.substr(i), cp);
  // "\xC2\x85" is well-formed but decodes to U+0085, a C1 control, so it returns 0.
  if (n == 0 || cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return 0;  // C0, DEL, C1
  return n;
}

std::string TextoSeguro(std::string_view S) {
  std::string out;
  out.reserve(S.size());
  size_t i = 0;
  while (i < S.size()) {
    const size_t n = CaractereSeguro(S, i);
    if (n == 0) {
      // Only one byte is skipped, so a rejected two-byte sequence comes out as two escapes.
      Escapar(out, static_cast<unsigned char>(S[i]));
      ++i;
    } else {
      out.append(S.substr(i, n));
      i += n;
    }
  }
  return out;
}

}  // namespace virtual_printer_internal

}  // namespace pos::tools
