#include "posprinter/pos_printer_internal.h"

#include <cstdint>

namespace pos_printer_internal {

std::string Trim(std::string_view S) {
  size_t a = 0, b = S.size();
  while (a < b && static_cast<unsigned char>(S[a]) <= ' ') ++a;
  while (b > a && static_cast<unsigned char>(S[b - 1]) <= ' ') --b;
  return std::string(S.substr(a, b - a));
}

bool LerInteiro(std::string_view S, int& AValor) {
  size_t i = 0, n = S.size();
  while (i < n && S[i] == ' ') ++i;
  while (n > i && S[n - 1] == ' ') --n;
  if (i >= n) return false;
  bool negativo = false;
  if (S[i] == '+' || S[i] == '-') {
    negativo = S[i] == '-';
    ++i;
  }
  int base = 10;
  if (i < n && S[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < n && S[i] == '0' && (S[i + 1] == 'x' || S[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= n) return false;
  int64_t v = 0;
  for (; i < n; ++i) {
    const char c = S[i];
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return false;
    v = v * base + d;
    if (v > (int64_t{1} << 32)) return false;
  }
  if (negativo) v = -v;
  if (v < INT32_MIN || v > INT32_MAX) return false;
  AValor = static_cast<int>(v);
  return true;
}

bool LerBooleano(std::string_view S, bool& AValor) {
  int n = 0;
  if (LerInteiro(S, n)) {
    AValor = n != 0;
    return true;
  }
  std::string t = Trim(S);
  for (auto& c : t)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (t == "true") {
    AValor = true;
    return true;
  }
  if (t == "false") {
    AValor = false;
    return true;
  }
  return false;
}

}  // namespace pos_printer_internal
