// Types shared by the command sets and the printer engine: printer models,
// status and font sets, code pages and the log event.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

#include "text/code_page.h"

namespace pos::escpos {

enum TPosPrinterModelo {
  ppTexto,
  ppEscPosEpson,
  ppEscBematech,
  ppEscDaruma,
  ppEscVox,
  ppEscDiebold,
  ppEscEpsonP2,
  ppCustomPos,
  ppEscPosStar,
  ppEscZJiang,
  ppEscGPrinter,
  ppEscDatecs,
  ppEscSunmi,
  ppExterno
};

enum TPosTipoStatus {
  stErro,
  stApenasEscrita,
  stPoucoPapel,
  stSemPapel,
  stGavetaAberta,
  stImprimindo,
  stOffLine,
  stTampaAberta,
  stErroLeitura,
  stSlip,
  stMICR,
  stAguardandoSlip,
  stTOF,
  stBOF
};

enum TPosTipoFonte {
  ftNormal,
  ftCondensado,
  ftExpandido,
  ftNegrito,
  ftSublinhado,
  ftInvertido,
  ftItalico,
  ftFonteB,
  ftAlturaDupla
};

enum TPosPaginaCodigo { pcNone, pc437, pc850, pc852, pc860, pcUTF8, pc1252 };

// The code page's number for the conversion tables (437, 850, ..., 65001 for
// UTF-8); 0 for pcNone and for a value outside the enumeration.
constexpr uint16_t NumeroPaginaDeCodigo(TPosPaginaCodigo APagina) {
  switch (APagina) {
    case pc437: return 437;
    case pc850: return 850;
    case pc852: return 852;
    case pc860: return 860;
    case pcUTF8: return text::CP_UTF8_NUMBER;
    case pc1252: return 1252;
    default: return 0;
  }
}

// A set of enumeration members held as a 16-bit word in which member n is
// bit n, so that {stErro} is 1 and {stErroLeitura} is 256.
template <typename E>
class TEnumSet16 {
 public:
  constexpr TEnumSet16() = default;
  constexpr TEnumSet16(std::initializer_list<E> members) {
    for (E m : members) Include(m);
  }
  static constexpr TEnumSet16 FromWord(uint16_t word) {
    TEnumSet16 s;
    s.FBits = word;
    return s;
  }

  constexpr void Include(E m) { FBits = static_cast<uint16_t>(FBits | Bit(m)); }
  constexpr void Exclude(E m) { FBits = static_cast<uint16_t>(FBits & ~Bit(m)); }
  constexpr bool Contains(E m) const { return (FBits & Bit(m)) != 0; }
  constexpr bool Empty() const { return FBits == 0; }
  constexpr void Clear() { FBits = 0; }
  constexpr uint16_t Word() const { return FBits; }

  constexpr TEnumSet16 operator+(TEnumSet16 o) const { return FromWord(FBits | o.FBits); }
  constexpr TEnumSet16 operator-(TEnumSet16 o) const {
    return FromWord(static_cast<uint16_t>(FBits & ~o.FBits));
  }
  constexpr TEnumSet16 operator*(TEnumSet16 o) const { return FromWord(FBits & o.FBits); }
  constexpr bool operator==(const TEnumSet16&) const = default;

 private:
  static constexpr uint16_t Bit(E m) { return static_cast<uint16_t>(1u << static_cast<unsigned>(m)); }
  uint16_t FBits = 0;
};

using TPosPrinterStatus = TEnumSet16<TPosTipoStatus>;
using TPosFonte = TEnumSet16<TPosTipoFonte>;

// Log and transmission hook: a line and an in-out "handled" flag.
using TGravarLog = std::function<void(const std::string& ALogLine, bool& Tratado)>;

}  // namespace pos::escpos
