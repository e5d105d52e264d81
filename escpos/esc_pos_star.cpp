/*
 * Builds the Star variant of the ESC/POS model by deriving from the Epson one and changing only
 * its beep sequence, code page prefix, drawer pulse, status and information reads, and image
 * printing. Status and information go through the owning engine's TxRx exchanges, while the other
 * commands are plain byte strings built from the engine's settings.
 */
#include "escpos/esc_pos_star.h"

namespace pos::escpos {

// The base constructor fills Cmd() with the Epson sequences first. Only the model name and Beep
// are replaced, and the Beep string is given its length of 6 explicitly.
TEscPosStar::TEscPosStar(TPosPrinterEngine* AOwner) : TEscPosEpson(AOwner) {
  FModeloStr = "EscPosStar";
  Cmd().Beep = AnsiString("\x1B\x1D\x07\x01\x02\x05", 6);
}

AnsiString TEscPosStar::ComandoQrCode(const AnsiString& ACodigo) {
  return TEscPosEpson::ComandoQrCode(ACodigo);
}

AnsiString TEscPosStar::ComandoPaginaCodigo(TPosPaginaCodigo APagCodigo) {
  // The two-byte prefix is always sent, even when the Epson part is empty, as it is for pcNone and
  // pcUTF8.
  return AnsiString("\x1C\x2E", 2) + TEscPosEpson::ComandoPaginaCodigo(APagCodigo);
}

// The drawer number is ignored. The fourth byte is 1 when the signal is inverted, and the fifth is
// TempoOFF divided by 31 with truncation, so 200 gives 6.
AnsiString TEscPosStar::ComandoGaveta(int /*NumGaveta*/) {
  const TConfigGaveta& g = PosPrinter()->ConfigGaveta();
  return AnsiString("\x10\x14\x01", 3) + text::AnsiChr(g.SinalInvertido ? 1 : 0) +
         text::AnsiChr(g.TempoOFF / 31);
}

// Sends two one-byte requests, each with timeout 0 and no terminator. Any exception, including the
// one thrown for an empty reply, stops the read and adds stErroLeitura. Flags already added,
// whether by the caller or by the first reply, stay in AStatus.
void TEscPosStar::LerStatus(TPosPrinterStatus& AStatus) {
  TPosPrinterEngine& e = *PosPrinter();
  try {
    e.SetAtivo(true);
    AnsiString ret = e.TxRx(AnsiString("\x1D\x72\x01", 3), 1, 0, false);
    if (ret.empty()) throw EPosPrinterException("Leitura Status, retorno inválido");
    uint8_t b = static_cast<uint8_t>(ret[0]);
    // Either bit of 0x03 is enough for paper low, and either bit of 0x0C for paper out.
    if (b & 0x03) AStatus.Include(stPoucoPapel);
    if (b & 0x0C) AStatus.Include(stSemPapel);

    ret = e.TxRx(AnsiString("\x1D\x72\x02", 3), 1, 0, false);
    if (ret.empty()) throw EPosPrinterException("Leitura Status, retorno inválido");
    b = static_cast<uint8_t>(ret[0]);
    if (b & 0x01) AStatus.Include(stGavetaAberta);
  } catch (const std::exception&) {
    AStatus.Include(stErroLeitura);
  }
}

std::string TEscPosStar::LerInfo() {
  TPosPrinterEngine& e = *PosPrinter();
  // Info is cleared first, so an unanswered firmware request leaves it empty and the method
  // returns an empty string.
  Info().Clear();
  const AnsiString firmware = e.TxRx(AnsiString("\x1D\x49\x41", 3), 0, 0, true);
  // No firmware answer: the printer does not speak GS I at all.
  if (firmware.empty()) return "";
  AddInfo("Firmware", firmware);
  AddInfo("Fabricante", e.TxRx(AnsiString("\x1D\x49\x42", 3), 0, 0, true));
  AddInfo("Modelo", e.TxRx(AnsiString("\x1D\x49\x43", 3), 0, 0, true));
  AddInfo("Serial", e.TxRx(AnsiString("\x1D\x49\x44", 3), 0, 0, true));

  // The capability byte is optional: an empty reply adds no flag lines. Both Cheque and MICR are
  // read from bit 0x08.
  const AnsiString r = e.TxRx(AnsiString("\x1D\x49\x32", 3), 1, 0, false);
  if (!r.empty()) {
    const uint8_t b = static_cast<uint8_t>(r[0]);
    AddInfo("Guilhotina", (b & 0x02) != 0);
    AddInfo("Cheque", (b & 0x08) != 0);
    AddInfo(" MICR", (b & 0x08) != 0);
  }
  return Info().Text();
}

AnsiString TEscPosStar::ComandoImprimirImagemRasterStr(const AnsiString& RasterStr, int AWidth,
                                                       int AHeight) {
  // Star always prints raster images as column slices, and passes false so no line feeds are added
  // between slices.
  return ComandoImprimirImagemColumnStr(*this, RasterStr, AWidth, AHeight, false);
}

}  // namespace pos::escpos
