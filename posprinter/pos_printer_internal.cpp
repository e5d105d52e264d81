/*
 * Parses integers and booleans from text; LerBooleano tries a number first, then the words true or
 * false.
 */
#include "posprinter/pos_printer_internal.h"

#include "text/ascii.h"
#include "text/numbers.h"

namespace pos::posprinter {

namespace pos_printer_internal {

bool LerInteiro(std::string_view S, int& AValor) {
  return text::ParseInt(text::TrimView(S, " "), AValor, true);
}

bool LerBooleano(std::string_view S, bool& AValor) {
  int n = 0;
  if (LerInteiro(S, n)) {
    AValor = n != 0;
    return true;
  }
  // Words are trimmed of control characters too, unlike numbers, which lose only spaces.
  const std::string t = text::LowerAscii(text::TrimView(S, text::kBlanksAndControls));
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

}  // namespace pos::posprinter
