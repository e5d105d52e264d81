/*
 * Daruma command set with its own sequence table. The condensed column ratio depends on the model
 * number. Configurar, on a port that can answer, reads the printer info, applies its column count,
 * and sends a configuration block directly to the device. Until that succeeds, each
 * ComandoInicializa prefixes a default block instead. The barcode and QR builders clamp the
 * engine's settings into the printer's ranges, and the QR builder can raise the stored module
 * width for later codes.
 */
#include "escpos/esc_daruma.h"

#include <algorithm>
#include <map>

#include "escpos/esc_pos_epson.h"
#include "text/ascii.h"
#include "text/numbers.h"

namespace pos::escpos {

namespace {

// Ratios for models up to UltimoModeloFonteLarga and for those above it.
constexpr double CondensadaPadrao = 0.8421;
constexpr double CondensadaEstreita = 0.75;
// Models numbered above this print the narrow condensed font.
constexpr int UltimoModeloFonteLarga = 20000;

// A whole decimal number (leading blanks and a sign allowed), or ADefault.
int TextoParaInteiro(const std::string& s, int ADefault) {
  int valor = 0;
  // " 48" gives 48; "abc" or an empty string gives ADefault.
  return text::ParseInt(text::TrimStartView(s, " "), valor) ? valor : ADefault;
}

// The character at a position counted from 1, or empty past the end.
AnsiString CaractereEm(const AnsiString& s, size_t APos) {
  // CaractereEm("ABC", 3) gives "C"; position 4 gives an empty string.
  return APos <= s.size() ? s.substr(APos - 1, 1) : AnsiString();
}

}  // namespace

TEscDaruma::TEscDaruma(TPosPrinterEngine* AOwner) : TPosPrinterClass(AOwner) {
  FModeloStr = "EscDaruma";
  // Starts with the standard ratio; Configurar may switch it to the narrow one.
  RazaoColunaFonte().Condensada = CondensadaPadrao;

  TPosComandos& c = Cmd();
  c.Zera = "\x1B\x40";
  c.EspacoEntreLinhasPadrao = "\x1B\x32";
  c.EspacoEntreLinhas = "\x1B\x33";
  c.FonteNormal = AnsiString("\x1B\x21\x00\x12", 4);
  c.FonteA = "\x14";
  c.FonteB = "\x1B\x0F";
  c.LigaNegrito = "\x1B\x45";
  c.DesligaNegrito = "\x1B\x46";
  c.LigaExpandido = AnsiString("\x1B\x57\x01", 3);
  c.DesligaExpandido = AnsiString("\x1B\x57\x00", 3);
  c.LigaAlturaDupla = AnsiString("\x1B\x77\x01", 3);
  c.DesligaAlturaDupla = AnsiString("\x1B\x77\x00", 3);
  c.LigaSublinhado = AnsiString("\x1B\x2D\x01", 3);
  c.DesligaSublinhado = AnsiString("\x1B\x2D\x00", 3);
  c.LigaItalico = AnsiString("\x1B\x34\x01", 3);
  c.DesligaItalico = AnsiString("\x1B\x34\x00", 3);
  c.LigaCondensado = "\x1B\x0F";
  c.DesligaCondensado = "\x12";
  c.AlinhadoEsquerda = AnsiString("\x1B\x6A\x00", 3);
  c.AlinhadoCentro = AnsiString("\x1B\x6A\x01", 3);
  c.AlinhadoDireita = AnsiString("\x1B\x6A\x02", 3);
  c.CorteTotal = "\x1B\x6D";
  c.CorteParcial = "\x1B\x6D";
  c.Beep = "\x07";

  TagsNaoSuportadas().insert(TagsNaoSuportadas().end(), {"<code128c>", "<mp>"});
}

AnsiString TEscDaruma::ComandoConfiguraDaruma(char Byte30) {
  // Forty bytes follow the two-byte header: 30 'X', the chosen byte at position 31, then 9 'X'.
  return AnsiString("\x1B\xC6", 2) + AnsiString(30, 'X') + Byte30 + AnsiString(9, 'X');
}

void TEscDaruma::Configurar() {
  // Cleared first, so a LerInfo that throws leaves the printer unconfigured and the next
  // initialisation sends the default block.
  FConfigurado = false;
  TPosPrinterEngine& e = *PosPrinter();
  // Only ports that answer can tell the model; on a spooler queue the
  // default block goes out with the first initialisation instead.
  if (!(e.IsSerialPort() || e.IsTCPPort() || e.IsDLLPort())) return;

  LerInfo();
  // The engine's column count follows the reported "Colunas". An unparseable value keeps the
  // current count.
  e.SetColunasFonteNormal(TextoParaInteiro(Info().Value("Colunas"), e.ColunasFonteNormal()));
  // A missing or unreadable model reads as 0 and gets the standard font.
  const int modelo = TextoParaInteiro(Info().Value("Modelo"), 0);

  char byte30;
  // Model "20001" selects 0.75 and byte '0'; model "2000" keeps 0.8421 and byte '1'.
  if (modelo > UltimoModeloFonteLarga) {
    RazaoColunaFonte().Condensada = CondensadaEstreita;
    byte30 = '0';
  } else {
    RazaoColunaFonte().Condensada = CondensadaPadrao;
    byte30 = '1';
  }
  // Sent straight to the device rather than returned, and only then marked as configured.
  e.EnviarStringDevice(ComandoConfiguraDaruma(byte30));
  FConfigurado = true;
}

AnsiString TEscDaruma::ComandoInicializa() {
  // The unconfigured prefix uses byte '1', the same setting Configurar picks for models with the
  // standard font.
  AnsiString r = FConfigurado ? AnsiString() : ComandoConfiguraDaruma('1');
  return r + TPosPrinterClass::ComandoInicializa();
}

AnsiString TEscDaruma::ComandoCodBarras(const std::string& ATag, const AnsiString& ACodigo) {
  static const std::map<std::string, int> tipos = {
      {"<ean13>", 1},     {"<ean8>", 2},      {"<std>", 3},      {"<inter>", 4},
      {"<code128>", 5},   {"<code128a>", 5},  {"<code128b>", 5}, {"<code128c>", 5},
      {"<code39>", 6},    {"<code93>", 7},    {"<upca>", 8},     {"<codabar>", 9},
      {"<msi>", 10},      {"<code11>", 11}};
  const auto tipo = tipos.find(ATag);
  // An unknown tag returns the code text unchanged, as the base class does.
  if (tipo == tipos.end()) return ACodigo;

  // The data field ends at the first zero byte: one inside the data would
  // cut the code short and send the rest to the printer as commands.
  if (ACodigo.find('\0') != AnsiString::npos)
    throw EPosPrinterException("Código de barras com o byte 00 não pode ser enviado a este modelo");
  const TConfigBarras& b = PosPrinter()->ConfigBarras();
  // Zero selects the lower bound. Other values are clamped: width 1 gives 2 and 9 gives 5; height
  // 30 gives 50 and 300 gives 200.
  const int largura = b.LarguraLinha == 0 ? 2 : std::clamp(b.LarguraLinha, 2, 5);
  const int altura = b.Altura == 0 ? 50 : std::clamp(b.Altura, 50, 200);
  return AnsiString("\x1B\x62", 2) + text::AnsiChr(tipo->second) + text::AnsiChr(largura) +
         text::AnsiChr(altura) + text::AnsiChr(b.MostrarCodigo ? 1 : 0) + ACodigo +
         AnsiString(1, '\0');
}

AnsiString TEscDaruma::ComandoQrCode(const AnsiString& ACodigo) {
  TConfigQRCode& q = PosPrinter()->ConfigQRCode();
  const int64_t tamanho = static_cast<int64_t>(ACodigo.size());
  // The length field counts the data plus 2. Oversized data throws here, before the stored module
  // width can change.
  const AnsiString campoTamanho = LE16Campo(tamanho + 2, "Tamanho do QRCode");

  // Zero selects 5, other widths are clamped into 3..7 (2 sends 3). This is taken before the
  // long-code check below.
  const int modulo = q.LarguraModulo() == 0 ? 5 : std::clamp(q.LarguraModulo(), 3, 7);
  char nivel;
  switch (q.ErrorLevel()) {
    case 1: nivel = 'M'; break;
    case 2: nivel = 'Q'; break;
    case 3: nivel = 'H'; break;
    // Level 0, or any value outside 1..3, sends a zero byte.
    default: nivel = '\0'; break;
  }
  // Long codes are unreadable with small modules or the lowest level: the
  // level is raised for this code, the module size from the next one on.
  if (tamanho > 256) {
    // Changes the engine's shared QR record, so the wider module stays for all later codes.
    if (q.LarguraModulo() < 4) q.SetLarguraModulo(4);
    if (nivel == '\0') nivel = 'M';
  }
  return AnsiString("\x1B\x81", 2) + campoTamanho + text::AnsiChr(modulo) + nivel + ACodigo;
}

AnsiString TEscDaruma::ComandoLogo() { return AnsiString("\x16\x08\x16\x09", 4); }

// The drawer number is ignored: every drawer gets the same sequence.
AnsiString TEscDaruma::ComandoGaveta(int /*NumGaveta*/) { return "\x1B\x70"; }

void TEscDaruma::LerStatus(TPosPrinterStatus& AStatus) {
  TPosPrinterEngine& e = *PosPrinter();
  try {
    // First status byte: flags are set bits, except 0x10, which means offline when clear.
    AnsiString ret = e.TxRx(AnsiString("\x05", 1), 1, 0, false);
    if (ret.empty()) throw EPosPrinterException("Leitura Status, retorno inválido");
    uint8_t b = static_cast<uint8_t>(ret[0]);
    if (b & 0x01) AStatus.Include(stImprimindo);
    if (b & 0x08) AStatus.Include(stErro);
    if (!(b & 0x10)) AStatus.Include(stOffLine);
    if (b & 0x20) AStatus.Include(stSemPapel);
    if (b & 0x80) AStatus.Include(stTampaAberta);

    // Second status byte, where a clear 0x10 means cover open. An empty answer here keeps the
    // flags from the first byte and adds stErroLeitura.
    ret = e.TxRx(AnsiString("\x1D\x05", 2), 1, 0, false);
    if (ret.empty()) throw EPosPrinterException("Leitura Status, retorno inválido");
    b = static_cast<uint8_t>(ret[0]);
    if (b & 0x01) AStatus.Include(stPoucoPapel);
    if (b & 0x02) AStatus.Include(stSemPapel);
    if (b & 0x08) AStatus.Include(stOffLine);
    if (!(b & 0x10)) AStatus.Include(stTampaAberta);
    if (b & 0x40) AStatus.Include(stErro);
    if (b & 0x80) AStatus.Include(stGavetaAberta);
  } catch (const std::exception&) {
    AStatus.Include(stErroLeitura);
  }
}

std::string TEscDaruma::LerInfo() {
  TPosPrinterEngine& e = *PosPrinter();
  const uint8_t CR = 0x0D;
  Info().Clear();
  // AddInfo drops the leading ':', so "Daruma" is stored.
  AddInfo("Fabricante", ":Daruma");
  AddInfo("Firmware", e.TxRx(AnsiString("\x1B\xC7", 2), CR, 0, true));
  AddInfo("Modelo", e.TxRx(AnsiString("\x1B\xC3", 2), CR, 0, true));

  // The configuration record: cutter at 9, paper width at 12, code page at 40.
  const AnsiString r = e.TxRx(AnsiString("\x1B\xE5", 2), CR, 0, true);
  // Past the end of a short record the value is empty, and AddInfo leaves it out as it does blank
  // values.
  AddInfo("Guilhotina", CaractereEm(r, 9));
  const AnsiString largura = CaractereEm(r, 12);
  // Width code "1" gives 52 columns, "2" gives 34, and anything else, including an empty value,
  // gives 48.
  AddInfo("Colunas", largura == "1" ? "52" : largura == "2" ? "34" : "48");
  AddInfo("CodPage", CaractereEm(r, 40));
  return Info().Text();
}

}  // namespace pos::escpos
