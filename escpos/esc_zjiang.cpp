#include "escpos/esc_zjiang.h"

#include <algorithm>

namespace pos::escpos {

TEscZJiang::TEscZJiang(TPosPrinterEngine* AOwner) : TEscPosEpson(AOwner) {
  FModeloStr = "EscZJiang";
  TPosComandos& c = Cmd();
  c.CorteTotal = AnsiString("\x1D\x56\x01", 3);  // no full cut: cut as far as it goes
  c.Beep = AnsiString("\x1B\x42\x01\x03", 4);
  c.LigaModoPagina.clear();
  c.DesligaModoPagina.clear();
  c.ImprimePagina.clear();

  TagsNaoSuportadas().insert(
      TagsNaoSuportadas().end(),
      {"<mp>", "</mp>", "</mp_imprimir>", "<mp_direcao>", "<mp_esquerda>", "<mp_topo>",
       "<mp_largura>", "<mp_altura>", "<mp_espaco>", "</mp_configurar>"});
}

AnsiString TEscZJiang::ComandoQrCode(const AnsiString& ACodigo) {
  const TConfigQRCode& q = PosPrinter()->ConfigQRCode();
  const char nivel = LetraNivelQRCode(q.ErrorLevel());
  return AnsiString("\x1B\x5A\x00", 3) + nivel + text::AnsiChr(std::min(q.LarguraModulo(), 8)) +
         LE16Campo(static_cast<int64_t>(ACodigo.size()), "Tamanho do QRCode") + ACodigo;
}

void TEscZJiang::VerificarKeyCodes() {
  const TConfigLogo& l = PosPrinter()->ConfigLogo();
  if (l.KeyCode1 != 1 || l.KeyCode2 != 0)
    throw EPosPrinterException(ModeloStr() + " apenas aceitas KeyCode1=1, KeyCode2=0");
}

}  // namespace pos::escpos
