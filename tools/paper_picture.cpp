#include "tools/paper_picture.h"

#include <png.h>
#include <zint.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <unordered_map>

#include "text/utf8.h"
#include "tools/print_events.h"

namespace pos::tools {

// The Terminus console fonts, built in by tools/CMakeLists.txt.
extern const unsigned char kFonteA[];
extern const std::size_t kFonteATamanho;
extern const unsigned char kFonteB[];
extern const std::size_t kFonteBTamanho;

namespace {

// ---- Console fonts (PSF) -------------------------------------------------------

// A PSF console font: version 1 (8 dots wide, 256 or 512 glyphs, a table of
// UCS-2 code points per glyph ending in FFFF, FFFE before sequences) or
// version 2 (a 32-byte header; a table of UTF-8 code points per glyph
// ending in FF, FE before sequences). Glyph rows take whole bytes, the
// leftmost dot in the high bit.
class TFonte {
 public:
  TFonte(const unsigned char* AD, size_t AN) {
    auto le32 = [&](size_t o) {
      return o + 4 <= AN ? static_cast<uint32_t>(AD[o] | AD[o + 1] << 8 | AD[o + 2] << 16 | AD[o + 3] << 24)
                         : 0u;
    };
    size_t cab = 0, glifos = 0, tabela = 0;
    bool temTabela = false, v1 = false;
    if (AN >= 4 && AD[0] == 0x36 && AD[1] == 0x04) {
      v1 = true;
      cab = 4;
      glifos = (AD[2] & 1) ? 512 : 256;
      temTabela = (AD[2] & 6) != 0;
      FBytesGlifo = AD[3];
      FLargura = 8;
      FAltura = AD[3];
    } else if (AN >= 32 && le32(0) == 0x864AB572) {
      cab = le32(8);
      temTabela = (le32(12) & 1) != 0;
      glifos = le32(16);
      FBytesGlifo = le32(20);
      FAltura = static_cast<int>(le32(24));
      FLargura = static_cast<int>(le32(28));
    } else {
      return;
    }
    if (cab + glifos * FBytesGlifo > AN) return;
    FGlifos = AD + cab;
    FNumGlifos = glifos;
    tabela = cab + glifos * FBytesGlifo;
    if (!temTabela) {
      for (size_t g = 0; g < glifos; ++g) FMapa[static_cast<char32_t>(g)] = g;
      return;
    }
    size_t i = tabela;
    for (size_t g = 0; g < glifos && i < AN; ++g) {
      bool sequencia = false;
      if (v1) {
        while (i + 1 < AN) {
          const unsigned u = AD[i] | AD[i + 1] << 8;
          i += 2;
          if (u == 0xFFFF) break;
          if (u == 0xFFFE) sequencia = true;
          if (!sequencia) FMapa.emplace(u, g);
        }
      } else {
        while (i < AN) {
          if (AD[i] == 0xFF) {
            ++i;
            break;
          }
          if (AD[i] == 0xFE) {
            sequencia = true;
            ++i;
            continue;
          }
          char32_t cp;
          const size_t n =
              text::DecodeUtf8(std::string_view(reinterpret_cast<const char*>(AD + i), AN - i), cp);
          if (n == 0) {
            ++i;
            continue;
          }
          if (!sequencia) FMapa.emplace(cp, g);
          i += n;
        }
      }
    }
  }

  int Largura() const { return FLargura; }
  int Altura() const { return FAltura; }
  // The glyph of ACp, '?' for characters the font lacks; null when the
  // font could not be read.
  const unsigned char* Glifo(char32_t ACp) const {
    auto it = FMapa.find(ACp);
    if (it == FMapa.end()) it = FMapa.find(U'?');
    if (it == FMapa.end() || it->second >= FNumGlifos) return nullptr;
    return FGlifos + it->second * FBytesGlifo;
  }
  bool Ponto(const unsigned char* AGlifo, int x, int y) const {
    const int bytesLinha = (FLargura + 7) / 8;
    return (AGlifo[y * bytesLinha + x / 8] >> (7 - x % 8)) & 1;
  }

 private:
  const unsigned char* FGlifos = nullptr;
  size_t FNumGlifos = 0;
  size_t FBytesGlifo = 0;
  int FLargura = 0;
  int FAltura = 0;
  std::unordered_map<char32_t, size_t> FMapa;
};

const TFonte& FonteA() {
  static const TFonte f(kFonteA, kFonteATamanho);
  return f;
}
const TFonte& FonteB() {
  static const TFonte f(kFonteB, kFonteBTamanho);
  return f;
}

constexpr int kCelulaA = 12, kAlturaA = 24;
constexpr int kCelulaB = 9, kAlturaB = 17;
// The printer's default line spacing, in dots.
constexpr int kEspacamentoPadrao = 30;

// ---- Drawing --------------------------------------------------------------------

class TDesenho : public TEventosImpressao {
 public:
  explicit TDesenho(const TPreviewOptions& AOpcoes)
      : FPapel(std::max(1, AOpcoes.Colunas) * kCelulaA) {
    F.Largura = FPapel + 2 * kMargemPapel;
    FY = 8;
  }

  TFiguraPapel Figura() {
    F.Altura = std::min(FY + 16, kAlturaMaximaPapel);
    Garantir(F.Altura);
    F.Bits.resize(static_cast<size_t>(F.Altura) * F.BytesLinha());
    return std::move(F);
  }

  void Caractere(const std::string& AUtf8, const TEstiloTexto& AEstilo) override {
    // Past the longest picture nothing more is drawn or kept.
    if (FY >= kAlturaMaximaPapel) {
      F.Cortada = true;
      return;
    }
    char32_t cp = '?';
    if (text::DecodeUtf8(AUtf8, cp) == 0) cp = '?';
    const int dots = LarguraCelula(AEstilo);
    if (!FLinha.empty() && FLinhaDots + dots > FPapel) ImprimirLinha(false);
    if (FLinha.empty()) FAlinhamentoLinha = FAlinhamento;
    FLinha.push_back({cp, AEstilo});
    FLinhaDots += dots;
  }

  void Tabulacao(const TEstiloTexto& AEstilo) override {
    const int dots = LarguraCelula(AEstilo);
    const int coluna = FLinhaDots / dots;
    for (int i = coluna % 8; i < 8; ++i) Caractere(" ", AEstilo);
  }

  void PuloDeLinha() override { ImprimirLinha(true); }

  void AvancoLinhas(int n) override {
    if (!FLinha.empty()) {
      ImprimirLinha(true);
      --n;
    }
    Avancar(n * Espacamento());
  }

  void AvancoDots(int n) override {
    if (!FLinha.empty()) {
      ImprimirLinha(false);
      // ESC J feeds n dots instead of the line spacing.
      FY += n;
      return;
    }
    Avancar(n);
  }

  void Alinhamento(TAlinhamento A) override {
    FAlinhamento = A;
    if (FLinha.empty()) FAlinhamentoLinha = A;
  }

  void EspacamentoLinhas(int ADots) override { FEspacamento = ADots; }

  void Acao(const TAcaoImpressa& A) override {
    if (!FLinha.empty()) ImprimirLinha(true);
    switch (A.Tipo) {
      case TTipoAcao::Corte: Corte(A.Texto.find("parcial") != std::string::npos); break;
      case TTipoAcao::Gaveta: MarcaMargem(false); break;
      case TTipoAcao::Beep: MarcaMargem(true); break;
      case TTipoAcao::Logotipo: Caixa(A.Texto, false); break;
      case TTipoAcao::Imagem: Imagem(A); break;
      case TTipoAcao::CodigoBarras: Barras(A); break;
      case TTipoAcao::QrCode: Qr(A); break;
      case TTipoAcao::Pagina: break;
      case TTipoAcao::Desconhecida: Hachura(); break;
    }
  }

  void Fim() override {
    if (!FLinha.empty()) ImprimirLinha(true);
  }

 private:
  struct TCelula {
    char32_t Cp;
    TEstiloTexto Estilo;
  };

  static bool FonteMenor(const TEstiloTexto& E) { return E.FonteB || E.Condensado; }
  static int LarguraCelula(const TEstiloTexto& E) {
    return (FonteMenor(E) ? kCelulaB : kCelulaA) * std::clamp(E.Largura, 1, 8);
  }
  static int AlturaCelula(const TEstiloTexto& E) {
    return (FonteMenor(E) ? kAlturaB : kAlturaA) * std::clamp(E.Altura, 1, 8);
  }
  int Espacamento() const { return FEspacamento > 0 ? FEspacamento : kEspacamentoPadrao; }

  // ---- Pixels ----
  void Garantir(int AAltura) {
    AAltura = std::min(AAltura, kAlturaMaximaPapel);
    const size_t precisa = static_cast<size_t>(AAltura) * F.BytesLinha();
    if (F.Bits.size() < precisa) {
      // Grows by half again, so a long ticket costs few copies.
      if (precisa > F.Bits.capacity())
        F.Bits.reserve(std::max(precisa, F.Bits.capacity() + F.Bits.capacity() / 2));
      F.Bits.resize(precisa, 0);
    }
  }
  // AX counts from the left edge of the printable width.
  void Ponto(int AX, int AY, bool ATinta = true) {
    const int x = AX + kMargemPapel;
    if (x < 0 || x >= F.Largura || AY < 0) return;
    if (AY >= kAlturaMaximaPapel) {
      F.Cortada = true;
      return;
    }
    Garantir(AY + 1);
    uint8_t& b = F.Bits[static_cast<size_t>(AY) * F.BytesLinha() + x / 8];
    const uint8_t m = static_cast<uint8_t>(0x80 >> (x % 8));
    b = ATinta ? (b | m) : (b & ~m);
  }
  void Retangulo(int x, int y, int w, int h) {
    h = std::min(h, kAlturaMaximaPapel - y);
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) Ponto(x + i, y + j);
  }
  void Avancar(int ADots) { FY = std::min(FY + std::max(0, ADots), kAlturaMaximaPapel); }
  int Margem(TAlinhamento A, int ALargura) const {
    if (A == TAlinhamento::Centro) return std::max(0, (FPapel - ALargura) / 2);
    if (A == TAlinhamento::Direita) return std::max(0, FPapel - ALargura);
    return 0;
  }

  // One glyph in its style, its cell's top left corner at x, y.
  void Glifo(const TCelula& C, int x, int y) {
    const TEstiloTexto& E = C.Estilo;
    const TFonte& f = FonteMenor(E) ? FonteB() : FonteA();
    const int sx = std::clamp(E.Largura, 1, 8), sy = std::clamp(E.Altura, 1, 8);
    const int w = LarguraCelula(E), h = AlturaCelula(E);
    const bool tinta = !E.Invertido;
    if (E.Invertido) Retangulo(x, y, w, h);
    const unsigned char* g = f.Glifo(C.Cp);
    if (g != nullptr) {
      for (int gy = 0; gy < f.Altura(); ++gy) {
        // Italic leans the upper rows to the right.
        const int inclinacao = E.Italico ? (f.Altura() - gy) / 6 : 0;
        for (int gx = 0; gx < f.Largura(); ++gx) {
          if (!f.Ponto(g, gx, gy)) continue;
          // Bold prints each dot twice, the second one dot to the right.
          const int larg = E.Negrito ? sx + 1 : sx;
          for (int j = 0; j < sy; ++j)
            for (int i = 0; i < larg; ++i) Ponto(x + (gx + inclinacao) * sx + i, y + gy * sy + j, tinta);
        }
      }
    }
    if (E.Sublinhado)
      for (int j = 0; j < 2; ++j)
        for (int i = 0; i < w; ++i) Ponto(x + i, y + h - 2 + j, tinta);
  }

  void ImprimirLinha(bool AAvancar) {
    // Blanks at the end of a line leave no mark unless they are inverted or
    // underlined, and the printer aligns the rest.
    while (!FLinha.empty() && FLinha.back().Cp == U' ' && !FLinha.back().Estilo.Invertido &&
           !FLinha.back().Estilo.Sublinhado) {
      FLinhaDots -= LarguraCelula(FLinha.back().Estilo);
      FLinha.pop_back();
    }
    int altura = 0;
    for (const TCelula& c : FLinha) altura = std::max(altura, AlturaCelula(c.Estilo));
    int x = Margem(FAlinhamentoLinha, FLinhaDots);
    // Cells of one line stand on one base line.
    for (const TCelula& c : FLinha) {
      Glifo(c, x, FY + altura - AlturaCelula(c.Estilo));
      x += LarguraCelula(c.Estilo);
    }
    // Upside-down printing turns the whole line, as the printer turns it
    // when the line starts in that mode.
    if (!FLinha.empty() && FLinha.front().Estilo.DeCabecaParaBaixo) Girar(FY, altura);
    if (AAvancar)
      Avancar(std::max(altura, Espacamento()));
    else
      Avancar(altura);
    FLinha.clear();
    FLinhaDots = 0;
    FAlinhamentoLinha = FAlinhamento;
  }

  // A dot already drawn (x counts from the picture's left edge).
  bool Le(int x, int y) const {
    const size_t i = static_cast<size_t>(y) * F.BytesLinha() + x / 8;
    return i < F.Bits.size() && ((F.Bits[i] >> (7 - x % 8)) & 1);
  }

  // Turns the rows [AY, AY + AAltura) of the printable width by 180 degrees.
  void Girar(int AY, int AAltura) {
    AAltura = std::min(AAltura, kAlturaMaximaPapel - AY);
    if (AAltura <= 0) return;
    Garantir(AY + AAltura);
    for (int j = 0; j < (AAltura + 1) / 2; ++j) {
      const int y1 = AY + j, y2 = AY + AAltura - 1 - j;
      for (int i = 0; i < (y1 == y2 ? FPapel / 2 : FPapel); ++i) {
        const int x1 = kMargemPapel + i, x2 = kMargemPapel + FPapel - 1 - i;
        const bool a = Le(x1, y1), b = Le(x2, y2);
        Ponto(i, y1, b);
        Ponto(FPapel - 1 - i, y2, a);
      }
    }
  }

  // Text drawn outside a line (labels of boxes, human-readable text).
  void Rotulo(const std::string& ATexto, int x, int y, bool AMenor = false) {
    TEstiloTexto e;
    e.FonteB = AMenor;
    size_t i = 0;
    while (i < ATexto.size()) {
      char32_t cp;
      size_t n = text::DecodeUtf8(std::string_view(ATexto).substr(i), cp);
      if (n == 0) {
        cp = '?';
        n = 1;
      }
      Glifo({cp, e}, x, y);
      x += LarguraCelula(e);
      i += n;
    }
  }
  static int LarguraRotulo(const std::string& ATexto, bool AMenor = false) {
    return text::LengthNativeString(ATexto) * (AMenor ? kCelulaB : kCelulaA);
  }

  // ---- Marks ----
  void Corte(bool AParcial) {
    Avancar(6);
    // A partial cut leaves the middle of the paper uncut.
    for (int x = 0; x < FPapel; x += 12) {
      if (AParcial && x > FPapel / 2 - 24 && x < FPapel / 2 + 24) continue;
      Retangulo(x, FY, 8, 2);
    }
    Avancar(8);
  }

  void MarcaMargem(bool ABeep) {
    // In the right margin, outside the printable width.
    const int x = FPapel + 8;
    if (ABeep) {
      for (int j = 0; j < 12; ++j) Retangulo(x + 8 - j / 2, FY + j, j + 1, 1);  // a bell
      Retangulo(x + 6, FY + 12, 4, 2);
    } else {
      Retangulo(x, FY, 16, 1);  // a drawer: an open box
      Retangulo(x, FY, 1, 12);
      Retangulo(x + 15, FY, 1, 12);
      Retangulo(x, FY + 11, 16, 1);
      Retangulo(x + 5, FY + 4, 6, 2);
    }
  }

  // A framed box naming what the job asked for (a stored logo, an image
  // whose bits are not in the job).
  void Caixa(const std::string& ATexto, bool AHachura) {
    const int w = std::min(FPapel, std::max(96, LarguraRotulo(ATexto) + 24));
    const int h = 48;
    const int x = Margem(FAlinhamento, w);
    Retangulo(x, FY, w, 2);
    Retangulo(x, FY + h - 2, w, 2);
    Retangulo(x, FY, 2, h);
    Retangulo(x + w - 2, FY, 2, h);
    if (AHachura)
      for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
          if ((i + j) % 8 == 0) Ponto(x + i, FY + j);
    Rotulo(ATexto, x + (w - LarguraRotulo(ATexto)) / 2, FY + (h - kAlturaA) / 2);
    Avancar(h + 6);
  }

  void Hachura() {
    // A small hatched square at the left edge: bytes the printer did not know.
    for (int j = 0; j < 16; ++j)
      for (int i = 0; i < 16; ++i)
        if (i == 0 || j == 0 || i == 15 || j == 15 || (i + j) % 4 == 0) Ponto(i, FY + j);
    Avancar(20);
  }

  void Imagem(const TAcaoImpressa& A) {
    const size_t linha = (static_cast<size_t>(A.Largura) + 7) / 8;
    if (A.Raster.empty() || A.Largura <= 0 || A.Altura <= 0) {
      Caixa(A.Texto, false);
      return;
    }
    const int x0 = Margem(FAlinhamento, A.Largura);
    const int largura = std::min(A.Largura, FPapel);
    const int altura = std::min(A.Altura, kAlturaMaximaPapel - FY);
    for (int y = 0; y < altura; ++y)
      for (int x = 0; x < largura; ++x) {
        const size_t i = static_cast<size_t>(y) * linha + x / 8;
        if (i >= A.Raster.size()) break;
        if ((static_cast<unsigned char>(A.Raster[i]) >> (7 - x % 8)) & 1) Ponto(x0 + x, FY + y);
      }
    if (A.Altura > altura) F.Cortada = true;
    Avancar(A.Altura);
  }

  // ---- Symbols ----
  struct TSimbolo {
    std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> S{ZBarcode_Create(), ZBarcode_Delete};
    bool Modulo(int ALinha, int AColuna) const {
      // Bit-packed rows, the first module in the low bit.
      return (S->encoded_data[ALinha][AColuna >> 3] >> (AColuna & 7)) & 1;
    }
  };

  static int Simbologia(const std::string& ANome) {
    static const std::unordered_map<std::string, int> tipos = {
        {"UPC-A", BARCODE_UPCA},        {"UPC-E", BARCODE_UPCE},       {"EAN-13", BARCODE_EANX},
        {"EAN-8", BARCODE_EANX},        {"CODE 39", BARCODE_CODE39},   {"ITF", BARCODE_C25INTER},
        {"CODABAR", BARCODE_CODABAR},   {"CODE 93", BARCODE_CODE93},   {"CODE 128", BARCODE_CODE128},
        {"MSI", BARCODE_MSI_PLESSEY},   {"STANDARD 2 OF 5", BARCODE_C25STANDARD},
        {"CODE 11", BARCODE_CODE11},
    };
    auto it = tipos.find(ANome);
    return it == tipos.end() ? 0 : it->second;
  }

  void Barras(const TAcaoImpressa& A) {
    TSimbolo s;
    int tipo = Simbologia(A.Simbologia);
    AnsiString dados = A.Dados;
    // The printer drops the start and stop asterisks of Code 39 data.
    if (tipo == BARCODE_CODE39 && dados.size() >= 2 && dados.front() == '*' && dados.back() == '*')
      dados = dados.substr(1, dados.size() - 2);
    if (tipo == 0 || dados.empty()) {
      Caixa(A.Texto, true);
      return;
    }
    // Data that already carries its check digit (the decoder completes it).
    if (tipo == BARCODE_EANX && (dados.size() == 13 || dados.size() == 8)) tipo = BARCODE_EANX_CHK;
    if (tipo == BARCODE_UPCA && dados.size() == 12) tipo = BARCODE_UPCA_CHK;
    if (tipo == BARCODE_UPCE && dados.size() == 8) tipo = BARCODE_UPCE_CHK;
    s.S->symbology = tipo;
    s.S->input_mode = DATA_MODE;
    if (ZBarcode_Encode(s.S.get(), reinterpret_cast<const unsigned char*>(dados.data()),
                        static_cast<int>(dados.size())) >= ZINT_ERROR ||
        s.S->rows < 1) {
      Caixa(A.Texto, true);
      return;
    }
    const int m = A.Modulo;
    const int w = s.S->width * m;
    const int x0 = Margem(FAlinhamento, w);
    const std::string hri = s.S->text[0] ? reinterpret_cast<const char*>(s.S->text) : dados;
    auto texto = [&]() {
      Rotulo(hri, x0 + (w - LarguraRotulo(hri)) / 2, FY);
      Avancar(kAlturaA + 2);
    };
    if (A.Hri & 1) texto();
    for (int c = 0; c < s.S->width; ++c)
      if (s.Modulo(s.S->rows - 1, c)) Retangulo(x0 + c * m, FY, m, A.AlturaBarras);
    Avancar(A.AlturaBarras + 2);
    if (A.Hri & 2) texto();
  }

  void Qr(const TAcaoImpressa& A) {
    TSimbolo s;
    s.S->symbology = BARCODE_QRCODE;
    s.S->input_mode = DATA_MODE;
    s.S->option_1 = 1 + static_cast<int>(std::string("LMQH").find(A.Nivel) % 4);
    if (A.Dados.empty() ||
        ZBarcode_Encode(s.S.get(), reinterpret_cast<const unsigned char*>(A.Dados.data()),
                        static_cast<int>(A.Dados.size())) >= ZINT_ERROR) {
      Caixa(A.Texto, true);
      return;
    }
    const int m = std::clamp(A.Modulo, 1, 16);
    const int x0 = Margem(FAlinhamento, s.S->width * m);
    for (int r = 0; r < s.S->rows; ++r)
      for (int c = 0; c < s.S->width; ++c)
        if (s.Modulo(r, c)) Retangulo(x0 + c * m, FY + r * m, m, m);
    Avancar(s.S->rows * m + 4);
  }

  const int FPapel;
  TFiguraPapel F;
  int FY = 0;
  int FEspacamento = 0;
  TAlinhamento FAlinhamento = TAlinhamento::Esquerda;
  TAlinhamento FAlinhamentoLinha = TAlinhamento::Esquerda;
  std::vector<TCelula> FLinha;
  int FLinhaDots = 0;
};

}  // namespace

TFiguraPapel DesenharJob(const AnsiString& AJob, const TPreviewOptions& AOptions) {
  TDesenho d(AOptions);
  DecodificarJob(AJob, AOptions, d);
  return d.Figura();
}

void GravarPng(const TFiguraPapel& AFigura, const std::string& AArquivo) {
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(AArquivo.c_str(), "wb"), std::fclose);
  if (!f) throw std::runtime_error(AArquivo + ": " + std::strerror(errno));
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (png == nullptr || info == nullptr) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error(AArquivo + ": out of memory for the PNG writer");
  }
  // libpng reports errors by longjmp; nothing here owns memory across it.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error(AArquivo + ": the PNG could not be written");
  }
  png_init_io(png, f.get());
  png_set_IHDR(png, info, static_cast<png_uint_32>(AFigura.Largura), static_cast<png_uint_32>(AFigura.Altura),
               1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // 203 dots per inch: 7992 per metre.
  png_set_pHYs(png, info, 7992, 7992, PNG_RESOLUTION_METER);
  png_write_info(png, info);
  // A set bit is ink; grey 0 is black.
  png_set_invert_mono(png);
  for (int y = 0; y < AFigura.Altura; ++y)
    png_write_row(png, AFigura.Bits.data() + static_cast<size_t>(y) * AFigura.BytesLinha());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  if (std::fflush(f.get()) != 0) throw std::runtime_error(AArquivo + ": " + std::strerror(errno));
}

}  // namespace pos::tools
