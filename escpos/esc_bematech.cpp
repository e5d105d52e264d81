/*
 * Bematech command set. The constructor fills the whole sequence table and adds its tags to the
 * unsupported list. The overrides read the engine's barcode, QR, drawer and logo records at each
 * call, so changes to those records apply to the next command built. Status and info go through
 * TxRx exchanges whose answer bytes are decoded bit by bit. Storing or erasing a logo first checks
 * the key codes and throws before building anything.
 */
#include "escpos/esc_bematech.h"

#include <algorithm>

#include "escpos/esc_pos_epson.h"

namespace pos::escpos {

namespace {

// Bit 0 is the least significant: BitLigado(0x14, 2) and BitLigado(0x14, 4) are true,
// BitLigado(0x14, 3) is false.
bool BitLigado(uint8_t AByte, int ABit) { return (AByte >> ABit) & 1; }

}  // namespace

TEscBematech::TEscBematech(TPosPrinterEngine* AOwner) : TPosPrinterClass(AOwner) {
  FModeloStr = "EscBematech";

  TPosComandos& c = Cmd();
  c.Zera = "\x1B\x40";
  c.EspacoEntreLinhasPadrao = "\x1B\x32";
  c.EspacoEntreLinhas = "\x1B\x33";
  c.LigaNegrito = "\x1B\x45";
  c.DesligaNegrito = "\x1B\x46";
  c.LigaExpandido = AnsiString("\x1B\x57\x01", 3);
  c.DesligaExpandido = AnsiString("\x1B\x57\x00", 3);
  c.LigaAlturaDupla = AnsiString("\x1B\x64\x01", 3);
  c.DesligaAlturaDupla = AnsiString("\x1B\x64\x00", 3);
  c.LigaSublinhado = AnsiString("\x1B\x2D\x01", 3);
  c.DesligaSublinhado = AnsiString("\x1B\x2D\x00", 3);
  c.LigaItalico = "\x1B\x34";
  c.DesligaItalico = "\x1B\x35";
  c.LigaCondensado = "\x1B\x0F";
  c.DesligaCondensado = "\x1B\x48";
  // Font A is the uncondensed print and font B the condensed one; "normal"
  // also clears condensed and italic, which ESC ! does not cover here.
  c.FonteNormal = AnsiString("\x1B\x21\x00", 3) + c.DesligaCondensado + c.DesligaItalico;
  // Fonts A and B reuse the condensed off and on sequences, so selecting font B is the same as
  // turning condensed on.
  c.FonteA = c.DesligaCondensado;
  c.FonteB = c.LigaCondensado;
  c.AlinhadoEsquerda = AnsiString("\x1B\x61\x00", 3);
  c.AlinhadoCentro = AnsiString("\x1B\x61\x01", 3);
  c.AlinhadoDireita = AnsiString("\x1B\x61\x02", 3);
  c.CorteTotal = "\x1B\x77";
  c.CorteParcial = "\x1B\x6D";
  c.Beep = AnsiString("\x1B\x28\x41\x04\x00\x01\x02\x01\x00", 9);

  // Appended to whatever list the base constructor left.
  TagsNaoSuportadas().insert(TagsNaoSuportadas().end(), {"<msi>", "<code128c>", "<mp>"});
}

AnsiString TEscBematech::ComandoCodBarras(const std::string& ATag, const AnsiString& ACodigo) {
  const TConfigBarras& b = PosPrinter()->ConfigBarras();
  // Width, height and the show-digits flag come from the engine's barcode record at the time of
  // the call.
  return ComandoCodBarrasEscPosNo128ABC(ATag, ACodigo, b.MostrarCodigo, b.Altura, b.LarguraLinha);
}

AnsiString TEscBematech::ComandoQrCode(const AnsiString& ACodigo) {
  const TConfigQRCode& q = PosPrinter()->ConfigQRCode();
  // The module width goes out doubled (module 4 sends 8), and the length field covers only the
  // data bytes.
  return AnsiString("\x1D\x6B\x51", 3) + text::AnsiChr(q.ErrorLevel()) +
         text::AnsiChr(q.LarguraModulo() * 2) + AnsiString("\x00\x01", 2) +
         LE16Campo(static_cast<int64_t>(ACodigo.size()), "Tamanho do QRCode") + ACodigo;
}

AnsiString TEscBematech::ComandoPaginaCodigo(TPosPaginaCodigo APagCodigo) {
  int n;
  switch (APagCodigo) {
    case pc437: n = 3; break;
    case pc850: n = 2; break;
    case pc860: n = 4; break;
    case pcUTF8: n = 8; break;
    default: return "";  // pcNone, pc852, pc1252: no table on this printer
  }
  return AnsiString("\x1B\x74", 2) + text::AnsiChr(n);
}

AnsiString TEscBematech::ComandoGaveta(int NumGaveta) {
  const TConfigGaveta& g = PosPrinter()->ConfigGaveta();
  // Both pulse times collapse into one byte, the longer of the two: the defaults 50 and 200 send
  // 200.
  const char t = text::AnsiChr(std::max(g.TempoON, g.TempoOFF));
  // Only values above 1 pick the second sequence, so 0 or a negative number drives drawer 1.
  return NumGaveta > 1 ? AnsiString("\x1B\x80", 2) + t : AnsiString("\x1B\x76", 2) + t;
}

AnsiString TEscBematech::ComandoInicializa() {
  return AnsiString("\x1D\xF9\x20\x00", 4) + TPosPrinterClass::ComandoInicializa();
}

void TEscBematech::LerStatus(TPosPrinterStatus& AStatus) {
  try {
    const AnsiString ret = PosPrinter()->TxRx(AnsiString("\x1D\xF8\x31", 3), 5, 0, false);
    // Only the first two bytes are decoded. A shorter answer is turned into stErroLeitura by the
    // catch below.
    if (ret.size() < 2) throw EPosPrinterException("Leitura Status, retorno inválido");

    const uint8_t b1 = static_cast<uint8_t>(ret[0]);
    if (BitLigado(b1, 2)) AStatus.Include(stImprimindo);
    if (BitLigado(b1, 3)) AStatus.Include(stOffLine);
    if (BitLigado(b1, 4)) AStatus.Include(stImprimindo);

    const uint8_t b2 = static_cast<uint8_t>(ret[1]);
    if (BitLigado(b2, 1)) AStatus.Include(stPoucoPapel);
    if (BitLigado(b2, 2)) AStatus.Include(stSemPapel);
    // This bit and bit 7 are active when clear: a zero bit 4 means drawer open, and a zero bit 7
    // means cover open.
    if (!BitLigado(b2, 4)) AStatus.Include(stGavetaAberta);
    if (BitLigado(b2, 5)) AStatus.Include(stSemPapel);
    if (BitLigado(b2, 6)) AStatus.Include(stErro);
    if (!BitLigado(b2, 7)) AStatus.Include(stTampaAberta);
  } catch (const std::exception&) {
    AStatus.Include(stErroLeitura);
  }
}

std::string TEscBematech::LerInfo() {
  TPosPrinterEngine& e = *PosPrinter();
  // Cleared first, so entries from an earlier read do not survive.
  Info().Clear();
  AddInfo("Modelo", e.TxRx(AnsiString("\x1D\xF9\x27\x00", 4), 10, 0, false));
  AddInfo("Serial", e.TxRx(AnsiString("\x1D\xF9\x27\x01", 4), 0, 0, false));
  AddInfo("Firmware", e.TxRx(AnsiString("\x1D\xF9\x27\x03", 4), 3, 0, false));

  const AnsiString status = e.TxRx(AnsiString("\x1D\xF8\x31", 3), 5, 0, false);
  // The cutter is present when bit 2 of the third status byte is clear. An answer shorter than 3
  // bytes adds no Guilhotina entry.
  if (status.size() >= 3) AddInfo("Guilhotina", !BitLigado(static_cast<uint8_t>(status[2]), 2));
  return Info().Text();
}

AnsiString TEscBematech::ComandoImprimirImagemRasterStr(const AnsiString& RasterStr, int AWidth,
                                                        int AHeight) {
  return ComandoImprimirImagemColumnStr(*this, RasterStr, AWidth, AHeight, true);
}

void TEscBematech::VerificarKeyCodes() {
  const TConfigLogo& l = PosPrinter()->ConfigLogo();
  if (l.KeyCode1 != 1 || l.KeyCode2 != 0)
    throw EPosPrinterException("Bematech apenas aceitas KeyCode1=1, KeyCode2=0");
}

AnsiString TEscBematech::ComandoLogo() {
  const TConfigLogo& l = PosPrinter()->ConfigLogo();
  // With KeyCode2 set, both keys are combined into one number. Otherwise KeyCode1 alone is
  // adjusted by AjustarKeyCodeUnico.
  const int k = l.KeyCode2 != 0 ? KeyCodesComoNumero(l.KeyCode1, l.KeyCode2, 1)
                                : AjustarKeyCodeUnico(l.KeyCode1);
  // Bit 0 is set when FatorX > 1 and bit 1 when FatorY > 1. FatorX 2 with FatorY 1 gives 1, and
  // both above 1 gives 3.
  int m = 0;
  if (l.FatorX > 1) m += 1;
  if (l.FatorY > 1) m += 2;
  return AnsiString("\x1C\x70", 2) + text::AnsiChr(k) + text::AnsiChr(m);
}

AnsiString TEscBematech::ComandoGravarLogoRasterStr(const AnsiString& RasterStr, int AWidth,
                                                    int AHeight) {
  // Throws for any keys other than 1 and 0, so no partial command is produced.
  VerificarKeyCodes();
  return ComandoGravarLogoColumnStr(RasterStr, AWidth, AHeight, PosPrinter()->ConfigLogo().KeyCode1);
}

AnsiString TEscBematech::ComandoApagarLogo() {
  VerificarKeyCodes();
  // The legacy command has no erase: store a blank 1 x 1 image over it.
  return ComandoGravarLogoColumnStr(AnsiString(1, '\0'), 1, 1, PosPrinter()->ConfigLogo().KeyCode1);
}

}  // namespace pos::escpos
