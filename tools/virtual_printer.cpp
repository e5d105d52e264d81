// The text preview: the decoder's events (tools/print_events.h) laid out as
// lines of text, and the names the command line gives code pages.
#include "tools/virtual_printer.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "text/ascii.h"
#include "tools/print_events.h"
#include "tools/safe_text.h"

namespace pos::tools {

using namespace virtual_printer_internal;

namespace {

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
      : FOpcoes(AOpcoes), FPapelDots(std::max(1, AOpcoes.Colunas) * kDotsNormal) {}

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
    if (FOpcoes.Ansi) {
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
           !(FOpcoes.Ansi && Visivel(FLinha.back().Estilo))) {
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
      if (FOpcoes.Ansi) {
        std::string sgr = Sgr(c.Estilo);
        if (sgr != sgrAtual) {
          if (!sgrAtual.empty()) out += "\x1b[0m";
          if (!sgr.empty()) out += "\x1b[" + sgr + "m";
          sgrAtual = sgr;
        }
      }
      out += c.Texto;
      // The blanks that widen the last character are paper only when seen.
      if (i + 1 < FLinha.size() || (FOpcoes.Ansi && Visivel(c.Estilo)))
        for (int k = 1; k < c.Estilo.Largura; ++k) out += ' ';
    }
    if (!sgrAtual.empty()) out += "\x1b[0m";
    FSaida += out;
    FSaida += '\n';
    FLinha.clear();
    FLinhaDots = 0;
    FAlinhamentoLinha = FAlinhamento;
  }

  const TPreviewOptions& FOpcoes;
  const int FPapelDots;
  TAlinhamento FAlinhamento = TAlinhamento::Esquerda;
  TAlinhamento FAlinhamentoLinha = TAlinhamento::Esquerda;
  std::vector<TCelula> FLinha;
  int FLinhaDots = 0;
  std::string FSaida;
};

}  // namespace

std::string RenderPreview(const AnsiString& AJob, const TPreviewOptions& AOptions) {
  TPreviewTexto texto(AOptions);
  DecodificarJob(AJob, AOptions, texto);
  return texto.Saida();
}

bool PaginaCodigoPorNome(const std::string& ANome, escpos::TPosPaginaCodigo& APagina) {
  static const std::vector<std::pair<std::string, escpos::TPosPaginaCodigo>> nomes = {
      {"cp437", escpos::pc437},  {"cp850", escpos::pc850},   {"cp852", escpos::pc852},
      {"cp860", escpos::pc860},  {"cp1252", escpos::pc1252}, {"utf8", escpos::pcUTF8},
      {"utf-8", escpos::pcUTF8}, {"none", escpos::pcNone},
  };
  const std::string nome = text::LowerAscii(ANome);
  for (const auto& [n, p] : nomes)
    if (n == nome) {
      APagina = p;
      return true;
    }
  return false;
}

int NumeroPaginaPreview(escpos::TPosPaginaCodigo APagina) {
  // the preview has no "no code page": it reads as the printers' default
  const int numero = escpos::NumeroPaginaDeCodigo(APagina);
  return numero != 0 ? numero : 437;
}

}  // namespace pos::tools
