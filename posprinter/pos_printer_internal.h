// Small helpers shared by the engine's source files (not part of its API).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "posprinter/pos_printer.h"

namespace pos_printer_internal {

// Reads a whole text as a decimal integer (blanks around it and one sign
// allowed; also "$" or "0x" hexadecimal), as tag contents and printer
// answers write numbers. False, leaving AValor untouched, for anything
// else, an empty text or a value outside 32 bits.
bool LerInteiro(std::string_view S, int& AValor);
inline int LerInteiroDef(std::string_view S, int ADefault) {
  int v = ADefault;
  return LerInteiro(S, v) ? v : ADefault;
}
// A number (non-zero is true) or the words true / false in any case.
bool LerBooleano(std::string_view S, bool& AValor);

}  // namespace pos_printer_internal

// One entry per character: its bytes in the printer page (at most 4).
struct TPosPrinter::TCacheCaracteres {
  struct TEntrada {
    uint8_t Tamanho = 0xFF;  // 0xFF: not converted yet
    char Bytes[4] = {};
  };
  TEntrada Baixos[0x800];  // U+0080..U+07FF, the Latin letters
  std::unordered_map<uint32_t, TEntrada> Altos;
};

