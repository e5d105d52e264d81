// Small helpers shared by the engine's source files (not part of its API).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "posprinter/pos_printer.h"

namespace pos::posprinter {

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

// What the characters become in one printer page, through the host page;
// one per page for the process (DaPagina), shared by every engine and
// thread. An entry is converted once, under the lock, and the Latin letters
// are read without it afterwards.
struct TPosPrinter::TTabelaPagina {
  // Throws std::runtime_error when the platform lacks the page.
  explicit TTabelaPagina(int ANumero);
  static std::shared_ptr<TTabelaPagina> DaPagina(int ANumero);

  // The bytes of character ACodigo (at most 4), whose UTF-8 is AUtf8, packed:
  // byte 0 holds their count plus one, bytes 1 to 4 the bytes.
  uint64_t Bytes(char32_t ACodigo, std::string_view AUtf8);

  const int Numero;

 private:
  uint64_t Converter(std::string_view AUtf8);

  std::mutex FTrava;
  text::TCodePageConverter FHost;             // text -> host page, under FTrava
  text::TCodePageConverter FDestino;          // host page -> printer page, under FTrava
  std::atomic<uint64_t> FBaixos[0x800] = {};  // U+0080..U+07FF; 0: not converted yet
  std::unordered_map<uint32_t, uint64_t> FAltos;  // the rest, under FTrava
};

}  // namespace pos::posprinter
