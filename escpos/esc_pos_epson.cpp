/*
 * Builds the reference ESC/POS byte sequences and the shared helpers that other models call
 * directly. The length of each variable part (barcode data, QR data, image width and height,
 * graphics blocks) is checked or cut to its field before the command is assembled. Logos and
 * images take one of two paths, chosen by KeyCode2: zero selects the legacy single-key commands
 * (FS p, FS q, ESC * slices), any other value selects GS ( L with a two-byte key that
 * VerificarKeyCodes checks first. Status and information reads go through the engine's TxRx and
 * turn the reply bytes into status members and info entries.
 */
#include "escpos/esc_pos_epson.h"

#include <algorithm>
#include <vector>

#include "escpos/raster_image.h"
#include "text/ascii.h"
#include "text/numbers.h"

namespace pos::escpos {

namespace {

// Each int becomes one byte, so command bytes can be written as numbers.
AnsiString B(std::initializer_list<int> ABytes) {
  AnsiString s;
  for (int b : ABytes) s.push_back(static_cast<char>(b));
  return s;
}

// Index 0 is the least significant bit.
bool Bit(unsigned char AByte, int AIndex) { return (AByte >> AIndex) & 1; }

// GS k m L data: the one-byte length field limits the data to 255 bytes.
AnsiString MontarCodBarras(char m, const AnsiString& ADados, bool AMostrarCodigo, int AAltura, int ALarguraLinha) {
  // Checked before any byte is built, so an oversized payload never produces a partial command.
  if (ADados.size() > 255)
    throw EPosPrinterException("Código de barras com " + std::to_string(ADados.size()) +
                               " bytes excede o limite de 255 bytes do comando");
  // Zero means unset and takes the defaults: module width 2 and height 50 dots. Other values are
  // clamped, so 9 becomes 4 and a height of 300 becomes 255.
  const int w = ALarguraLinha == 0 ? 2 : std::clamp(ALarguraLinha, 1, 4);
  const int h = AAltura == 0 ? 50 : std::clamp(AAltura, 1, 255);
  // GS H 2 prints the readable text below the bars; 0 prints none.
  const int p = AMostrarCodigo ? 2 : 0;
  return B({0x1D, 0x77, w, 0x1D, 0x68, h, 0x1D, 0x48, p, 0x1D, 0x6B, static_cast<unsigned char>(m),
            static_cast<int>(ADados.size())}) +
         ADados;
}

// Code 128 data cut to what the one-byte length field can announce. A "{"
// starts a two-byte code-set or function sequence ("{A", "{{" for the
// brace itself), so the cut never separates one: the printer would take
// the lone brace as the start of a sequence and refuse the barcode.
AnsiString CortarCode128(const AnsiString& ADados) {
  // Example: 300 bytes with a "{" at index 254. At 254 the pair would end at 256, past 255, so the
  // loop stops and 254 bytes are kept.
  constexpr size_t kMax = 255;
  if (ADados.size() <= kMax) return ADados;
  size_t fim = 0;
  while (fim < ADados.size()) {
    // A "{" in the last byte has no partner and counts as a single byte.
    const size_t passo = (ADados[fim] == '{' && fim + 1 < ADados.size()) ? 2 : 1;
    if (fim + passo > kMax) break;
    fim += passo;
  }
  return ADados.substr(0, fim);
}

// The symbology byte of a tag, 0 for tags without an ESC/POS symbology.
char Simbologia(const std::string& ATag) {
  // The callers lower-case the tag first; the lookup itself is exact. Every Code 128 variant uses
  // the same byte, and the code set is carried in the data.
  static const std::pair<const char*, char> tabela[] = {
      {"<upca>", 'A'},    {"<upce>", 'B'},     {"<ean13>", 'C'},     {"<ean8>", 'D'},
      {"<code39>", 'E'},  {"<inter>", 'F'},    {"<codabar>", 'G'},   {"<code93>", 'H'},
      {"<code128>", 'I'}, {"<code128b>", 'I'}, {"<code128a>", 'I'},  {"<code128c>", 'I'},
      {"<msi>", 'R'}};
  for (const auto& [tag, m] : tabela)
    if (ATag == tag) return m;
  return 0;
}

}  // namespace

AnsiString LE16Campo(int64_t AValue, const char* AField) {
  // Range is checked on the 64-bit value before narrowing, so sizes past int range are still
  // rejected. Example: 300 becomes bytes 0x2C 0x01.
  if (AValue < 0 || AValue > 0xFFFF)
    throw EPosPrinterException(std::string(AField) + " fora do limite do comando (0 a 65535): " +
                               std::to_string(AValue));
  return text::IntToLEStr(AValue, 2);
}

AnsiString ComandoBlocoGraficoEscPos(const AnsiString& ABloco) {
  // 65535 bytes still fit the short form; 65536 switches to GS 8 L.
  if (ABloco.size() <= 0xFFFF)
    return B({0x1D, 0x28, 0x4C}) + text::IntToLEStr(static_cast<int64_t>(ABloco.size()), 2) +
           ABloco;
  if (ABloco.size() > 0xFFFFFFFFull)
    throw EPosPrinterException("Bloco gráfico de " + std::to_string(ABloco.size()) + " bytes excede o limite do comando");
  return B({0x1D, 0x38, 0x4C}) + text::IntToLEStr(static_cast<int64_t>(ABloco.size()), 4) + ABloco;
}

AnsiString ComandoCodBarrasEscPosEpson(const std::string& ATag, const AnsiString& ACodigo,
                                       bool AMostrarCodigo, int AAltura, int ALarguraLinha) {
  // Case-insensitive: "<EAN13>" maps like "<ean13>".
  const std::string tag = text::LowerAscii(ATag);
  const char m = Simbologia(tag);
  // Unknown tags return the text unchanged, so it prints as plain text.
  if (m == 0) return ACodigo;

  AnsiString dados = ACodigo;
  AnsiString prefixo = "{B";
  if (tag == "<code128a>") {
    prefixo = "{A";
  } else if (tag == "<code128c>") {
    // Code set C carries two digits per byte.
    prefixo = "{C";
    // Non-digits are dropped. Example: "12-345" gives "12345", padded to "012345", packed into
    // bytes 1, 23 and 45.
    std::string digitos;
    for (char c : ACodigo)
      if (c >= '0' && c <= '9') digitos.push_back(c);
    if (digitos.size() % 2 != 0) digitos.insert(digitos.begin(), '0');
    dados.clear();
    for (size_t i = 0; i < digitos.size(); i += 2)
      dados.push_back(static_cast<char>((digitos[i] - '0') * 10 + (digitos[i + 1] - '0')));
  }
  if (m == 'I') {
    // Data that already begins with "{" keeps the caller's own code-set selection. A packed C byte
    // is at most 99, so packed data always gets the prefix.
    if (dados.empty() || dados[0] != '{') dados = prefixo + dados;
    // The prefix takes two of the 255 bytes: long data loses its tail
    // rather than the whole ticket its barcode.
    dados = CortarCode128(dados);
  }
  return MontarCodBarras(m, dados, AMostrarCodigo, AAltura, ALarguraLinha);
}

AnsiString ComandoCodBarrasEscPosNo128ABC(const std::string& ATag, const AnsiString& ACodigo,
                                          bool AMostrarCodigo, int AAltura, int ALarguraLinha) {
  std::string tag = text::LowerAscii(ATag);
  if (tag == "<code128a>" || tag == "<code128b>" || tag == "<code128c>") tag = "<code128>";
  if (tag != "<code128>") return ComandoCodBarrasEscPosEpson(tag, ACodigo, AMostrarCodigo, AAltura, ALarguraLinha);
  // These printers take Code 128 without a code-set prefix; a code-set
  // selection given in the data ("{A" etc.) is dropped, and the length
  // byte counts what is actually sent.
  AnsiString dados = ACodigo;
  // The two bytes "{X" are removed whatever the second one is; a lone "{" is removed too.
  if (!dados.empty() && dados[0] == '{') dados.erase(0, 2);
  // The cut comes after the prefix removal, so no sequence is cut off at the end, and the 255-byte
  // check in MontarCodBarras never fires here.
  if (dados.size() > 255) dados.resize(255);
  return MontarCodBarras('I', dados, AMostrarCodigo, AAltura, ALarguraLinha);
}

AnsiString ComandoImprimirImagemColumnStr(TPosPrinterClass& APosPrinter, const AnsiString& RasterStr,
                                          int AWidth, int AHeight, bool AddLF) {
  (void)AHeight;  // the slices carry the height
  // Division by the row width follows, so a zero or negative width is refused first.
  if (AWidth < 1) throw EPosImage("RasterStrToAscII: AWidth é obrigatório");
  // ESC * 33 takes 3 bytes per column: an image of fewer than 3 rows gets
  // blank rows, or the slicer would make 1-byte columns. Each slice holds
  // the width rounded up to whole bytes, and that is the count announced,
  // so the printer reads exactly the columns sent.
  const size_t bytesPorLinha = (static_cast<size_t>(AWidth) + 7) / 8;
  AnsiString raster = RasterStr;
  if (raster.size() / bytesPorLinha < 3) raster.resize(3 * bytesPorLinha, '\0');
  const AnsiString colunas = LE16Campo(static_cast<int64_t>(bytesPorLinha * 8), "Largura da imagem");
  std::vector<AnsiString> fatias;
  RasterStrToColumnStr(raster, AWidth, fatias, 3);
  // 16 dots of line spacing are set before the slices. Afterwards the spacing is restored through
  // ComandoEspacoEntreLinhas, so a model's own spacing command is used.
  AnsiString out = APosPrinter.ComandoEspacoEntreLinhas(16);
  for (const AnsiString& fatia : fatias) {
    out += B({0x1B, 0x2A, 0x21}) + colunas + fatia;
    if (AddLF) out += "\x0A";
  }
  out += APosPrinter.ComandoEspacoEntreLinhas(APosPrinter.PosPrinter()->EspacoEntreLinhas());
  return out;
}

AnsiString ComandoGravarLogoColumnStr(const AnsiString& RasterStr, int AWidth, int AHeight, uint8_t KeyCode) {
  // Key codes are converted by AjustarKeyCodeUnico before they reach this point, so '1' and 1 both
  // pass.
  if (KeyCode != 1)
    throw EPosPrinterException("PosPrinter gravando Logo em modo Legado (FS q), somente aceita a posição \"1\"");
  // The height is rounded up to whole bytes. Example: width 100 and height 20 give y = 3 and a
  // total of 2400, and the data is padded with zero bytes to that size.
  const int64_t y = (static_cast<int64_t>(AHeight) + 7) / 8;
  const AnsiString campoX = LE16Campo(AWidth, "Largura do logo");
  const AnsiString campoY = LE16Campo(y, "Altura do logo em bytes");
  const int64_t total = static_cast<int64_t>(AWidth) * y * 8;
  if (total > kMaxImagePixels)
    throw EPosPrinterException("Logo de " + std::to_string(total) + " bytes excede o tamanho máximo");

  std::vector<AnsiString> fatias;
  RasterStrToColumnStr(RasterStr, AWidth, fatias, 0);
  AnsiString dados;
  for (const AnsiString& f : fatias) dados += f;
  if (static_cast<int64_t>(dados.size()) < total) dados.resize(static_cast<size_t>(total), '\0');
  // FS q 1 defines a single logo.
  return B({0x1C, 0x71, 0x01}) + campoX + campoY + dados;
}

uint8_t AjustarKeyCodeUnico(uint8_t AKeyCode) {
  // Example: '1' (49) becomes 1; the byte 1 stays 1.
  if (AKeyCode >= '0' && AKeyCode <= '9') return static_cast<uint8_t>(AKeyCode - '0');
  return AKeyCode;
}

int KeyCodesComoNumero(uint8_t AKeyCode1, uint8_t AKeyCode2, int ADefault) {
  // The two bytes form a two-character string; leading blanks are trimmed before parsing.
  const std::string s{static_cast<char>(AKeyCode1), static_cast<char>(AKeyCode2)};
  int valor = 0;
  return text::ParseInt(text::TrimStartView(s, " "), valor) ? valor : ADefault;
}

char LetraNivelQRCode(int AErrorLevel) {
  // Levels 0 to 3 give L, M, Q and H.
  switch (AErrorLevel) {
    case 1: return 'M';
    case 2: return 'Q';
    case 3: return 'H';
    default: return 'L';
  }
}

// ---- TEscPosEpson ----------------------------------------------------------------------

TEscPosEpson::TEscPosEpson(TPosPrinterEngine* AOwner) : TPosPrinterClass(AOwner) {
  // Fills the whole sequence table with the standard ESC/POS commands. MSI and italic are marked
  // unsupported, because this set has no MSI symbology and no italic command.
  FModeloStr = "EscPosEpson";
  TPosComandos& c = Cmd();
  c.Zera = B({0x1B, 0x40});
  c.PuloDeLinha = B({0x0A});
  c.PuloDePagina = B({0x0C});
  c.EspacoEntreLinhasPadrao = B({0x1B, 0x32});
  c.EspacoEntreLinhas = B({0x1B, 0x33});
  c.FonteNormal = B({0x1B, 0x21, 0x00});
  c.FonteA = B({0x1B, 0x4D, 0x00});
  c.FonteB = B({0x1B, 0x4D, 0x01});
  c.LigaNegrito = B({0x1B, 0x45, 0x01});
  c.DesligaNegrito = B({0x1B, 0x45, 0x00});
  c.LigaExpandido = B({0x1D, 0x21, 0x10});
  c.DesligaExpandido = B({0x1D, 0x21, 0x00});
  c.LigaAlturaDupla = B({0x1D, 0x21, 0x01});
  c.DesligaAlturaDupla = B({0x1D, 0x21, 0x00});
  c.LigaSublinhado = B({0x1B, 0x2D, 0x01});
  c.DesligaSublinhado = B({0x1B, 0x2D, 0x00});
  c.LigaInvertido = B({0x1D, 0x42, 0x01});
  c.DesligaInvertido = B({0x1D, 0x42, 0x00});
  c.LigaCondensado = B({0x0F});
  c.DesligaCondensado = B({0x12});
  c.AlinhadoEsquerda = B({0x1B, 0x61, 0x00});
  c.AlinhadoCentro = B({0x1B, 0x61, 0x01});
  c.AlinhadoDireita = B({0x1B, 0x61, 0x02});
  c.CorteTotal = B({0x1D, 0x56, 0x00});
  c.CorteParcial = B({0x1D, 0x56, 0x01});
  // The buzzer uses ESC ( A.
  c.Beep = B({0x1B, 0x28, 0x41, 0x05, 0x00, 0x61, 0x64, 0x01, 0x32, 0x32});
  c.LigaModoPagina = B({0x1B, 0x4C});
  c.DesligaModoPagina = B({0x1B, 0x53});
  c.ImprimePagina = B({0x1B, 0x0C});
  TagsNaoSuportadas().push_back("<msi>");
  TagsNaoSuportadas().push_back("<i>");
  TagsNaoSuportadas().push_back("</i>");
}

AnsiString TEscPosEpson::ComandoCodBarras(const std::string& ATag, const AnsiString& ACodigo) {
  const TConfigBarras& cfg = PosPrinter()->ConfigBarras();
  return ComandoCodBarrasEscPosEpson(ATag, ACodigo, cfg.MostrarCodigo, cfg.Altura, cfg.LarguraLinha);
}

AnsiString TEscPosEpson::ComandoQrCode(const AnsiString& ACodigo) {
  const TConfigQRCode& cfg = PosPrinter()->ConfigQRCode();
  const AnsiString tamanho = LE16Campo(static_cast<int64_t>(ACodigo.size()) + 3, "Tamanho do QRCode");
  // Sends model (fn 'A', with '0' plus Tipo), module size, error level, data store and print. The
  // store length adds 3 for its cn, fn and m bytes, so at most 65532 data bytes fit.
  return B({0x1D, 0x28, 0x6B, 0x04, 0x00, 0x31, 0x41, '0' + cfg.Tipo(), 0x00}) +
         B({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x43, cfg.LarguraModulo()}) +
         B({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x45, '0' + cfg.ErrorLevel()}) +
         B({0x1D, 0x28, 0x6B}) + tamanho + B({0x31, 0x50, 0x30}) + ACodigo +
         B({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x30});
}

AnsiString TEscPosEpson::ComandoPaginaCodigo(TPosPaginaCodigo APagCodigo) {
  switch (APagCodigo) {
    case pc437: return B({0x1B, 0x74, 0});
    case pc850: return B({0x1B, 0x74, 2});
    case pc852: return B({0x1B, 0x74, 18});
    case pc860: return B({0x1B, 0x74, 3});
    case pc1252: return B({0x1B, 0x74, 16});
    case pcNone:
    // These code pages send no selection command; the return after the switch covers values
    // outside the enum.
    case pcUTF8: return {};
  }
  return {};
}

AnsiString TEscPosEpson::ComandoGaveta(int NumGaveta) {
  const TConfigGaveta& cfg = PosPrinter()->ConfigGaveta();
  // Drawer 1 or lower uses pin 0, and any higher number uses pin 1. The on and off pulse times
  // come from the engine's drawer settings.
  return B({0x1B, 0x70, NumGaveta > 1 ? 1 : 0, cfg.TempoON, cfg.TempoOFF});
}

AnsiString TEscPosEpson::ComandoFonte(TPosTipoFonte TipoFonte, bool Ligar) {
  // This is a copy of the engine's current set with the requested change applied, so the command
  // reflects the state after the call.
  TPosFonte fonte = PosPrinter()->FonteStatus();
  if (Ligar)
    fonte.Include(TipoFonte);
  else
    fonte.Exclude(TipoFonte);

  switch (TipoFonte) {
    case ftNormal:
    case ftInvertido:
    case ftItalico:
    // These types are left to the base class's individual sequences.
    case ftFonteB: return TPosPrinterClass::ComandoFonte(TipoFonte, Ligar);
    default: break;
  }
  // ESC ! carries condensed, bold, double height, double width and
  // underline in one byte, so the byte is rebuilt from every attribute on.
  int n = 0;
  if (fonte.Contains(ftCondensado)) n |= 0x01;
  if (fonte.Contains(ftNegrito)) n |= 0x08;
  if (fonte.Contains(ftAlturaDupla)) n |= 0x10;
  if (fonte.Contains(ftExpandido)) n |= 0x20;
  // Example: turning bold on while underline is already on gives n = 0x88.
  if (fonte.Contains(ftSublinhado)) n |= 0x80;
  AnsiString out = B({0x1B, 0x21, n});
  // Inverted and italic are outside ESC !, so they are sent again after it; without this, the
  // rebuild would leave them off.
  if (fonte.Contains(ftInvertido)) out += Cmd().LigaInvertido;
  if (fonte.Contains(ftItalico)) out += Cmd().LigaItalico;
  return out;
}

AnsiString TEscPosEpson::ComandoModoImpressao(TPosTipoFonte TipoFonte, bool Ligar, bool AFonteBNoBit0) {
  // The engine keeps its own record; this copy only shows the result.
  TPosFonte f = PosPrinter()->FonteStatus();
  if (Ligar) f.Include(TipoFonte); else f.Exclude(TipoFonte);

  int n = 0;
  // Example: with AFonteBNoBit0 and font B on, bit 0 is set even when condensed is off.
  if (f.Contains(ftCondensado) || (AFonteBNoBit0 && f.Contains(ftFonteB))) n |= 0x01;
  if (f.Contains(ftNegrito)) n |= 0x08;
  if (f.Contains(ftAlturaDupla)) n |= 0x10;
  if (f.Contains(ftExpandido)) n |= 0x20;
  if (f.Contains(ftItalico)) n |= 0x40;
  if (f.Contains(ftSublinhado)) n |= 0x80;
  AnsiString r = AnsiString("\x1B\x21", 2) + text::AnsiChr(n);
  if (f.Contains(ftInvertido)) r += Cmd().LigaInvertido;
  return r;
}

AnsiString TEscPosEpson::ComandoConfiguraModoPagina() {
  const TConfigModoPagina& cfg = PosPrinter()->ConfigModoPagina();
  int d = 0;
  // ESC T numbers the directions 0 to 3 in this order: left to right, bottom to top, right to
  // left, top to bottom.
  switch (cfg.Direcao) {
    case dirEsquerdaParaDireita: d = 0; break;
    case dirTopoParaBaixo: d = 3; break;
    case dirDireitaParaEsquerda: d = 2; break;
    case dirBaixoParaTopo: d = 1; break;
  }
  // ESC W takes the left, top, width and height in that order, two bytes each.
  return B({0x1B, 0x54, d}) + ComandoEspacoEntreLinhas(cfg.EspacoEntreLinhas) + B({0x1B, 0x57}) +
         text::IntToLEStr(cfg.Esquerda, 2) + text::IntToLEStr(cfg.Topo, 2) +
         text::IntToLEStr(cfg.Largura, 2) + text::IntToLEStr(cfg.Altura, 2);
}

AnsiString TEscPosEpson::ComandoPosicionaModoPagina(TPoint APoint) {
  // ESC $ sets the absolute horizontal position, and GS $ sets the vertical one.
  return B({0x1B, 0x24}) + text::IntToLEStr(APoint.X, 2) + B({0x1D, 0x24}) +
         text::IntToLEStr(APoint.Y, 2);
}

AnsiString TEscPosEpson::ComandoEsperaCheque(uint8_t SegundosEspera) {
  // The wait is in tenths of a second in one byte: longer waits take the
  // longest the printer accepts rather than wrapping round to a short one.
  const int t = std::min(static_cast<int>(SegundosEspera) * 10, 255);
  return B({0x1B, 0x3D, 0x01, 0x1B, 0x66, 0x00, t, 0x1B, 0x4A, 0x00});
}

AnsiString TEscPosEpson::ComandoCarregaCheque(bool LerCMC7, uint8_t SegundosEspera) {
  AnsiString out = LerCMC7 ? ComandoLerCMC7(SegundosEspera) : ComandoEsperaCheque(SegundosEspera);
  // After the wait or the CMC7 read, two GS ( G settings follow.
  return out + B({0x1D, 0x28, 0x47, 0x02, 0x00, 0x30, 0x04}) + B({0x1D, 0x28, 0x47, 0x02, 0x00, 0x54, 0x01});
}

AnsiString TEscPosEpson::ComandoLerCMC7(uint8_t SegundosEspera) {
  return ComandoEsperaCheque(SegundosEspera) +
         B({0x1C, 0x28, 0x66, 0x08, 0x00, 0x00, 0xFF, 0x01, 0x01, 0x02, 0x01, 0x03, 0x00}) +
         B({0x1C, 0x61, 0x30, 0x01});
}

AnsiString TEscPosEpson::ComandoEjetarCheque() {
  // After the eject sequence, page mode is left, then FS a 2 and a form feed are sent.
  return B({0x10, 0x05, 0x03, 0x18}) + Cmd().DesligaModoPagina + B({0x1C, 0x61, 0x32}) + Cmd().PuloDePagina;
}

AnsiString TEscPosEpson::LeituraCheque() { return {}; }

void TEscPosEpson::LerStatus(TPosPrinterStatus& AStatus) {
  TPosPrinterEngine* engine = PosPrinter();
  try {
    engine->SetAtivo(true);
    // A request without a reply within the time-out means the printer is
    // not answering (a dead network printer, a serial port with nothing on
    // it): that is a failed read, never an empty, healthy status. The
    // remaining requests are not sent, each would wait the time-out again.
    auto pedir = [engine](const AnsiString& cmd, unsigned char& b) {
      // One reply byte is expected and no terminator.
      const AnsiString r = engine->TxRx(cmd, 1, 0, false);
      if (r.empty()) throw EPosPrinterException("Leitura Status, sem resposta");
      // The lambda only ever returns true or throws, so every if below runs its body.
      b = static_cast<unsigned char>(r[0]);
      return true;
    };
    unsigned char b = 0;
    if (pedir(B({0x10, 0x04, 0x01}), b)) {
      // Bit 2 clear means the drawer signal is low, reported here as open.
      if (!Bit(b, 2)) AStatus.Include(stGavetaAberta);
      if (Bit(b, 3)) AStatus.Include(stOffLine);
      if (Bit(b, 5)) AStatus.Include(stErro);
      if (Bit(b, 6)) AStatus.Include(stImprimindo);
    }
    if (pedir(B({0x10, 0x04, 0x02}), b)) {
      if (Bit(b, 2)) AStatus.Include(stTampaAberta);
      if (Bit(b, 3)) AStatus.Include(stImprimindo);
      if (Bit(b, 5)) AStatus.Include(stSemPapel);
      if (Bit(b, 6)) AStatus.Include(stErro);
    }
    if (pedir(B({0x10, 0x04, 0x04}), b)) {
      // Each condition needs both bits of its pair.
      if (Bit(b, 2) && Bit(b, 3)) AStatus.Include(stPoucoPapel);
      if (Bit(b, 5) && Bit(b, 6)) AStatus.Include(stSemPapel);
    }
    // The slip and MICR requests are sent only when TemCheque() is exactly 1.
    if (engine->TemCheque() == 1) {
      if (pedir(B({0x10, 0x04, 0x05}), b)) {
        if (!Bit(b, 2)) AStatus.Include(stSlip);
        if (Bit(b, 3)) AStatus.Include(stAguardandoSlip);
        if (!Bit(b, 5)) AStatus.Include(stTOF);
        if (!Bit(b, 6)) AStatus.Include(stBOF);
      }
      if (pedir(B({0x10, 0x04, 0x08, 0x01}), b)) {
        if (!Bit(b, 2)) AStatus.Include(stMICR);
        if (Bit(b, 3)) AStatus.Include(stAguardandoSlip);
        if (!Bit(b, 5)) AStatus.Include(stTOF);
        if (!Bit(b, 6)) AStatus.Include(stBOF);
      }
    }
  } catch (...) {
    // A time-out or a closed port: report it in the status, never raise.
    AStatus.Include(stErroLeitura);
  }
}

std::string TEscPosEpson::LerInfo() {
  TPosPrinterEngine* engine = PosPrinter();
  Info().Clear();
  // GS I answers end with a 00 terminator (BytesToRead 0 with
  // WaitForTerminator).
  AddInfo("Fabricante", engine->TxRx(B({0x1D, 0x49, 0x42}), 0, 0, true));
  AddInfo("Firmware", engine->TxRx(B({0x1D, 0x49, 0x41}), 0, 0, true));
  AddInfo("Modelo", engine->TxRx(B({0x1D, 0x49, 0x43}), 0, 0, true));
  try {
    // Some printers send the serial number without the terminator.
    AnsiString serial = engine->TxRx(B({0x1D, 0x49, 0x44}), 0, 0, true);
    // The retry resends the request and accepts a reply without a terminator; an empty serial is
    // not recorded.
    if (serial.empty()) serial = engine->TxRx(B({0x1D, 0x49, 0x44}), 0, 0, false);
    if (!serial.empty()) AddInfo("Serial", serial);
  } catch (...) {
    // Printers without a serial number may not answer at all.
  }
  // GS I 2 returns one type byte. If it is empty, the cutter, cheque, MICR and authentication
  // entries are left out.
  const AnsiString r = engine->TxRx(B({0x1D, 0x49, 0x32}), 1, 0, false);
  if (!r.empty()) {
    const unsigned char b = static_cast<unsigned char>(r[0]);
    AddInfo("Guilhotina", Bit(b, 1));
    AddInfo("Cheque", Bit(b, 3));
    AddInfo(" MICR", Bit(b, 3));
    AddInfo("Autenticacao", Bit(b, 6));
  }
  return Info().Text();
}

void TEscPosEpson::VerificarKeyCodes() {
  const TConfigLogo& cfg = PosPrinter()->ConfigLogo();
  // 32 to 126 is the printable ASCII range.
  if (cfg.KeyCode1 < 32 || cfg.KeyCode1 > 126) throw EPosPrinterException("KeyCode1 deve estar entre 32 a 126");
  if (cfg.KeyCode2 < 32 || cfg.KeyCode2 > 126) throw EPosPrinterException("KeyCode2 deve estar entre 32 a 126");
}

AnsiString TEscPosEpson::ComandoImprimirImagemRasterStr(const AnsiString& RasterStr, int AWidth, int AHeight) {
  // KeyCode2 0 selects the legacy column-slice path, with a line feed after each slice.
  if (PosPrinter()->ConfigLogo().KeyCode2 == 0)
    return ComandoImprimirImagemColumnStr(*this, RasterStr, AWidth, AHeight, true);
  // The raster goes to the print buffer (fn 112) and is then printed with fn 50. A block over
  // 65535 bytes goes out as GS 8 L.
  const AnsiString bloco = B({0x30, 0x70, 0x30, 0x01, 0x01, 0x31}) + LE16Campo(AWidth, "Largura da imagem") +
                           LE16Campo(AHeight, "Altura da imagem") + RasterStr;
  return ComandoBlocoGraficoEscPos(bloco) + B({0x1D, 0x28, 0x4C, 0x02, 0x00, 0x30, 0x32});
}

AnsiString TEscPosEpson::ComandoLogo() {
  const TConfigLogo& cfg = PosPrinter()->ConfigLogo();
  if (cfg.KeyCode2 == 0) {
    // FatorX above 1 adds 1 and FatorY above 1 adds 2. Example: 2 and 2 give m = 3.
    const int m = (cfg.FatorX > 1 ? 1 : 0) + (cfg.FatorY > 1 ? 2 : 0);
    // The legacy path skips VerificarKeyCodes; a digit character in KeyCode1 is converted to its
    // number.
    return B({0x1C, 0x70, AjustarKeyCodeUnico(cfg.KeyCode1), m});
  }
  VerificarKeyCodes();
  // GS ( L fn 69 prints the stored logo by its two key codes at the given scale.
  return B({0x1D, 0x28, 0x4C, 0x06, 0x00, 0x30, 0x45, cfg.KeyCode1, cfg.KeyCode2, cfg.FatorX, cfg.FatorY});
}

AnsiString TEscPosEpson::ComandoGravarLogoRasterStr(const AnsiString& RasterStr, int AWidth, int AHeight) {
  const TConfigLogo& cfg = PosPrinter()->ConfigLogo();
  if (cfg.KeyCode2 == 0)
    return ComandoGravarLogoColumnStr(RasterStr, AWidth, AHeight, AjustarKeyCodeUnico(cfg.KeyCode1));
  VerificarKeyCodes();
  // The definition (fn 67) holds the two key codes, the width, the height and the raster as a
  // single colour.
  const AnsiString bloco = B({0x30, 0x43, 0x30, cfg.KeyCode1, cfg.KeyCode2, 0x01}) +
                           LE16Campo(AWidth, "Largura do logo") + LE16Campo(AHeight, "Altura do logo") +
                           B({0x31}) + RasterStr + B({0x01});
  return ComandoBlocoGraficoEscPos(bloco);
}

AnsiString TEscPosEpson::ComandoApagarLogo() {
  const TConfigLogo& cfg = PosPrinter()->ConfigLogo();
  if (cfg.KeyCode2 == 0)
    return ComandoGravarLogoColumnStr(AnsiString(1, '\0'), 1, 1, AjustarKeyCodeUnico(cfg.KeyCode1));
  VerificarKeyCodes();
  // GS ( L fn 66 deletes the logo with the given key codes.
  return B({0x1D, 0x28, 0x4C, 0x04, 0x00, 0x30, 0x42, cfg.KeyCode1, cfg.KeyCode2});
}

}  // namespace pos::escpos
