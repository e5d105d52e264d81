#include "escpos/esc_diebold.h"

#include <algorithm>

namespace pos::escpos {

// Epson's sequences and tags with these changes: ESC ! 0 turns expanded off, ESC 4 and ESC 5
// handle italic, and Code 128 C is marked unsupported.
TEscDiebold::TEscDiebold(TPosPrinterEngine* AOwner) : TEscPosEpson(AOwner) {
  FModeloStr = "EscDiebold";
  Cmd().DesligaExpandido = AnsiString("\x1B\x21\x00", 3);
  Cmd().LigaItalico = "\x1B\x34";
  Cmd().DesligaItalico = "\x1B\x35";

  // Italic exists here; packed Code 128 C does not.
  std::erase(TagsNaoSuportadas(), "<i>");
  std::erase(TagsNaoSuportadas(), "</i>");
  TagsNaoSuportadas().push_back("<code128c>");
}

AnsiString TEscDiebold::ComandoCodBarras(const std::string& ATag, const AnsiString& ACodigo) {
  const TConfigBarras& b = PosPrinter()->ConfigBarras();
  return ComandoCodBarrasEscPosNo128ABC(ATag, ACodigo, b.MostrarCodigo, b.Altura, b.LarguraLinha);
}

AnsiString TEscDiebold::ComandoQrCode(const AnsiString& ACodigo) {
  TPosPrinterEngine& e = *PosPrinter();
  const TConfigQRCode& q = e.ConfigQRCode();
  // Every ESC ( k function here except the data store shares this five-byte header (length 3, cn
  // 0x31); only its function byte and parameter follow.
  const AnsiString funcao = AnsiString("\x1B\x28\x6B\x03\x00\x31", 6);
  // The 3 counts the cn, fn and m bytes sent before the data.
  const AnsiString tamanho = LE16Campo(static_cast<int64_t>(ACodigo.size()) + 3, "Tamanho do QRCode");
  // Any alignment other than left is sent as '1'.
  return funcao + '\x42' + (e.Alinhamento() == alEsquerda ? '0' : '1') + funcao + '\x43' +
         text::AnsiChr(q.LarguraModulo()) + funcao + '\x45' + text::AnsiChr('0' + q.ErrorLevel()) +
         AnsiString("\x1B\x28\x6B", 3) + tamanho + "\x31\x50\x30" + ACodigo + funcao + "\x51\x30";
}

std::string TEscDiebold::LerInfo() {
  Info().Clear();
  AddInfo("Fabricante", "Diebold");
  return Info().Text();
}

AnsiString TEscDiebold::ComandoLogo() {
  const TConfigLogo& l = PosPrinter()->ConfigLogo();
  // Key codes '1','2' give 12 and are capped to 9; non-numeric codes, such as bytes 1 and 0, give
  // the default 0.
  const int n = std::min(KeyCodesComoNumero(l.KeyCode1, l.KeyCode2, 0), 9);
  return AnsiString("\x1D\x30\x39", 3) + text::AnsiChr(n);
}

}  // namespace pos::escpos
