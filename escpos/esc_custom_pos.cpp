/*
 * Custom printer command set built on the Epson one. The constructor blanks the beep, page-mode,
 * italic and condensed sequences, and rewrites the unsupported-tag list to match. Attribute fonts
 * are routed into the combined print-mode command. The QR code is a chain of GS ( k blocks, and
 * the info read picks the follow-up identification request from the family byte.
 */
#include "escpos/esc_custom_pos.h"

#include <algorithm>

namespace pos::escpos {

TEscCustomPos::TEscCustomPos(TPosPrinterEngine* AOwner) : TEscPosEpson(AOwner) {
  FModeloStr = "EscCustomPos";
  TPosComandos& c = Cmd();
  c.CorteTotal = "\x1B\x69";
  c.CorteParcial = "\x1B\x6D";
  // Emptied sequences make the inherited builders emit nothing for beep, page mode, italic and
  // condensed.
  c.Beep.clear();
  c.ImprimePagina.clear();
  c.LigaModoPagina.clear();
  c.DesligaModoPagina.clear();
  c.LigaItalico.clear();
  c.DesligaItalico.clear();
  c.LigaCondensado.clear();
  c.DesligaCondensado.clear();

  // Italic leaves the unsupported list because ComandoFonte sends it through the print-mode
  // command rather than through the emptied sequences.
  std::erase(TagsNaoSuportadas(), "<i>");
  std::erase(TagsNaoSuportadas(), "</i>");
  TagsNaoSuportadas().insert(
      TagsNaoSuportadas().end(),
      {"</beep>", "<mp>", "</mp>", "</mp_imprimir>", "<mp_direcao>", "<mp_esquerda>", "<mp_topo>",
       "<mp_largura>", "<mp_altura>", "<mp_espaco>", "</mp_configurar>"});
}

// Six attribute types are combined by ComandoModoImpressao (third argument false). ftNormal,
// ftInvertido and ftFonteB keep Epson's handling.
AnsiString TEscCustomPos::ComandoFonte(TPosTipoFonte TipoFonte, bool Ligar) {
  switch (TipoFonte) {
    case ftCondensado:
    case ftExpandido:
    case ftNegrito:
    case ftSublinhado:
    case ftItalico:
    case ftAlturaDupla:
      break;
    default:
      return TEscPosEpson::ComandoFonte(TipoFonte, Ligar);
  }
  return ComandoModoImpressao(TipoFonte, Ligar, false);
}

AnsiString TEscCustomPos::ComandoQrCode(const AnsiString& ACodigo) {
  const TConfigQRCode& q = PosPrinter()->ConfigQRCode();
  const AnsiString funcao = AnsiString("\x1D\x28\x6B\x03\x00\x31", 6);
  // The three bytes "\x31\x50\x31" sent before the data are counted in the length: 100 data bytes
  // give a field of 103.
  const AnsiString tamanho = LE16Campo(static_cast<int64_t>(ACodigo.size()) + 3, "Tamanho do QRCode");
  // The blocks go in order: type (0 when Tipo is 2, otherwise 1), module width raised to at least
  // 2 (1 sends 2), error level, the stored data, and finally the print block.
  return funcao + '\x41' + text::AnsiChr(q.Tipo() == 2 ? 0 : 1) + funcao + '\x42' +
         text::AnsiChr(std::max(q.LarguraModulo(), 2)) + funcao + '\x45' +
         text::AnsiChr(q.ErrorLevel()) + AnsiString("\x1D\x28\x6B", 3) + tamanho + "\x31\x50\x31" +
         ACodigo + funcao + "\x51\x31";
}

AnsiString TEscCustomPos::ComandoConfiguraModoPagina() { return ""; }

void TEscCustomPos::VerificarKeyCodes() {
  const TConfigLogo& l = PosPrinter()->ConfigLogo();
  if (l.KeyCode1 != 1 || l.KeyCode2 != 0)
    throw EPosPrinterException("Custom apenas aceitas KeyCode1=1, KeyCode2=0");
}

AnsiString TEscCustomPos::ComandoImprimirImagemRasterStr(const AnsiString& RasterStr, int AWidth,
                                                         int AHeight) {
  return ComandoImprimirImagemColumnStr(*this, RasterStr, AWidth, AHeight, true);
}

AnsiString TEscCustomPos::ComandoGravarLogoRasterStr(const AnsiString&, int, int) {
  // Always throws, whatever the arguments.
  throw EPosPrinterException("Comando GravarLogoRasterStr ainda não suportado na CustomPos");
}

AnsiString TEscCustomPos::ComandoApagarLogo() {
  throw EPosPrinterException("Comando ApagarLogo ainda não suportado na CustomPos");
}

std::string TEscCustomPos::LerInfo() {
  TPosPrinterEngine& e = *PosPrinter();
  Info().Clear();
  AddInfo("Fabricante", "CUSTOM");
  AddInfo("Firmware", e.TxRx(AnsiString("\x1D\x49\x03", 3), 4, 0, false));

  // The family byte (GS I 1) says which request carries the model code.
  std::string modelo;
  AnsiString r = e.TxRx(AnsiString("\x1D\x49\x01", 3), 1, 0, false);
  if (r == "\x8E" || r == "\xFF") {
    r = e.TxRx(AnsiString("\x1D\x49\xFF", 3), 2, 0, false);
    if (r == "\x02\x0A") modelo = "K3";
    else if (r == "\x02\x29") modelo = "Q3X";
    else if (r == "\x02\x4F") modelo = "Q3X ETH";
  } else if (r == "_" || r == "e") {
    r = e.TxRx(AnsiString("\x1D\x49\x05", 3), 1, 0, false);
    if (r == "\xBC") modelo = "KUBE II";
    else if (r == "\xA6") modelo = "KUBE II ETH";
  }
  // When no known code matched, the raw last answer is stored instead, with unprintable bytes
  // translated.
  if (modelo.empty()) modelo = text::TranslateUnprintable(r);
  AddInfo("Modelo", modelo);

  r = e.TxRx(AnsiString("\x1D\x49\x02", 3), 1, 0, false);
  // Cutter present when bit 0x02 of the answer is set. An empty answer adds no Guilhotina entry.
  if (!r.empty()) AddInfo("Guilhotina", (static_cast<uint8_t>(r[0]) & 0x02) != 0);
  return Info().Text();
}

}  // namespace pos::escpos
