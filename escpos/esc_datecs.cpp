/*
 * Builds the Datecs variants of the Epson commands: a plain BEL buzzer, QR codes through GS Q, and
 * an information read that parses the ESC Z reply by fixed positions. The logo key-code check is
 * narrowed to the single-key form, so every logo method inherited from TEscPosEpson that calls
 * VerificarKeyCodes rejects two-key settings.
 */
#include "escpos/esc_datecs.h"

#include <algorithm>

namespace pos::escpos {

TEscDatecs::TEscDatecs(TPosPrinterEngine* AOwner) : TEscPosEpson(AOwner) {
  FModeloStr = "EscDatecs";
  Cmd().Beep = "\x07";
}

// GS S 0 is sent first, then GS Q 6 with the module size capped at 14 (a configured 20 goes out as
// 14) and the error level shifted up by one (level 0 is sent as 1).
AnsiString TEscDatecs::ComandoQrCode(const AnsiString& ACodigo) {
  const TConfigQRCode& q = PosPrinter()->ConfigQRCode();
  return AnsiString("\x1D\x53\x00\x1D\x51\x06", 6) +
         text::AnsiChr(std::min(q.LarguraModulo(), 14)) + text::AnsiChr(q.ErrorLevel() + 1) +
         LE16Campo(static_cast<int64_t>(ACodigo.size()), "Tamanho do QRCode") + ACodigo;
}

std::string TEscDatecs::LerInfo() {
  TPosPrinterEngine& e = *PosPrinter();
  Info().Clear();
  AddInfo("Fabricante", "Datecs");
  // ESC Z answers the model name in 22 characters, then the firmware.
  const AnsiString r = e.TxRx(AnsiString("\x1B\x5A", 2), 0, 0, false);
  // The firmware is the three characters after the 22-character model name; a reply of 22
  // characters or fewer gives an empty firmware.
  AddInfo("Firmware", r.size() > 22 ? r.substr(22, 3) : AnsiString());
  // A reply shorter than 22 characters becomes the whole model name.
  AddInfo("Modelo", r.substr(0, 22));
  try {
    AddInfo("Serial", e.TxRx(AnsiString("\x1B\x4E", 2), 0, 0, false));
  } catch (const std::exception&) {
    // Older firmware has no serial-number request.
  }
  // No cutter query is made, so the cutter is always reported as absent.
  AddInfo("Guilhotina", false);
  return Info().Text();
}

void TEscDatecs::VerificarKeyCodes() {
  const TConfigLogo& l = PosPrinter()->ConfigLogo();
  if (l.KeyCode1 != 1 || l.KeyCode2 != 0)
    throw EPosPrinterException(ModeloStr() + " apenas aceitas KeyCode1=1, KeyCode2=0");
}

}  // namespace pos::escpos
