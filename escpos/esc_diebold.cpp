#include "escpos/esc_diebold.h"

#include <algorithm>

namespace {

// Two key codes read as a two-character decimal number ("05" is 5), or
// ADefault. Leading blanks and a sign are accepted.
int KeyCodesComoNumero(uint8_t AKeyCode1, uint8_t AKeyCode2, int ADefault) {
  const std::string s{static_cast<char>(AKeyCode1), static_cast<char>(AKeyCode2)};
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negativo = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negativo = s[i++] == '-';
  if (i == s.size()) return ADefault;
  int valor = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return ADefault;
    valor = valor * 10 + (s[i] - '0');
  }
  return negativo ? -valor : valor;
}

}  // namespace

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
  const AnsiString funcao = AnsiString("\x1B\x28\x6B\x03\x00\x31", 6);
  const AnsiString tamanho = LE16Campo(static_cast<int64_t>(ACodigo.size()) + 3, "Tamanho do QRCode");
  return funcao + '\x42' + (e.Alinhamento() == alEsquerda ? '0' : '1') +
         funcao + '\x43' + AnsiChr(q.LarguraModulo()) +
         funcao + '\x45' + AnsiChr('0' + q.ErrorLevel()) +
         AnsiString("\x1B\x28\x6B", 3) + tamanho + "\x31\x50\x30" + ACodigo +
         funcao + "\x51\x30";
}

std::string TEscDiebold::LerInfo() {
  Info().Clear();
  AddInfo("Fabricante", "Diebold");
  return Info().Text();
}

AnsiString TEscDiebold::ComandoLogo() {
  const TConfigLogo& l = PosPrinter()->ConfigLogo();
  const int n = std::min(KeyCodesComoNumero(l.KeyCode1, l.KeyCode2, 0), 9);
  return AnsiString("\x1D\x30\x39", 3) + AnsiChr(n);
}
