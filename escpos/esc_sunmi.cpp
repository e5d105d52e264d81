#include "escpos/esc_sunmi.h"

#include <algorithm>

#include "text/ascii.h"

namespace pos::escpos {

TEscSunmi::TEscSunmi(TPosPrinterEngine* AOwner) : TEscPosEpson(AOwner) {
  FModeloStr = "EscSunmi";
  TPosComandos& c = Cmd();
  c.FonteA = AnsiString("\x1B\x4D\x00", 3);
  c.Zera = AnsiString("\x1B\x40\x1B\x4D\x00", 5);
  c.Beep = AnsiString("\x1B\x1D\x07\x31\x02\x05", 6);
  c.LigaCondensado.clear();
  c.DesligaCondensado.clear();

  TagsNaoSuportadas().insert(TagsNaoSuportadas().end(), {"</logo>", "<logo_kc1>", "<logo_kc2>",
                                                         "<logo_fatorx>", "<logo_fatory>"});
}

AnsiString TEscSunmi::ComandoFonte(TPosTipoFonte TipoFonte, bool Ligar) {
  if (TipoFonte == ftNormal || TipoFonte == ftInvertido)
    return TEscPosEpson::ComandoFonte(TipoFonte, Ligar);
  return ComandoModoImpressao(TipoFonte, Ligar, true);
}

AnsiString TEscSunmi::ComandoPaginaCodigo(TPosPaginaCodigo APagCodigo) {
  return AnsiString("\x1C\x2E", 2) + TEscPosEpson::ComandoPaginaCodigo(APagCodigo);
}

AnsiString TEscSunmi::ComandoQrCode(const AnsiString& ACodigo) {
  const TConfigQRCode& q = PosPrinter()->ConfigQRCode();
  const AnsiString funcao = AnsiString("\x1D\x28\x6B\x03\x00\x31", 6);
  const AnsiString tamanho = LE16Campo(static_cast<int64_t>(ACodigo.size()) + 3, "Tamanho do QRCode");
  return AnsiString("\x1D\x28\x6B\x04\x00\x31\x41\x00\x00", 9) + funcao + '\x43' +
         text::AnsiChr(q.LarguraModulo()) + funcao + '\x45' + text::AnsiChr('0' + q.ErrorLevel()) +
         AnsiString("\x1D\x28\x6B", 3) + tamanho + "\x31\x50\x30" + ACodigo + funcao + "\x51\x30";
}

std::string TEscSunmi::LerInfo() {
  TPosPrinterEngine& e = *PosPrinter();
  Info().Clear();
  const AnsiString firmware = e.TxRx(AnsiString("\x1D\x49\x41", 3), 0, 0, true);
  if (firmware.empty()) return "";
  AddInfo("Firmware", firmware);
  const AnsiString fabricante = e.TxRx(AnsiString("\x1D\x49\x42", 3), 0, 0, true);
  AddInfo("Fabricante", fabricante);
  const AnsiString modelo = e.TxRx(AnsiString("\x1D\x49\x43", 3), 0, 0, true);
  AddInfo("Modelo", modelo);
  AddInfo("Serial", e.TxRx(AnsiString("\x1D\x49\x44", 3), 0, 0, true));
  // GS I 2 is not answered; the models with a cutter carry "NT" in the name.
  AddInfo("Guilhotina", text::LowerAscii(fabricante).find("sunmi") != std::string::npos &&
                            text::LowerAscii(modelo).find("nt") != std::string::npos);
  return Info().Text();
}

AnsiString TEscSunmi::ComandoImprimirImagemRasterStr(const AnsiString& RasterStr, int AWidth,
                                                     int AHeight) {
  return ComandoImprimirImagemColumnStr(*this, RasterStr, AWidth, AHeight, false);
}

AnsiString TEscSunmi::ComandoLogo() { return ""; }

AnsiString TEscSunmi::ComandoGravarLogoRasterStr(const AnsiString&, int, int) { return ""; }

AnsiString TEscSunmi::ComandoApagarLogo() { return ""; }

}  // namespace pos::escpos
