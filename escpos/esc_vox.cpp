#include "escpos/esc_vox.h"

#include <algorithm>

#include "escpos/esc_pos_epson.h"

namespace pos::escpos {

TEscVox::TEscVox(TPosPrinterEngine* AOwner) : TEscBematech(AOwner) { FModeloStr = "EscVox"; }

AnsiString TEscVox::ComandoQrCode(const AnsiString& ACodigo) {
  // The data field ends at the first zero byte: one inside the data would
  // cut the code short and send the rest to the printer as commands.
  if (ACodigo.find('\0') != AnsiString::npos)
    throw EPosPrinterException("QRCode com o byte 00 não pode ser enviado a este modelo");
  const TConfigQRCode& q = PosPrinter()->ConfigQRCode();
  const char nivel = LetraNivelQRCode(q.ErrorLevel());
  return AnsiString("\x1D\x6F\x00", 3) + text::AnsiChr(q.LarguraModulo()) + AnsiString(1, '\0') +
         text::AnsiChr(q.Tipo()) + AnsiString("\x1D\x6B\x0B", 3) + nivel + "A," + ACodigo +
         AnsiString(1, '\0');
}

AnsiString TEscVox::ComandoGaveta(int /*NumGaveta*/) {
  const TConfigGaveta& g = PosPrinter()->ConfigGaveta();
  return AnsiString("\x1B\x76\x6E", 3) + text::AnsiChr(std::max(g.TempoON, g.TempoOFF));
}

void TEscVox::LerStatus(TPosPrinterStatus& AStatus) {
  try {
    const AnsiString ret = PosPrinter()->TxRx(AnsiString("\x05", 1), 1, 0, false);
    // No byte means no answer: reporting an empty set would pass a silent
    // printer as healthy.
    if (ret.empty()) throw EPosPrinterException("Leitura Status, retorno inválido");
    const uint8_t b = static_cast<uint8_t>(ret[0]);
    if (!(b & 0x01)) AStatus.Include(stOffLine);
    if (b & 0x02) AStatus.Include(stSemPapel);
    if (b & 0x04) AStatus.Include(stGavetaAberta);
    if (!(b & 0x08)) AStatus.Include(stTampaAberta);
    if (b & 0x10) AStatus.Include(stPoucoPapel);
  } catch (const std::exception&) {
    AStatus.Include(stErroLeitura);
  }
}

}  // namespace pos::escpos
