#include "tools/virtual_printer.h"

#include "tools/print_events.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "text/ascii.h"
#include "text/numbers.h"
#include "text/utf8.h"

namespace {

// ---- Dialects ---------------------------------------------------------------------

// Models that share one decoding table. The Epson table also covers the
// sequences its descendants add (Star's buzzer and drawer, Diebold's ESC ( k
// QR code, ZJiang's ESC Z QR code...), since none of them means something
// else on another Epson descendant.
enum class TDialeto { Epson, Bematech, Daruma, EpsonP2 };

TDialeto DialetoDe(TPosPrinterModelo AModelo) {
  switch (AModelo) {
    case ppEscBematech:
    case ppEscVox:
      return TDialeto::Bematech;
    case ppEscDaruma:
      return TDialeto::Daruma;
    case ppEscEpsonP2:
      return TDialeto::EpsonP2;
    default:
      return TDialeto::Epson;
  }
}

// ---- Safe output ------------------------------------------------------------------

// The preview is shown on terminals: a job's bytes must never reach them as
// control characters (ESC [2J clears the screen, ESC ] sets the window
// title) or as malformed UTF-8. Every byte that would is shown as "\xHH".

void Escapar(std::string& AOut, unsigned char AByte) { AOut += "\\x" + HexByte(AByte); }

// Length of the well-formed UTF-8 character at S[i] that is not a control
// character (C0, DEL, C1); 0 when there is none. Overlong forms,
// surrogates and code points beyond U+10FFFF are not well-formed.
size_t CaractereSeguro(std::string_view S, size_t i) {
  char32_t cp;
  const size_t n = DecodeUtf8(S.substr(i), cp);
  if (n == 0 || cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return 0;  // C0, DEL, C1
  return n;
}

// S with every byte outside a safe character escaped.
std::string TextoSeguro(std::string_view S) {
  std::string out;
  out.reserve(S.size());
  size_t i = 0;
  while (i < S.size()) {
    const size_t n = CaractereSeguro(S, i);
    if (n == 0) {
      Escapar(out, static_cast<unsigned char>(S[i]));
      ++i;
    } else {
      out.append(S.substr(i, n));
      i += n;
    }
  }
  return out;
}

// The 128 upper characters of a single-byte code page, as UTF-8.
using TTabelaPagina = std::array<std::string, 128>;

const TTabelaPagina& TabelaPagina(int APagina) {
  // Built once per page; entries are never removed, so a reference stays valid.
  static std::mutex trava;
  static std::map<int, TTabelaPagina> cache;
  std::lock_guard<std::mutex> guarda(trava);
  auto it = cache.find(APagina);
  if (it != cache.end()) return it->second;
  TTabelaPagina tabela;
  for (int b = 0x80; b <= 0xFF; ++b) {
    std::string s = TranslateString(std::string(1, AnsiChr(b)), CP_UTF8_NUMBER, APagina);
    if (s.empty()) s = "?";
    // One printable character, or the byte shown as what it is.
    if (CaractereSeguro(s, 0) != s.size()) {
      s.clear();
      Escapar(s, static_cast<unsigned char>(b));
    }
    tabela[b - 0x80] = s;
  }
  return cache.emplace(APagina, std::move(tabela)).first->second;
}

int PaginaEpson(int n) {
  switch (n) {
    case 0: return 437;
    case 2: return 850;
    case 3: return 860;
    case 16: return 1252;
    case 18: return 852;
    default: return 0;
  }
}

int PaginaBematech(int n) {
  switch (n) {
    case 2: return 850;
    case 3: return 437;
    case 4: return 860;
    case 8: return CP_UTF8_NUMBER;
    default: return 0;
  }
}

std::string NomeCodBarrasEpson(int m) {
  switch (m) {
    case 0: case 'A': return "UPC-A";
    case 1: case 'B': return "UPC-E";
    case 2: case 'C': return "EAN-13";
    case 3: case 'D': return "EAN-8";
    case 4: case 'E': return "CODE 39";
    case 5: case 'F': return "ITF";
    case 6: case 'G': return "CODABAR";
    case 'H': return "CODE 93";
    case 'I': return "CODE 128";
    case 'R': return "MSI";
    default: return "tipo " + std::to_string(m);
  }
}

std::string NomeCodBarrasDaruma(int c) {
  switch (c) {
    case 1: return "EAN-13";
    case 2: return "EAN-8";
    case 3: return "STANDARD 2 OF 5";
    case 4: return "ITF";
    case 5: return "CODE 128";
    case 6: return "CODE 39";
    case 7: return "CODE 93";
    case 8: return "UPC-A";
    case 9: return "CODABAR";
    case 10: return "MSI";
    case 11: return "CODE 11";
    default: return "tipo " + std::to_string(c);
  }
}

// The printer completes EAN-13, EAN-8 and UPC-A data given without its
// check digit; the paper shows the completed number.
std::string ComDigitoVerificador(const std::string& ANome, const std::string& ADados) {
  size_t semDigito = ANome == "EAN-13" ? 12 : ANome == "EAN-8" ? 7 : ANome == "UPC-A" ? 11 : 0;
  if (semDigito == 0 || ADados.size() != semDigito || !StrIsNumber(ADados)) return ADados;
  int soma = 0;
  for (size_t i = 0; i < ADados.size(); ++i) {
    const int peso = ((ADados.size() - i) % 2 == 1) ? 3 : 1;  // 3 for the rightmost
    soma += (ADados[i] - '0') * peso;
  }
  return ADados + static_cast<char>('0' + (10 - soma % 10) % 10);
}

std::string TextoCodBarras(const std::string& ANome, const std::string& ADados) {
  return "código de barras " + ANome + " " + ComDigitoVerificador(ANome, ADados);
}

// ---- Text layout -----------------------------------------------------------------

using TEstilo = TEstiloTexto;

struct TCelula {
  std::string Texto;
  TEstilo Estilo;
};

constexpr int kDotsNormal = 12;
constexpr int kDotsCondensado = 9;

// Lays the decoder's events out as lines of text.
class TPreviewTexto : public TEventosImpressao {
 public:
  explicit TPreviewTexto(const TPreviewOptions& AOpcoes)
      : O(AOpcoes), FPapelDots(std::max(1, AOpcoes.Colunas) * kDotsNormal) {}

  std::string Saida() { return std::move(FSaida); }

  void Caractere(const std::string& AUtf8, const TEstilo& AEstilo) override {
    const int dots = DotsDe(AEstilo);
    if (!FLinha.empty() && FLinhaDots + dots > FPapelDots) EmitirLinha();
    if (FLinha.empty()) FAlinhamentoLinha = FAlinhamento;
    // Callers give one safe character; the check keeps it so whatever a
    // decoder passes.
    FLinha.push_back({CaractereSeguro(AUtf8, 0) == AUtf8.size() ? AUtf8 : TextoSeguro(AUtf8), AEstilo});
    FLinhaDots += dots;
  }

  void Tabulacao(const TEstilo& AEstilo) override {
    // Tab stops every eight characters of the current font.
    const int dots = DotsDe(AEstilo);
    const int coluna = FLinhaDots / dots;
    for (int i = coluna % 8; i < 8; ++i) Caractere(" ", AEstilo);
  }

  void PuloDeLinha() override { EmitirLinha(); }

  void AvancoLinhas(int n) override {
    // The first feed ends the line.
    if (!FLinha.empty()) {
      EmitirLinha();
      --n;
    }
    for (int i = 0; i < n; ++i) EmitirLinha();
  }

  void AvancoDots(int) override {
    if (!FLinha.empty()) EmitirLinha();
  }

  void Alinhamento(TAlinhamento A) override {
    FAlinhamento = A;
    if (FLinha.empty()) FAlinhamentoLinha = FAlinhamento;
  }

  // An action with no text of its own: a line of its own, in brackets.
  void Acao(const TAcaoImpressa& AAcao) override {
    const bool desconhecida = AAcao.Tipo == TTipoAcao::Desconhecida;
    if (!FLinha.empty()) EmitirLinha();
    // Job data in the text was made readable by Legivel; this keeps the
    // line safe whatever a decoder put in it.
    const std::string texto = TextoSeguro(AAcao.Texto);
    if (O.Ansi) {
      FSaida += desconhecida ? "\x1b[31m[" : "\x1b[36m[";
      FSaida += texto;
      FSaida += "]\x1b[0m\n";
    } else {
      FSaida += "[" + texto + "]\n";
    }
  }

  void Fim() override {
    if (!FLinha.empty()) EmitirLinha();
  }

 private:
  int DotsDe(const TEstilo& AEstilo) const {
    return (AEstilo.Condensado || AEstilo.FonteB ? kDotsCondensado : kDotsNormal) *
           std::max(1, AEstilo.Largura);
  }

  static bool Visivel(const TEstilo& AEstilo) { return AEstilo.Invertido || AEstilo.Sublinhado; }

  std::string Sgr(const TEstilo& AEstilo) const {
    std::string codigos;
    auto add = [&](const char* c) {
      if (!codigos.empty()) codigos += ';';
      codigos += c;
    };
    if (AEstilo.Negrito) add("1");
    if (AEstilo.Italico) add("3");
    if (AEstilo.Sublinhado) add("4");
    if (AEstilo.Invertido) add("7");
    if (AEstilo.Altura > 1) add("33");
    return codigos;
  }

  void EmitirLinha() {
    // Blanks at the end of a line leave no mark, unless they are inverted or
    // underlined and the preview shows styles.
    while (!FLinha.empty() && FLinha.back().Texto == " " &&
           !(O.Ansi && Visivel(FLinha.back().Estilo))) {
      FLinhaDots -= DotsDe(FLinha.back().Estilo);
      FLinha.pop_back();
    }
    int margemDots = 0;
    if (FAlinhamentoLinha == TAlinhamento::Centro) margemDots = (FPapelDots - FLinhaDots) / 2;
    if (FAlinhamentoLinha == TAlinhamento::Direita) margemDots = FPapelDots - FLinhaDots;
    std::string out(static_cast<size_t>(std::max(0, margemDots / kDotsNormal)), ' ');
    std::string sgrAtual;
    for (size_t i = 0; i < FLinha.size(); ++i) {
      const TCelula& c = FLinha[i];
      if (O.Ansi) {
        std::string sgr = Sgr(c.Estilo);
        if (sgr != sgrAtual) {
          if (!sgrAtual.empty()) out += "\x1b[0m";
          if (!sgr.empty()) out += "\x1b[" + sgr + "m";
          sgrAtual = sgr;
        }
      }
      out += c.Texto;
      // The blanks that widen the last character are paper only when seen.
      if (i + 1 < FLinha.size() || (O.Ansi && Visivel(c.Estilo)))
        for (int k = 1; k < c.Estilo.Largura; ++k) out += ' ';
    }
    if (!sgrAtual.empty()) out += "\x1b[0m";
    FSaida += out;
    FSaida += '\n';
    FLinha.clear();
    FLinhaDots = 0;
    FAlinhamentoLinha = FAlinhamento;
  }


  const TPreviewOptions& O;
  const int FPapelDots;
  TAlinhamento FAlinhamento = TAlinhamento::Esquerda;
  TAlinhamento FAlinhamentoLinha = TAlinhamento::Esquerda;
  std::vector<TCelula> FLinha;
  int FLinhaDots = 0;
  std::string FSaida;
};

// ---- The decoder -------------------------------------------------------------------

class TDecodificador {
 public:
  TDecodificador(const AnsiString& AJob, const TPreviewOptions& AOpcoes, TEventosImpressao& AEventos)
      : J(AJob),
        O(AOpcoes),
        E(AEventos),
        FDialeto(DialetoDe(AOpcoes.Modelo)),
        FPagina(AOpcoes.PaginaCodigo) {}

  void Decodificar() {
    while (P < J.size()) {
      const unsigned char b = Byte(0);
      if (FImagem.Ativa) {
        if (b == 0x0A && FImagem.AbsorverLF) {
          FImagem.AbsorverLF = false;
          ++P;
          continue;
        }
        if (!(b == 0x1B && P + 1 < J.size() && Byte(1) == 0x2A)) FecharImagem();
      }
      if (b >= 0x20 && b != 0x7F) {
        Texto();
        continue;
      }
      FTamDesconhecido = 1;
      if (ControleComum()) continue;
      bool ok = false;
      switch (FDialeto) {
        case TDialeto::Epson: ok = ControleEpson(); break;
        case TDialeto::Bematech: ok = ControleBematech(); break;
        case TDialeto::Daruma: ok = ControleDaruma(); break;
        case TDialeto::EpsonP2: ok = ControleEpsonP2(); break;
      }
      if (!ok) {
        // An unknown command is at least its prefix and its command byte.
        if (FTamDesconhecido == 1 && (b == 0x1B || b == 0x1D || b == 0x1C) && P + 1 < J.size())
          FTamDesconhecido = 2;
        Desconhecido();
      }
    }
    FecharImagem();
    E.Fim();
  }

 private:
  // ---- Reading ----
  unsigned char Byte(size_t AOffset) const { return static_cast<unsigned char>(J[P + AOffset]); }
  // True when ACount bytes from the cursor are in the job; otherwise the
  // rest of the job becomes the unknown sequence.
  bool Tem(size_t ACount) {
    if (P + ACount <= J.size()) return true;
    FTamDesconhecido = J.size() - P;
    return false;
  }
  // The sequence is known and ACount bytes long.
  bool Consome(size_t ACount) {
    P += ACount;
    return true;
  }
  // The sequence is not known; the first ACount bytes are shown in hex.
  bool Rejeita(size_t ACount) {
    FTamDesconhecido = std::min(ACount, J.size() - P);
    return false;
  }
  void Desconhecido() {
    size_t n = std::max<size_t>(1, std::min(FTamDesconhecido, J.size() - P));
    // A long run (a block cut off by the end of the job) shows its start.
    constexpr size_t kMostrar = 32;
    std::string texto = HexBytes(J.substr(P, std::min(n, kMostrar)));
    if (n > kMostrar) texto += " ... +" + std::to_string(n - kMostrar) + " bytes";
    Acao(TTipoAcao::Desconhecida, texto);
    P += n;
  }
  // A length-prefixed block: the little-endian length at AOffset (ABytes
  // long) and the block after it. Returns the total size or 0 when the job
  // ends first (the unknown size is then set to the rest).
  size_t BlocoLE(size_t AOffset, int ABytes) {
    if (!Tem(AOffset + ABytes)) return 0;
    size_t len = 0;
    for (int i = ABytes - 1; i >= 0; --i) len = len * 256 + Byte(AOffset + i);
    if (!Tem(AOffset + ABytes + len)) return 0;
    return AOffset + ABytes + len;
  }
  // Bytes up to a NUL from AOffset: total size including the NUL, or 0.
  size_t AteNul(size_t AOffset) {
    size_t i = P + AOffset;
    while (i < J.size() && J[i] != '\0') ++i;
    if (i >= J.size()) {
      FTamDesconhecido = J.size() - P;
      return 0;
    }
    return i - P + 1;
  }

  // ---- Text ----
  bool Utf8() const { return FPagina == CP_UTF8_NUMBER; }

  const TTabelaPagina& Tabela() {
    if (FTabelaDe != FPagina) {
      FTabela = &TabelaPagina(FPagina);
      FTabelaDe = FPagina;
    }
    return *FTabela;
  }

  // One character of the job's text at the cursor.
  void Texto() {
    const unsigned char b = Byte(0);
    if (b < 0x80) {
      Caractere(std::string(1, static_cast<char>(b)));
      ++P;
      return;
    }
    if (Utf8()) {
      const size_t n = CaractereSeguro(J, P);
      if (n == 0) {
        // A byte of no character, or of a control character: its escape,
        // one column per character of it.
        std::string escape;
        Escapar(escape, b);
        for (char c : escape) Caractere(std::string(1, c));
        ++P;
        return;
      }
      Caractere(J.substr(P, n));
      P += n;
      return;
    }
    Caractere(FPagina > 0 ? Tabela()[b - 0x80] : "?");
    ++P;
  }

  // Data bytes of a barcode or QR code, readable in the current code page;
  // control bytes and bytes of no character escaped.
  std::string Legivel(const AnsiString& ADados) {
    if (Utf8()) return TextoSeguro(ADados);
    std::string out;
    for (unsigned char c : ADados) {
      if (c >= 0x20 && c < 0x7F)
        out += static_cast<char>(c);
      else if (c >= 0x80 && FPagina > 0)
        out += Tabela()[c - 0x80];
      else
        Escapar(out, c);
    }
    return out;
  }

  // Code 128 data with its code-set switches ("{A", "{B", "{C") resolved:
  // code set C carries two digits per byte.
  static std::string DadosCode128(const AnsiString& ADados) {
    std::string out;
    bool c = false;
    for (size_t i = 0; i < ADados.size(); ++i) {
      unsigned char b = static_cast<unsigned char>(ADados[i]);
      if (b == '{' && i + 1 < ADados.size()) {
        char sel = ADados[i + 1];
        if (sel == 'A' || sel == 'B' || sel == 'C') {
          c = sel == 'C';
          ++i;
          continue;
        }
        if (sel == '{') {
          out += '{';
          ++i;
          continue;
        }
      }
      if (c) {
        char buf[4];
        std::snprintf(buf, sizeof buf, "%02u", b % 100u);
        out += buf;
      } else {
        out += static_cast<char>(b);
      }
    }
    return out;
  }

  void Caractere(const std::string& AUtf8) { E.Caractere(AUtf8, FEstilo); }

  void Tabulacao() { E.Tabulacao(FEstilo); }

  void PuloDeLinha() { E.PuloDeLinha(); }

  // Any action ends a pending column image first.
  void Acao(TAcaoImpressa AAcao) {
    if (AAcao.Tipo != TTipoAcao::Desconhecida) FecharImagem();
    E.Acao(AAcao);
  }
  void Acao(TTipoAcao ATipo, std::string ATexto) {
    TAcaoImpressa a;
    a.Tipo = ATipo;
    a.Texto = std::move(ATexto);
    Acao(std::move(a));
  }

  // A QR code of AModulo dots per module (0: the printer's default) and
  // error level ANivel (0..3 for L, M, Q, H).
  void Qr(const AnsiString& ADados, int AModulo, int ANivel) {
    TAcaoImpressa a;
    a.Tipo = TTipoAcao::QrCode;
    a.Texto = "QR code: " + Legivel(ADados);
    a.Dados = ADados;
    a.Modulo = AModulo > 0 ? AModulo : 3;
    a.Nivel = "LMQH"[std::clamp(ANivel, 0, 3)];
    Acao(std::move(a));
  }
  static int NivelLetra(int ALetra) {
    switch (ALetra) {
      case 'M': return 1;
      case 'Q': return 2;
      case 'H': return 3;
      default: return 0;
    }
  }

  // A barcode with the current settings (GS w, GS h, GS H).
  void Barras(const std::string& ANome, const AnsiString& ADados) {
    Barras(ANome, ADados, FBarras.Modulo, FBarras.Altura, FBarras.Hri);
  }
  void Barras(const std::string& ANome, const AnsiString& ADados, int AModulo, int AAltura, int AHri) {
    TAcaoImpressa a;
    a.Tipo = TTipoAcao::CodigoBarras;
    a.Texto = TextoCodBarras(ANome, Legivel(ADados));
    a.Simbologia = ANome;
    a.Dados = ComDigitoVerificador(ANome, ADados);
    a.Modulo = std::clamp(AModulo, 1, 6);
    a.AlturaBarras = std::clamp(AAltura, 1, 255);
    a.Hri = AHri & 3;
    Acao(std::move(a));
  }

  void Reset() {
    FEstilo = TEstilo{};
    FPagina = O.PaginaCodigo;
    FBarras = TBarras{};
    E.Alinhamento(TAlinhamento::Esquerda);
    E.EspacamentoLinhas(0);
  }

  void Alinhar(int n) {
    switch (n) {
      case 0: case '0': E.Alinhamento(TAlinhamento::Esquerda); break;
      case 1: case '1': E.Alinhamento(TAlinhamento::Centro); break;
      case 2: case '2': E.Alinhamento(TAlinhamento::Direita); break;
      default: break;
    }
  }

  static bool Liga(int n) { return (n & 1) != 0; }  // 0/1 and "0"/"1" alike

  // ---- Images ----
  struct TImagem {
    bool Ativa = false;
    bool AbsorverLF = false;
    int Largura = 0;
    int Altura = 0;
    AnsiString Raster;  // rows of ceil(Largura / 8) bytes
  } FImagem;

  void FecharImagem() {
    if (!FImagem.Ativa) return;
    FImagem.Ativa = false;
    TAcaoImpressa a;
    a.Tipo = TTipoAcao::Imagem;
    a.Texto = "imagem " + std::to_string(FImagem.Largura) + "\xC3\x97" + std::to_string(FImagem.Altura);
    a.Largura = FImagem.Largura;
    a.Altura = FImagem.Altura;
    a.Raster = std::move(FImagem.Raster);
    Acao(std::move(a));
  }

  // ESC * m nL nH data: one slice of columns; consecutive slices of one
  // width (each usually followed by a line feed) are one image.
  bool ColunasImagem() {
    if (!Tem(5)) return false;
    const int m = Byte(2);
    const int colunas = Byte(3) | (Byte(4) << 8);
    int bytesColuna, altura;
    if (m == 0 || m == 1) {
      bytesColuna = 1;
      altura = 8;
    } else if (m == 32 || m == 33) {
      bytesColuna = 3;
      altura = 24;
    } else {
      return Rejeita(3);
    }
    if (!Tem(5 + static_cast<size_t>(colunas) * bytesColuna)) return false;
    if (FImagem.Ativa && FImagem.Largura != colunas) FecharImagem();
    if (!FImagem.Ativa) FImagem = TImagem{true, false, colunas, 0, {}};
    // The slice's columns (top byte first, top dot in the high bit) become
    // rows; the slice takes as many bytes as it had.
    const size_t linha = (static_cast<size_t>(colunas) + 7) / 8;
    const size_t base = FImagem.Raster.size();
    FImagem.Raster.resize(base + linha * altura, '\0');
    for (int x = 0; x < colunas; ++x)
      for (int k = 0; k < bytesColuna; ++k) {
        const unsigned char v = Byte(5 + static_cast<size_t>(x) * bytesColuna + k);
        if (v == 0) continue;
        for (int bit = 0; bit < 8; ++bit)
          if (v & (0x80 >> bit)) {
            const size_t y = static_cast<size_t>(k) * 8 + bit;
            FImagem.Raster[base + y * linha + x / 8] |= static_cast<char>(0x80 >> (x % 8));
          }
      }
    FImagem.Altura += altura;
    FImagem.AbsorverLF = true;
    return Consome(5 + static_cast<size_t>(colunas) * bytesColuna);
  }

  // GS ( L / GS 8 L: graphics in the print buffer and NV graphics (logos).
  bool Graficos(bool ALongo) {
    const size_t cab = ALongo ? 7 : 5;  // GS 8 L p1..p4 / GS ( L pL pH
    const size_t total = BlocoLE(3, ALongo ? 4 : 2);
    if (total == 0) return false;
    if (total < cab + 2) return Rejeita(total);
    const int fn = Byte(cab + 1);
    auto le16 = [&](size_t off) { return Byte(off) | (Byte(off + 1) << 8); };
    auto chave = [&](size_t off) {
      return std::to_string(Byte(off)) + " " + std::to_string(Byte(off + 1));
    };
    if (fn == 0x70 && total >= cab + 10) {  // store raster graphics
      FGraficoLargura = le16(cab + 6);
      FGraficoAltura = le16(cab + 8);
      // The bits of the first colour; a block shorter than its sizes keeps
      // what it has (the picture pads the rest blank).
      const size_t bytes = (static_cast<size_t>(FGraficoLargura) + 7) / 8 * FGraficoAltura;
      FGraficoRaster = J.substr(P + cab + 10, std::min(bytes, total - (cab + 10)));
      return Consome(total);
    }
    if (fn == 0x32 || fn == 2) {  // print the stored graphics
      TAcaoImpressa a;
      a.Tipo = TTipoAcao::Imagem;
      a.Texto = "imagem " + std::to_string(FGraficoLargura) + "\xC3\x97" + std::to_string(FGraficoAltura);
      a.Largura = FGraficoLargura;
      a.Altura = FGraficoAltura;
      a.Raster = FGraficoRaster;
      Acao(std::move(a));
      return Consome(total);
    }
    if (fn == 0x45 && total >= cab + 4) {
      Acao(TTipoAcao::Logotipo, "logotipo " + chave(cab + 2));
      return Consome(total);
    }
    if (fn == 0x43 && total >= cab + 10) {
      Acao(TTipoAcao::Logotipo, "logotipo gravado " + chave(cab + 3) + " " + std::to_string(le16(cab + 6)) + "\xC3\x97" +
           std::to_string(le16(cab + 8)));
      return Consome(total);
    }
    if (fn == 0x42 && total >= cab + 4) {
      Acao(TTipoAcao::Logotipo, "logotipo apagado " + chave(cab + 2));
      return Consome(total);
    }
    return Rejeita(total);
  }

  // FS q n [xL xH yL yH d1...dk]...: legacy NV logo storage.
  bool GravarLogoLegado() {
    if (!Tem(3)) return false;
    const int n = Byte(2);
    size_t off = 3;
    std::string desc;
    for (int i = 0; i < n; ++i) {
      if (!Tem(off + 4)) return false;
      const int x = Byte(off) | (Byte(off + 1) << 8);
      const int y = Byte(off + 2) | (Byte(off + 3) << 8);
      const size_t dados = static_cast<size_t>(x) * y * 8;
      if (!Tem(off + 4 + dados)) return false;
      desc += " " + std::to_string(x) + "\xC3\x97" + std::to_string(y * 8);
      off += 4 + dados;
    }
    Acao(TTipoAcao::Logotipo, "logotipo gravado" + desc);
    return Consome(off);
  }

  // GS k: barcode. Epson layout; Bematech adds its QR code (m = 'Q') and
  // Vox its QR code (m = 11, NUL-terminated "<level>A,<data>").
  bool CodBarras() {
    if (!Tem(3)) return false;
    const int m = Byte(2);
    if (FDialeto == TDialeto::Bematech && m == 'Q') {
      const size_t total = BlocoLE(7, 2);
      if (total == 0) return false;
      Qr(J.substr(P + 9, total - 9), Byte(4) / 2, Byte(3));
      return Consome(total);
    }
    if (m < 0x41) {
      const size_t total = AteNul(3);
      if (total == 0) return false;
      AnsiString dados = J.substr(P + 3, total - 4);
      if (FDialeto == TDialeto::Bematech && m == 11) {
        Qr(dados.size() >= 3 ? dados.substr(3) : dados, FBarras.QrModulo,
           NivelLetra(dados.empty() ? 0 : dados[0]));
      } else {
        Barras(NomeCodBarrasEpson(m), dados);
      }
      return Consome(total);
    }
    if (!Tem(4)) return false;
    const size_t total = 4 + static_cast<size_t>(Byte(3));
    if (!Tem(total)) return false;
    AnsiString dados = J.substr(P + 4, total - 4);
    Barras(NomeCodBarrasEpson(m), m == 'I' ? DadosCode128(dados) : dados);
    return Consome(total);
  }

  // GS ( k / ESC ( k (Diebold): symbol functions; QR code (cn 49) only.
  bool Simbolo() {
    const size_t total = BlocoLE(3, 2);
    if (total == 0) return false;
    if (total < 7 || Byte(5) != 0x31) return Rejeita(total);
    const int fn = Byte(6);
    auto nivel = [](int v) { return v >= '0' ? v - '0' : v; };
    if (fn == 0x50 && total >= 8) {
      FQrDados = J.substr(P + 8, total - 8);
    } else if (fn == 0x51) {
      Qr(FQrDados, FBarras.QrModulo, FBarras.QrNivel);
    } else if (total >= 8 && (fn == 0x43 || (fn == 0x42 && O.Modelo == ppCustomPos))) {
      FBarras.QrModulo = Byte(7);
    } else if (total >= 8 && fn == 0x45) {
      FBarras.QrNivel = nivel(Byte(7));
    } else if (fn < 0x41 || fn > 0x52) {
      return Rejeita(total);
    }
    return Consome(total);
  }

  // ---- Sequences every dialect shares ----
  // Each dialect's own decoder holds only what differs from these.

  // Control bytes with one meaning on every model. False when b is not one.
  bool ControleComum() {
    switch (Byte(0)) {
      case 0x0A: PuloDeLinha(); return Consome(1);
      case 0x0D: return Consome(1);  // carriage return: the printer feeds on LF only
      case 0x09: Tabulacao(); return Consome(1);
      case 0x0C: Acao(TTipoAcao::Pagina, "avanço de página"); return Consome(1);
      case 0x0F: FEstilo.Condensado = true; return Consome(1);
      case 0x12: FEstilo.Condensado = false; return Consome(1);
      default: return false;
    }
  }

  // ESC c ...: the sequences that mean the same on every dialect that knows
  // them. Empty when c is not one of them on this dialect; otherwise whether
  // the sequence was decoded (as the dialect decoders return).
  std::optional<bool> EscComum(int c) {
    const bool epson = FDialeto == TDialeto::Epson;
    const bool bematech = FDialeto == TDialeto::Bematech;
    const bool daruma = FDialeto == TDialeto::Daruma;
    const bool p2 = FDialeto == TDialeto::EpsonP2;
    switch (c) {
      case '@': Reset(); return Consome(2);
      case '2': E.EspacamentoLinhas(0); return Consome(2);
      case '3':  // line spacing n (Epson P2 spells it ESC 0 n)
        if (p2) break;
        if (!Tem(3)) return false;
        E.EspacamentoLinhas(Byte(2));
        return Consome(3);
      case '!':
        if (p2) break;
        if (!Tem(3)) return false;
        ModoImpressao(Byte(2), FModeloItalicoNoModo);
        return Consome(3);
      case 'E':  // Epson's ESC E n takes an argument
      case 'F':
        if (!(bematech || daruma)) break;
        FEstilo.Negrito = c == 'E';
        return Consome(2);
      case 'W':  // Epson's ESC W is the page-mode area
        if (epson) break;
        if (!Tem(3)) return false;
        FEstilo.Largura = Liga(Byte(2)) ? 2 : 1;
        return Consome(3);
      case '-':  // Epson reads two bits: single and double underline
        if (epson) break;
        if (!Tem(3)) return false;
        FEstilo.Sublinhado = Liga(Byte(2));
        return Consome(3);
      case 0x0F:
        if (!(bematech || daruma)) break;
        FEstilo.Condensado = true;
        return Consome(2);
      case '4':  // Daruma's ESC 4 n takes an argument
      case '5':
        if (!(bematech || p2 || O.Modelo == ppEscDiebold)) break;
        FEstilo.Italico = c == '4';
        return Consome(2);
      case 'a':  // Daruma aligns with ESC j
        if (!(epson || bematech)) break;
        if (!Tem(3)) return false;
        Alinhar(Byte(2));
        return Consome(3);
      case '*':
        if (!(epson || bematech)) break;
        return ColunasImagem();
      default: break;
    }
    return std::nullopt;
  }

  // GS c ...: the sequences Epson and Bematech share (Daruma and Epson P2
  // have no GS commands of these).
  std::optional<bool> GsComum(int c) {
    switch (c) {
      case 'w':
      case 'h':
      case 'H':
        if (!Tem(3)) return false;
        (c == 'w' ? FBarras.Modulo : c == 'h' ? FBarras.Altura : FBarras.Hri) =
            c == 'H' ? Byte(2) % 48 : Byte(2);  // GS H takes 0..3 or "0".."3"
        return Consome(3);
      case 'f':
        return Tem(3) && Consome(3);
      case 'k': return CodBarras();
      default: return std::nullopt;
    }
  }

  // ---- Epson and its descendants ----
  bool ControleEpson() {
    const unsigned char b = Byte(0);
    switch (b) {
      case 0x07: Acao(TTipoAcao::Beep, "beep"); return Consome(1);  // Datecs
      case 0x10: return Dle();
      case 0x1B: return EscEpson();
      case 0x1D: return GsEpson();
      case 0x1C: return FsEpson();
      default: return false;
    }
  }

  // DLE: real-time commands. Status requests leave no mark on paper.
  bool Dle() {
    if (!Tem(2)) return false;
    const int c = Byte(1);
    if (c == 0x04 || c == 0x05) {  // DLE EOT n, DLE ENQ n
      if (!Tem(3)) return false;
      const int n = Byte(2);
      if (c == 0x04 && (n == 7 || n == 8)) return Tem(4) && Consome(4);
      return Consome(3);
    }
    if (c == 0x14) {  // DLE DC4 fn m t: fn 1 is the drawer pulse
      if (!Tem(5)) return false;
      if (Byte(2) != 1) return Rejeita(5);
      Acao(TTipoAcao::Gaveta, "gaveta " + std::to_string((Byte(3) & 1) + 1));
      return Consome(5);
    }
    return Rejeita(2);
  }

  void ModoImpressao(int n, bool AItalico) {
    FEstilo.FonteB = (n & 0x01) != 0;
    FEstilo.Negrito = (n & 0x08) != 0;
    FEstilo.Altura = (n & 0x10) ? 2 : 1;
    FEstilo.Largura = (n & 0x20) ? 2 : 1;
    if (AItalico) FEstilo.Italico = (n & 0x40) != 0;
    FEstilo.Sublinhado = (n & 0x80) != 0;
  }

  bool EscEpson() {
    if (!Tem(2)) return false;
    const int c = Byte(1);
    if (const auto comum = EscComum(c)) return *comum;
    switch (c) {
      case 'M':
        if (!Tem(3)) return false;
        FEstilo.FonteB = Liga(Byte(2));
        return Consome(3);
      case '{':  // upside-down printing
        if (!Tem(3)) return false;
        FEstilo.DeCabecaParaBaixo = Liga(Byte(2));
        return Consome(3);
      case 'E':
      case 'G':
        if (!Tem(3)) return false;
        FEstilo.Negrito = Liga(Byte(2));
        return Consome(3);
      case '-':
        if (!Tem(3)) return false;
        FEstilo.Sublinhado = (Byte(2) & 0x03) != 0;
        return Consome(3);
      case 't':
        if (!Tem(3)) return false;
        if (PaginaEpson(Byte(2)) == 0) return Rejeita(3);
        FPagina = PaginaEpson(Byte(2));
        return Consome(3);
      case 'p':
        if (!Tem(5)) return false;
        Acao(TTipoAcao::Gaveta, "gaveta " + std::to_string((Byte(2) & 1) + 1));
        return Consome(5);
      case 'i': Acao(TTipoAcao::Corte, "corte total"); return Consome(2);    // CustomPos
      case 'm': Acao(TTipoAcao::Corte, "corte parcial"); return Consome(2);  // CustomPos
      case 'd':
        if (!Tem(3)) return false;
        E.AvancoLinhas(Byte(2));
        return Consome(3);
      case 'J':
        if (!Tem(3)) return false;
        E.AvancoDots(Byte(2));
        return Consome(3);
      case '(': {
        if (!Tem(3)) return false;
        if (Byte(2) == 'A') {
          const size_t total = BlocoLE(3, 2);
          if (total == 0) return false;
          Acao(TTipoAcao::Beep, "beep");
          return Consome(total);
        }
        if (Byte(2) == 'k') return Simbolo();  // Diebold's QR code
        const size_t total = BlocoLE(3, 2);
        return total == 0 ? false : Rejeita(total);
      }
      case 0x1D:  // ESC GS: Star and Sunmi buzzer ESC GS BEL m t1 t2
        if (!Tem(3)) return false;
        if (Byte(2) != 0x07) return Rejeita(3);
        if (!Tem(6)) return false;
        Acao(TTipoAcao::Beep, "beep");
        return Consome(6);
      case 'B':  // ZJiang and GPrinter buzzer ESC B n t
        if (!Tem(4)) return false;
        Acao(TTipoAcao::Beep, "beep");
        return Consome(4);
      case 'Z': {  // ZJiang QR code: ESC Z v l m nL nH data
        const size_t total = BlocoLE(5, 2);
        if (total == 0) return false;
        Qr(J.substr(P + 7, total - 7), Byte(4), NivelLetra(Byte(3)));
        return Consome(total);
      }
      case 'L': Acao(TTipoAcao::Pagina, "modo página"); return Consome(2);
      case 'S': Acao(TTipoAcao::Pagina, "fim do modo página"); return Consome(2);
      case 0x0C: Acao(TTipoAcao::Pagina, "imprime página"); return Consome(2);
      case 'T': return Tem(3) && Consome(3);
      case 'W': return Tem(10) && Consome(10);
      case '$': return Tem(4) && Consome(4);
      default: return Rejeita(2);
    }
  }

  bool GsEpson() {
    if (!Tem(2)) return false;
    const int c = Byte(1);
    if (const auto comum = GsComum(c)) return *comum;
    switch (c) {
      case '!': {
        if (!Tem(3)) return false;
        const int n = Byte(2);
        FEstilo.Largura = ((n >> 4) & 0x07) + 1;
        FEstilo.Altura = (n & 0x07) + 1;
        return Consome(3);
      }
      case 'B':
        if (!Tem(3)) return false;
        FEstilo.Invertido = Liga(Byte(2));
        return Consome(3);
      case 'V': {
        if (!Tem(3)) return false;
        const int m = Byte(2);
        if (m == 0 || m == '0') {
          Acao(TTipoAcao::Corte, "corte total");
          return Consome(3);
        }
        if (m == 1 || m == '1') {
          Acao(TTipoAcao::Corte, "corte parcial");
          return Consome(3);
        }
        if (m == 65 || m == 66) {
          if (!Tem(4)) return false;
          Acao(TTipoAcao::Corte, m == 65 ? "corte total" : "corte parcial");
          return Consome(4);
        }
        return Rejeita(3);
      }
      case '(': {
        if (!Tem(3)) return false;
        if (Byte(2) == 'k') return Simbolo();
        if (Byte(2) == 'L') return Graficos(false);
        const size_t total = BlocoLE(3, 2);
        return total == 0 ? false : Rejeita(total);
      }
      case 'v': {  // GS v 0 m xL xH yL yH: raster image, x bytes by y rows
        if (!Tem(8)) return false;
        if (Byte(2) != '0' && Byte(2) != 0) return Rejeita(3);
        const size_t linha = Byte(4) | (Byte(5) << 8);
        const size_t linhas = Byte(6) | (Byte(7) << 8);
        if (!Tem(8 + linha * linhas)) return false;
        TAcaoImpressa a;
        a.Tipo = TTipoAcao::Imagem;
        a.Largura = static_cast<int>(linha * 8);
        a.Altura = static_cast<int>(linhas);
        a.Texto = "imagem " + std::to_string(a.Largura) + "\xC3\x97" + std::to_string(a.Altura);
        a.Raster = J.substr(P + 8, linha * linhas);
        Acao(std::move(a));
        return Consome(8 + linha * linhas);
      }
      case '8':
        if (!Tem(3)) return false;
        if (Byte(2) == 'L') return Graficos(true);
        return Rejeita(3);
      case '$': return Tem(4) && Consome(4);
      case 'I': return Tem(3) && Consome(3);  // information request
      case 'r': return Tem(3) && Consome(3);  // Star status request
      case '0':  // Diebold logo: GS 0 9 n
        if (!Tem(4)) return false;
        if (Byte(2) != '9') return Rejeita(3);
        Acao(TTipoAcao::Logotipo, "logotipo " + std::to_string(Byte(3)));
        return Consome(4);
      case 'S': return Tem(3) && Consome(3);  // Datecs, before its QR code
      case 'Q': {  // Datecs QR code: GS Q 6 m e nL nH data
        if (!Tem(3)) return false;
        if (Byte(2) != 0x06) return Rejeita(3);
        const size_t total = BlocoLE(5, 2);
        if (total == 0) return false;
        Qr(J.substr(P + 7, total - 7), Byte(3), Byte(4) - 1);
        return Consome(total);
      }
      default: return Rejeita(2);
    }
  }

  bool FsEpson() {
    if (!Tem(2)) return false;
    switch (Byte(1)) {
      case 'p':
        if (!Tem(4)) return false;
        Acao(TTipoAcao::Logotipo, "logotipo " + std::to_string(Byte(2)));
        return Consome(4);
      case 'q': return GravarLogoLegado();
      case '.': return Consome(2);  // Star, Sunmi: leave the multi-byte mode
      default: return Rejeita(2);
    }
  }

  // ---- Bematech and Vox ----
  bool ControleBematech() {
    const unsigned char b = Byte(0);
    switch (b) {
      case 0x05:  // Vox status request
        if (O.Modelo != ppEscVox) return false;
        return Consome(1);
      case 0x1B: return EscBematech();
      case 0x1D: return GsBematech();
      case 0x1C: return FsEpson();
      default: return false;
    }
  }

  bool EscBematech() {
    if (!Tem(2)) return false;
    const int c = Byte(1);
    if (const auto comum = EscComum(c)) return *comum;
    switch (c) {
      case 'd':
        if (!Tem(3)) return false;
        FEstilo.Altura = Liga(Byte(2)) ? 2 : 1;
        return Consome(3);
      case 'H': FEstilo.Condensado = false; return Consome(2);
      case 't':
        if (!Tem(3)) return false;
        if (PaginaBematech(Byte(2)) == 0) return Rejeita(3);
        FPagina = PaginaBematech(Byte(2));
        return Consome(3);
      case 'w': Acao(TTipoAcao::Corte, "corte total"); return Consome(2);
      case 'm': Acao(TTipoAcao::Corte, "corte parcial"); return Consome(2);
      case 'v':
        if (O.Modelo == ppEscVox) {  // ESC v n t
          if (!Tem(4)) return false;
          Acao(TTipoAcao::Gaveta, "gaveta 1");
          return Consome(4);
        }
        if (!Tem(3)) return false;
        Acao(TTipoAcao::Gaveta, "gaveta 1");
        return Consome(3);
      case 0x80:
        if (!Tem(3)) return false;
        Acao(TTipoAcao::Gaveta, "gaveta 2");
        return Consome(3);
      case '(': {
        if (!Tem(3)) return false;
        const size_t total = BlocoLE(3, 2);
        if (total == 0) return false;
        if (Byte(2) != 'A') return Rejeita(total);
        Acao(TTipoAcao::Beep, "beep");
        return Consome(total);
      }
      default: return Rejeita(2);
    }
  }

  bool GsBematech() {
    if (!Tem(2)) return false;
    if (const auto comum = GsComum(Byte(1))) return *comum;
    switch (Byte(1)) {
      case 0xF9:  // GS F9 20 n (mode) and GS F9 27 n (information)
        if (!Tem(4)) return false;
        if (Byte(2) != 0x20 && Byte(2) != 0x27) return Rejeita(4);
        return Consome(4);
      case 0xF8:  // status request
        if (!Tem(3)) return false;
        return Consome(3);
      case 'o':  // Vox QR code settings: GS o 0 m 0 t
        if (!Tem(6)) return false;
        FBarras.QrModulo = Byte(3);
        return Consome(6);
      default: return Rejeita(2);
    }
  }

  // ---- Daruma ----
  bool ControleDaruma() {
    const unsigned char b = Byte(0);
    switch (b) {
      case 0x14: FEstilo.Condensado = false; return Consome(1);
      case 0x07: Acao(TTipoAcao::Beep, "beep"); return Consome(1);
      case 0x05: return Consome(1);  // status request
      case 0x16:                      // SYN 08 SYN 09: print the stored logo
        if (!Tem(4)) return false;
        if (Byte(1) != 0x08 || Byte(2) != 0x16 || Byte(3) != 0x09) return Rejeita(1);
        Acao(TTipoAcao::Logotipo, "logotipo");
        return Consome(4);
      case 0x1D:
        if (!Tem(2)) return false;
        if (Byte(1) == 0x05) return Consome(2);  // second status request
        return Rejeita(2);
      case 0x1B: return EscDaruma();
      default: return false;
    }
  }

  bool EscDaruma() {
    if (!Tem(2)) return false;
    const int c = Byte(1);
    if (const auto comum = EscComum(c)) return *comum;
    switch (c) {
      case 'w':
        if (!Tem(3)) return false;
        FEstilo.Altura = Liga(Byte(2)) ? 2 : 1;
        return Consome(3);
      case '4':
        if (!Tem(3)) return false;
        FEstilo.Italico = Liga(Byte(2));
        return Consome(3);
      case 'j':
        if (!Tem(3)) return false;
        Alinhar(Byte(2));
        return Consome(3);
      case 'm': Acao(TTipoAcao::Corte, "corte"); return Consome(2);  // one command for both cuts
      case 'p': Acao(TTipoAcao::Gaveta, "gaveta 1"); return Consome(2);
      case 0xC6: return Tem(42) && Consome(42);  // configuration block
      case 0xC7:
      case 0xC3:
      case 0xE5:
        return Consome(2);  // information requests
      case 'b': {  // ESC b c w h v data NUL
        const size_t total = AteNul(6);
        if (total == 0) return false;
        // Width 2..5, height in dots, v 1 for the text below.
        Barras(NomeCodBarrasDaruma(Byte(2)), J.substr(P + 6, total - 7), Byte(3), Byte(4),
               Byte(5) ? 2 : 0);
        return Consome(total);
      }
      case 0x81: {  // QR code: ESC 81 nL nH m e data, n counting m and e
        const size_t total = BlocoLE(2, 2);
        if (total == 0) return false;
        if (total < 6) return Rejeita(total);
        Qr(J.substr(P + 6, total - 6), Byte(4), NivelLetra(Byte(5)));
        return Consome(total);
      }
      default: return Rejeita(2);
    }
  }

  // ---- Epson P2 ----
  bool ControleEpsonP2() {
    const unsigned char b = Byte(0);
    switch (b) {
      case 0x1B: {
        if (!Tem(2)) return false;
        if (const auto comum = EscComum(Byte(1))) return *comum;
        switch (Byte(1)) {
          case '0': return Tem(3) && Consome(3);  // line spacing, n appended
          case 'G': FEstilo.Negrito = true; return Consome(2);
          case 'H': FEstilo.Negrito = false; return Consome(2);
          default: return Rejeita(2);
        }
      }
      default: return false;
    }
  }

  const AnsiString& J;
  const TPreviewOptions& O;
  TEventosImpressao& E;
  const TDialeto FDialeto;
  // CustomPos and Sunmi put italic into bit 6 of ESC !.
  const bool FModeloItalicoNoModo = O.Modelo == ppCustomPos || O.Modelo == ppEscSunmi;
  size_t P = 0;
  size_t FTamDesconhecido = 1;
  int FPagina;
  const TTabelaPagina* FTabela = nullptr;
  int FTabelaDe = -1;  // the page FTabela belongs to
  TEstilo FEstilo;
  AnsiString FQrDados;
  int FGraficoLargura = 0;
  int FGraficoAltura = 0;
  AnsiString FGraficoRaster;
  // Barcode settings: module width (GS w), bar height (GS h), where the
  // human-readable text goes (GS H); QR code module size and error level.
  struct TBarras {
    int Modulo = 3;
    int Altura = 162;
    int Hri = 0;
    int QrModulo = 3;
    int QrNivel = 0;
  } FBarras;
};

// ---- Status requests and replies ---------------------------------------------------

struct TPedido {
  AnsiString Pedido;
  AnsiString Resposta;
};

AnsiString B(std::initializer_list<int> AValores) {
  AnsiString s;
  for (int v : AValores) s.push_back(AnsiChr(v));
  return s;
}

AnsiString Z(const std::string& ATexto) { return ATexto + std::string(1, '\0'); }

std::vector<TPedido> PedidosDoModelo(TPosPrinterModelo AModelo, TCondicaoImpressora ACondicao) {
  const bool semPapel = ACondicao == TCondicaoImpressora::SemPapel;
  const bool tampa = ACondicao == TCondicaoImpressora::TampaAberta;
  const bool parada = semPapel || tampa;  // the printer goes off line
  std::vector<TPedido> pedidos;
  // Manufacturer, firmware, model and serial as the GS I requests answer
  // them: "_" header, text, NUL.
  auto gsI = [&]() {
    pedidos.push_back({B({0x1D, 0x49, 0x41}), Z("_1.00")});
    pedidos.push_back({B({0x1D, 0x49, 0x42}), Z("_POSPRINT")});
    pedidos.push_back({B({0x1D, 0x49, 0x43}), Z("_VIRTUAL 48")});
    pedidos.push_back({B({0x1D, 0x49, 0x44}), Z("_00000001")});
    pedidos.push_back({B({0x1D, 0x49, 0x32}), B({0x02})});  // a cutter, no cheque unit
  };
  switch (AModelo) {
    case ppEscBematech:
    case ppEscVox: {
      // Byte 1: bit 3 off line. Byte 2: bits 4 and 7 set while the drawer and
      // the cover are closed; bits 1, 2 and 5 paper low and out.
      int b1 = parada ? 0x08 : 0x00;
      int b2 = 0x10 | (tampa ? 0x00 : 0x80) | (semPapel ? 0x26 : 0x00);
      pedidos.push_back({B({0x1D, 0xF8, 0x31}), B({b1, b2, 0x00, 0x00, 0x00})});
      pedidos.push_back({B({0x1D, 0xF9, 0x27, 0x00}), "VIRTUAL 48"});
      pedidos.push_back({B({0x1D, 0xF9, 0x27, 0x01}), "00000001"});
      pedidos.push_back({B({0x1D, 0xF9, 0x27, 0x03}), "100"});
      if (AModelo == ppEscVox) {
        // Bit 0 on line, bit 3 cover closed, bit 1 paper out, bit 4 low.
        int b = (parada ? 0x00 : 0x01) | (tampa ? 0x00 : 0x08) | (semPapel ? 0x12 : 0x00);
        pedidos.push_back({B({0x05}), B({b})});
      }
      break;
    }
    case ppEscDaruma: {
      // ENQ: bit 4 on line, bit 5 paper out, bit 7 cover open.
      int enq = (parada ? 0x00 : 0x10) | (semPapel ? 0x20 : 0x00) | (tampa ? 0x80 : 0x00);
      // GS ENQ: bit 4 cover closed, bits 0 and 1 paper low and out, bit 3 off line.
      int gsEnq = (tampa ? 0x00 : 0x10) | (semPapel ? 0x03 : 0x00) | (parada ? 0x08 : 0x00);
      pedidos.push_back({B({0x1D, 0x05}), B({gsEnq})});
      pedidos.push_back({B({0x05}), B({enq})});
      pedidos.push_back({B({0x1B, 0xC7}), "1.00\r"});
      pedidos.push_back({B({0x1B, 0xC3}), "VIRTUAL\r"});
      // Character 9: cutter; 12: "0" for 48 columns; 40: code page.
      pedidos.push_back({B({0x1B, 0xE5}), "000000001000000000000000000000000000000" "2\r"});
      break;
    }
    case ppEscPosStar:
      pedidos.push_back({B({0x1D, 0x72, 0x01}), B({semPapel ? 0x0F : 0x00})});
      pedidos.push_back({B({0x1D, 0x72, 0x02}), B({0x00})});
      gsI();
      break;
    case ppEscEpsonP2:
    case ppTexto:
    case ppExterno:
      break;
    default:
      // DLE EOT 1: bits 1 and 4 always set, bit 2 set while the drawer is
      // closed, bit 3 off line. DLE EOT 2: bit 2 cover open, bit 5 stopped
      // for want of paper. DLE EOT 4: bits 2-3 paper low, 5-6 paper out.
      pedidos.push_back({B({0x10, 0x04, 0x01}), B({0x16 | (parada ? 0x08 : 0x00)})});
      pedidos.push_back(
          {B({0x10, 0x04, 0x02}), B({0x12 | (tampa ? 0x04 : 0x00) | (semPapel ? 0x20 : 0x00)})});
      pedidos.push_back({B({0x10, 0x04, 0x03}), B({0x12})});
      pedidos.push_back({B({0x10, 0x04, 0x04}), B({0x12 | (semPapel ? 0x6C : 0x00)})});
      gsI();
      break;
  }
  // Longest first, so that a longer request wins over one it contains.
  std::stable_sort(pedidos.begin(), pedidos.end(), [](const TPedido& a, const TPedido& b) {
    return a.Pedido.size() > b.Pedido.size();
  });
  return pedidos;
}

const TPedido* PedidoEm(const std::vector<TPedido>& APedidos, const AnsiString& ABytes, size_t APos) {
  for (const TPedido& p : APedidos)
    if (ABytes.compare(APos, p.Pedido.size(), p.Pedido) == 0) return &p;
  return nullptr;
}

bool InicioDePedido(const std::vector<TPedido>& APedidos, const AnsiString& ABytes, size_t APos) {
  const size_t resto = ABytes.size() - APos;
  for (const TPedido& p : APedidos)
    if (resto < p.Pedido.size() && p.Pedido.compare(0, resto, ABytes, APos, resto) == 0) return true;
  return false;
}

const std::vector<std::pair<std::string, TPosPrinterModelo>>& NomesModelos() {
  static const std::vector<std::pair<std::string, TPosPrinterModelo>> nomes = {
      {"ppTexto", ppTexto},           {"ppEscPosEpson", ppEscPosEpson},
      {"ppEscBematech", ppEscBematech}, {"ppEscDaruma", ppEscDaruma},
      {"ppEscVox", ppEscVox},         {"ppEscDiebold", ppEscDiebold},
      {"ppEscEpsonP2", ppEscEpsonP2}, {"ppCustomPos", ppCustomPos},
      {"ppEscPosStar", ppEscPosStar}, {"ppEscZJiang", ppEscZJiang},
      {"ppEscGPrinter", ppEscGPrinter}, {"ppEscDatecs", ppEscDatecs},
      {"ppEscSunmi", ppEscSunmi},     {"ppExterno", ppExterno},
  };
  return nomes;
}

}  // namespace

void DecodificarJob(const AnsiString& AJob, const TPreviewOptions& AOptions, TEventosImpressao& AEventos) {
  TDecodificador(AJob, AOptions, AEventos).Decodificar();
}

std::string RenderPreview(const AnsiString& AJob, const TPreviewOptions& AOptions) {
  TPreviewTexto texto(AOptions);
  DecodificarJob(AJob, AOptions, texto);
  return texto.Saida();
}

TRespostaStatus::TRespostaStatus(TPosPrinterModelo AModelo, TCondicaoImpressora ACondicao)
    : FModelo(AModelo), FCondicao(ACondicao) {}

AnsiString TRespostaStatus::Receber(const AnsiString& ABytes) {
  static thread_local std::map<std::pair<int, int>, std::vector<TPedido>> cache;
  auto chave = std::make_pair(static_cast<int>(FModelo), static_cast<int>(FCondicao));
  auto it = cache.find(chave);
  if (it == cache.end()) it = cache.emplace(chave, PedidosDoModelo(FModelo, FCondicao)).first;
  const std::vector<TPedido>& pedidos = it->second;

  AnsiString buf = FPendente + ABytes;
  FPendente.clear();
  AnsiString resposta;
  size_t i = 0;
  while (i < buf.size()) {
    if (const TPedido* p = PedidoEm(pedidos, buf, i)) {
      resposta += p->Resposta;
      ++FRespondidas;
      i += p->Pedido.size();
    } else if (InicioDePedido(pedidos, buf, i)) {
      FPendente = buf.substr(i);
      break;
    } else {
      ++i;
    }
  }
  return resposta;
}

bool ModeloPorNome(const std::string& ANome, TPosPrinterModelo& AModelo) {
  static const std::vector<std::pair<std::string, TPosPrinterModelo>> janela = {
      {"epson", ppEscPosEpson},     {"epson p2", ppEscEpsonP2}, {"bematech", ppEscBematech},
      {"daruma", ppEscDaruma},      {"vox", ppEscVox},          {"diebold", ppEscDiebold},
      {"custom", ppCustomPos},      {"star", ppEscPosStar},     {"zjiang", ppEscZJiang},
      {"gprinter", ppEscGPrinter},  {"datecs", ppEscDatecs},    {"sunmi", ppEscSunmi},
      {"texto", ppTexto},
  };
  const std::string nome = LowerAscii(ANome);
  for (const auto& [n, m] : janela)
    if (n == nome) {
      AModelo = m;
      return true;
    }
  for (const auto& [n, m] : NomesModelos())
    if (LowerAscii(n) == nome) {
      AModelo = m;
      return true;
    }
  return false;
}

std::string NomeDoModelo(TPosPrinterModelo AModelo) {
  for (const auto& [n, m] : NomesModelos())
    if (m == AModelo) return n;
  return std::to_string(static_cast<int>(AModelo));
}

bool PaginaCodigoPorNome(const std::string& ANome, TPosPaginaCodigo& APagina) {
  static const std::vector<std::pair<std::string, TPosPaginaCodigo>> nomes = {
      {"cp437", pc437},   {"cp850", pc850}, {"cp852", pc852}, {"cp860", pc860},
      {"cp1252", pc1252}, {"utf8", pcUTF8}, {"utf-8", pcUTF8}, {"none", pcNone},
  };
  const std::string nome = LowerAscii(ANome);
  for (const auto& [n, p] : nomes)
    if (n == nome) {
      APagina = p;
      return true;
    }
  return false;
}

int NumeroPaginaPreview(TPosPaginaCodigo APagina) {
  switch (APagina) {
    case pc850: return 850;
    case pc852: return 852;
    case pc860: return 860;
    case pc1252: return 1252;
    case pcUTF8: return CP_UTF8_NUMBER;
    default: return 437;
  }
}
