// The tag set: registration in the tag processor, the translation of
// simple tags and blocks, the font/alignment state the tags leave, and the
// tag listing.
#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "posprinter/pos_printer.h"
#include "posprinter/pos_printer_internal.h"
#include "text/ascii.h"

using namespace pos_printer_internal;

namespace {

struct TTagAjuda {
  const char* Tag;
  const char* Ajuda;
};

// The tag set in registration order; rows 34-52 and 53-61, 65-70, 72-78 are
// blocks (see RegistrarTags). <qrcode> appears twice: lookup finds the first,
// listings show both.
const TTagAjuda kTags[] = {
    {"<e>", "Liga Expandido"},  // 1
    {"</e>", "Desliga Expandido"},  // 2
    {"<a>", "Liga Altura Dupla"},  // 3
    {"</a>", "Desliga Altura Dupla"},  // 4
    {"<n>", "Liga Negrito"},  // 5
    {"</n>", "Desliga Negrito"},  // 6
    {"<s>", "Liga Sublinhado"},  // 7
    {"</s>", "Desliga Sublinhado"},  // 8
    {"<c>", "Liga Condensado"},  // 9
    {"</c>", "Desliga Condensado"},  // 10
    {"<i>", "Liga Italico"},  // 11
    {"</i>", "Desliga Italico"},  // 12
    {"</fn>", "Fonte Normal"},  // 13
    {"</fa>", "Liga Fonte Tipo A (normal)"},  // 14
    {"</fb>", "Liga Fonte Tipo B (condensada)"},  // 15
    {"<in>", "Liga Fonte Invertida (Fundo Preto)"},  // 16
    {"</in>", "Desliga Fonte Invertida"},  // 17
    {"</ae>", "Liga Alinhamento a Esquerda"},  // 18
    {"</ce>", "Liga Alinhamento ao Centro"},  // 19
    {"</ad>", "Liga Alinhamento a Direita"},  // 20
    {"</linha_simples>", "Imprime Linha Simples"},  // 21
    {"</linha_dupla>", "Imprime Linha Dupla"},  // 22
    {"</pular_linhas>", "Pula N Linhas de acordo com propriedade do componente"},  // 23
    {"</logo>", "Imprime Logotipo já gravado na Impressora (use utilitário do fabricante)"},  // 24
    {"</corte>", "Efetua Corte, conforme configuração de \"TipoCorte\""},  // 25
    {"</corte_parcial>", "Efetua Corte Parcial no Papel (não disponivel em alguns modelos)"},  // 26
    {"</corte_total>", "Efetua Corte Total no papel"},  // 27
    {"</abre_gaveta>", "Aciona a abertura da Gaveta de Dinheiro"},  // 28
    {"</beep>", "Emite um Beep na Impressora (não disponivel em alguns modelos)"},  // 29
    {"</zera>", "Reseta as configurações de Fonte Alinhamento.<LF>Ajusta Página de Código e Espaço entre Linhas"},  // 30
    {"</lf>", "Pula para a própxima linha"},  // 31
    {"</cr>", "Retorna para o Inicio da Linha"},  // 32
    {"</reset>", "Reseta as configurações de Fonte Alinhamento"},  // 33
    {"<ad>", "Texto Alinhado a Direita"},  // 34
    {"<ae>", "Texto Alinhado a Esquerda"},  // 35
    {"<ce>", "Texto Centralizado"},  // 36
    {"<ean8>", "Cod.Barras EAN8 - 7 numeros e 1 dig.verificador"},  // 37
    {"<ean13>", "Cod.Barras EAN13 - 12 numeros e 1 dig.verificador"},  // 38
    {"<std>", "Cod.Barras \"Standard 2 of 5\" - apenas números, tamanho livre"},  // 39
    {"<inter>", "Cod.Barras \"Interleaved 2 of 5\" - apenas números, tamanho PAR"},  // 40
    {"<code11>", "Cod.Barras Code11 - apenas números, tamanho livre"},  // 41
    {"<code39>", "Cod.Barras Code39 - Aceita: 0..9,A..Z, ,$,%,*,+,-,.,/, tamanho livre"},  // 42
    {"<code93>", "Cod.Barras Code93 - Aceita: 0..9,A..Z,-,., ,$,/,+,%, tamanho livre"},  // 43
    {"<code128>", "Cod.Barras Code128 - Todos os caracteres ASCII, tamanho livre"},  // 44
    {"<upca>", "Cod.Barras UPCA - 11 numeros e 1 dig.verificador"},  // 45
    {"<upce>", "Cod.Barras UPCE - 11 numeros e 1 dig.verificador"},  // 46
    {"<codabar>", "Cod.Barras CodaBar - Aceita: 0..9,A..D,a..d,$,+,-,.,/,:, tamanho livre"},  // 47
    {"<msi>", "Cod.Barra MSI - Apenas números, 1 dígito verificador"},  // 48
    {"<code128a>", "Cod.Barras Code128 - Subtipo A"},  // 49
    {"<code128b>", "Cod.Barras Code128 - Subtipo B (padrão) = <code128>"},  // 50
    {"<code128c>", "Cod.Barras Code128 - Subtipo C (informar valores em BCD)"},  // 51
    {"<qrcode>", "Cod.Barras QrCode"},  // 52
    {"<abre_gaveta>", "Abertura de Gaveta Específica (1 ou 2)"},  // 53
    {"<barra_mostrar>", "Configura se deve exibir conteudo abaixo do Cod.Barras: 0-NAO; 1-SIM"},  // 54
    {"<barra_largura>", "Configura a Largura das Barras do Cod.Barras: 0 a 5. (0=default)"},  // 55
    {"<barra_altura>", "Configura a Altura do Cod.Barras: 0 a 255. (0=default)"},  // 56
    {"<qrcode>", "Imprime QRCode de acordo com \"ConfigQRCode\""},  // 57
    {"<qrcode_tipo>", "Configura o Tipo de QRCode: 1,2"},  // 58
    {"<qrcode_largura>", "Configura a Largura do QRCode: 1 a 16"},  // 59
    {"<qrcode_error>", "Configura o Error Level do QRCode: 0 a 3"},  // 60
    {"<bmp>", "Imprime Imagem BMP monocromática. Conteúdo pode ser: Path da Imagem, Stream em Base64 ou AscII Art (0 e 1)"},  // 61
    {"<mp>", "Liga Modo de Impressão em Página (em memória)"},  // 62
    {"</mp>", "Desliga Modo de Impressão Página (em memória)"},  // 63
    {"</mp_imprimir>", "Comanda a Impressão da Página na memória"},  // 64
    {"<mp_direcao>", "Direção Texto no Modo Página: 0-Esquerda/Direta, 1-Topo/Baixo, 2-Direita/Esquerda, 3-Baixo/Topo"},  // 65
    {"<mp_esquerda>", "Posição Inicial Horizontal Modo Página (Esquerda)"},  // 66
    {"<mp_topo>", "Posição Inicial Vertical Modo Página (Topo)"},  // 67
    {"<mp_largura>", "Largura da Região no Modo Página"},  // 68
    {"<mp_altura>", "Altura da Região no Modo Página"},  // 69
    {"<mp_espaco>", "Espaço entre Linhas na Região no Modo Página"},  // 70
    {"</mp_configurar>", "Envia a configuração de Coordenadas da Região e direção do Modo Página"},  // 71
    {"<mp_pos>", "Define Posição X,Y no Modo Página"},  // 72
    {"<logo_imprimir>", "Configura a Impressão ou não do Logo Tipo: 0-NÃO, 1-SIM (default = 1)"},  // 73
    {"<logo_kc1>", "Configura a posição KC1 do Logo a ser impresso. Ex: 0=48"},  // 74
    {"<logo_kc2>", "Configura a posição KC2 do Logo a ser impresso. Ex: 1=49"},  // 75
    {"<logo_fatorx>", "Configura o aumento Horizonal do Logo, de 1 a 4"},  // 76
    {"<logo_fatory>", "Configura o aumento Vertical do Logo, de 1 a 4"},  // 77
    {"<ignorar_tags>", "Ignora todas as Tags contidas no Bloco"},  // 78
};

// Every tag the engine answers itself, for one hash lookup per tag.
enum TTagId {
  tgNenhuma,
  tgLigaExpandido, tgDesligaExpandido, tgLigaAlturaDupla, tgDesligaAlturaDupla,
  tgLigaNegrito, tgDesligaNegrito, tgLigaSublinhado, tgDesligaSublinhado,
  tgLigaCondensado, tgDesligaCondensado, tgLigaItalico, tgDesligaItalico,
  tgFonteNormal, tgFonteA, tgFonteB, tgLigaInvertido, tgDesligaInvertido,
  tgAlinhaEsquerda, tgAlinhaCentro, tgAlinhaDireita,
  tgLinhaSimples, tgLinhaDupla, tgPularLinhas, tgLogo, tgCorte, tgCorteParcial, tgCorteTotal,
  tgAbreGaveta, tgBeep, tgZera, tgLF, tgCR, tgReset,
  tgModoPagina, tgModoPaginaFim, tgModoPaginaImprimir, tgModoPaginaConfigurar,
  // blocks
  tgBlocoDireita, tgBlocoEsquerda, tgBlocoCentro,
  tgEan8, tgEan13, tgStd, tgInter, tgCode11, tgCode39, tgCode93, tgCode128, tgUpca, tgUpce,
  tgCodabar, tgMsi, tgCode128a, tgCode128b, tgCode128c,
  tgQrCode, tgBlocoGaveta, tgBarraMostrar, tgBarraLargura, tgBarraAltura,
  tgQrCodeTipo, tgQrCodeLargura, tgQrCodeError, tgBmp,
  tgMpDirecao, tgMpEsquerda, tgMpTopo, tgMpLargura, tgMpAltura, tgMpEspaco, tgMpPos,
  tgLogoImprimir, tgLogoKc1, tgLogoKc2, tgLogoFatorX, tgLogoFatorY,
};

struct TNomeId {
  std::string_view Nome;
  TTagId Id;
};

const TNomeId kIds[] = {
      {"<e>", tgLigaExpandido}, {"</e>", tgDesligaExpandido},
      {"<a>", tgLigaAlturaDupla}, {"</a>", tgDesligaAlturaDupla},
      {"<n>", tgLigaNegrito}, {"</n>", tgDesligaNegrito},
      {"<s>", tgLigaSublinhado}, {"</s>", tgDesligaSublinhado},
      {"<c>", tgLigaCondensado}, {"</c>", tgDesligaCondensado},
      {"<i>", tgLigaItalico}, {"</i>", tgDesligaItalico},
      {"</fn>", tgFonteNormal}, {"</fa>", tgFonteA}, {"</fb>", tgFonteB},
      {"<in>", tgLigaInvertido}, {"</in>", tgDesligaInvertido},
      {"</ae>", tgAlinhaEsquerda}, {"</ce>", tgAlinhaCentro}, {"</ad>", tgAlinhaDireita},
      {"</linha_simples>", tgLinhaSimples}, {"</linha_dupla>", tgLinhaDupla},
      {"</pular_linhas>", tgPularLinhas}, {"</logo>", tgLogo}, {"</corte>", tgCorte},
      {"</corte_parcial>", tgCorteParcial}, {"</corte_total>", tgCorteTotal},
      {"</abre_gaveta>", tgAbreGaveta}, {"</beep>", tgBeep}, {"</zera>", tgZera},
      {"</lf>", tgLF}, {"</cr>", tgCR}, {"</reset>", tgReset},
      {"<mp>", tgModoPagina}, {"</mp>", tgModoPaginaFim}, {"</mp_imprimir>", tgModoPaginaImprimir},
      {"</mp_configurar>", tgModoPaginaConfigurar},
      {"<ad>", tgBlocoDireita}, {"<ae>", tgBlocoEsquerda}, {"<ce>", tgBlocoCentro},
      {"<ean8>", tgEan8}, {"<ean13>", tgEan13}, {"<std>", tgStd}, {"<inter>", tgInter},
      {"<code11>", tgCode11}, {"<code39>", tgCode39}, {"<code93>", tgCode93},
      {"<code128>", tgCode128}, {"<upca>", tgUpca}, {"<upce>", tgUpce}, {"<codabar>", tgCodabar},
      {"<msi>", tgMsi}, {"<code128a>", tgCode128a}, {"<code128b>", tgCode128b},
      {"<code128c>", tgCode128c}, {"<qrcode>", tgQrCode}, {"<abre_gaveta>", tgBlocoGaveta},
      {"<barra_mostrar>", tgBarraMostrar}, {"<barra_largura>", tgBarraLargura},
      {"<barra_altura>", tgBarraAltura}, {"<qrcode_tipo>", tgQrCodeTipo},
      {"<qrcode_largura>", tgQrCodeLargura}, {"<qrcode_error>", tgQrCodeError}, {"<bmp>", tgBmp},
      {"<mp_direcao>", tgMpDirecao}, {"<mp_esquerda>", tgMpEsquerda}, {"<mp_topo>", tgMpTopo},
      {"<mp_largura>", tgMpLargura}, {"<mp_altura>", tgMpAltura}, {"<mp_espaco>", tgMpEspaco},
      {"<mp_pos>", tgMpPos}, {"<logo_imprimir>", tgLogoImprimir}, {"<logo_kc1>", tgLogoKc1},
      {"<logo_kc2>", tgLogoKc2}, {"<logo_fatorx>", tgLogoFatorX}, {"<logo_fatory>", tgLogoFatorY},
};

// Tags are looked up by length and by the character before the closing
// bracket: each bucket holds one or two names, so a look-up is one compare.
class TIndiceTags {
 public:
  TIndiceTags() {
    for (const auto& e : kIds) FBaldes[Balde(e.Nome)].push_back(e);
  }
  TTagId Achar(std::string_view ATag) const {
    if (ATag.size() < 3 || ATag.size() >= kMaxTamanho) return tgNenhuma;
    for (const auto& e : FBaldes[Balde(ATag)])
      if (e.Nome == ATag) return e.Id;
    return tgNenhuma;
  }

 private:
  static constexpr size_t kMaxTamanho = 32;
  static size_t Balde(std::string_view S) {
    return (S.size() % kMaxTamanho) * 128 + (static_cast<unsigned char>(S[S.size() - 2]) & 127);
  }
  std::vector<TNomeId> FBaldes[kMaxTamanho * 128];
};

TTagId IdDaTag(std::string_view ATag) {
  static const TIndiceTags kIndice;
  return kIndice.Achar(ATag);
}

bool NaoSuportada(const std::vector<std::string>& ALista, std::string_view ATag) {
  for (const auto& t : ALista)
    if (SameTextAscii(t, ATag)) return true;
  return false;
}

bool EhBloco(int ALinha) {
  return (ALinha >= 34 && ALinha <= 52) || (ALinha >= 53 && ALinha <= 61) ||
         (ALinha >= 65 && ALinha <= 70) || ALinha >= 72;
}

// The tag set, built once per process and shared read-only by every
// engine's tag processor: registering 78 tags cost more than a ticket. An
// engine that outlives this static keeps the table alive through its share.
struct TTagsDoMotor {
  TTags Tags;
  TTagsDoMotor() {
    for (int i = 1; i <= static_cast<int>(sizeof kTags / sizeof kTags[0]); ++i) {
      TTag& tag = Tags.New();
      tag.SetNome(kTags[i - 1].Tag);
      tag.Ajuda = PosStr(kTags[i - 1].Ajuda);
      tag.EhBloco = EhBloco(i);
    }
    // The index is built now, while no other thread sees the table.
    std::as_const(Tags).AcharTag(kTags[0].Tag);
  }
};

const TTags& TagsDoMotor() {
  static const TTagsDoMotor kTagsDoMotor;
  return kTagsDoMotor.Tags;
}

}  // namespace

void TPosPrinter::RegistrarTags() { FTagProcessor->Tags.Compartilhar(TagsDoMotor()); }

// ---- Simple tags -------------------------------------------------------------------

void TPosPrinter::DoTraduzirTag(const AnsiString& ATag, AnsiString& TagTraduzida) {
  TagTraduzida.clear();
  if (NaoSuportada(FPosPrinter->TagsNaoSuportadas(), ATag)) return;
  const TTagId id = IdDaTag(ATag);

  if (!FPosPrinter->TraduzirTag(ATag, TagTraduzida)) {
    TagTraduzida.clear();
    const TPosComandos& cmd = FPosPrinter->Cmd();
    auto corte = [&](bool Parcial) {
      TagTraduzida = FPosPrinter->ComandoPuloLinhas(LinhasEntreCupons);
      if (CortaPapel) TagTraduzida += Parcial ? cmd.CorteParcial : cmd.CorteTotal;
    };
    switch (id) {
      case tgLigaExpandido: TagTraduzida = FPosPrinter->ComandoFonte(ftExpandido, true); break;
      case tgDesligaExpandido: TagTraduzida = FPosPrinter->ComandoFonte(ftExpandido, false); break;
      case tgLigaAlturaDupla: TagTraduzida = FPosPrinter->ComandoFonte(ftAlturaDupla, true); break;
      case tgDesligaAlturaDupla: TagTraduzida = FPosPrinter->ComandoFonte(ftAlturaDupla, false); break;
      case tgLigaNegrito: TagTraduzida = FPosPrinter->ComandoFonte(ftNegrito, true); break;
      case tgDesligaNegrito: TagTraduzida = FPosPrinter->ComandoFonte(ftNegrito, false); break;
      case tgLigaSublinhado: TagTraduzida = FPosPrinter->ComandoFonte(ftSublinhado, true); break;
      case tgDesligaSublinhado: TagTraduzida = FPosPrinter->ComandoFonte(ftSublinhado, false); break;
      case tgLigaCondensado: TagTraduzida = FPosPrinter->ComandoFonte(ftCondensado, true); break;
      case tgDesligaCondensado: TagTraduzida = FPosPrinter->ComandoFonte(ftCondensado, false); break;
      case tgLigaItalico: TagTraduzida = FPosPrinter->ComandoFonte(ftItalico, true); break;
      case tgDesligaItalico: TagTraduzida = FPosPrinter->ComandoFonte(ftItalico, false); break;
      case tgLigaInvertido: TagTraduzida = FPosPrinter->ComandoFonte(ftInvertido, true); break;
      case tgDesligaInvertido: TagTraduzida = FPosPrinter->ComandoFonte(ftInvertido, false); break;
      case tgFonteA: TagTraduzida = FPosPrinter->ComandoFonte(ftFonteB, false); break;
      case tgFonteB: TagTraduzida = FPosPrinter->ComandoFonte(ftFonteB, true); break;
      case tgAlinhaEsquerda: TagTraduzida = cmd.AlinhadoEsquerda; break;
      case tgAlinhaDireita: TagTraduzida = cmd.AlinhadoDireita; break;
      case tgAlinhaCentro: TagTraduzida = cmd.AlinhadoCentro; break;
      case tgFonteNormal: TagTraduzida = cmd.FonteNormal; break;
      case tgZera: TagTraduzida = cmd.Zera + FPosPrinter->ComandoInicializa(); break;
      case tgReset: TagTraduzida = cmd.Zera; break;
      case tgLinhaSimples: TagTraduzida.assign(static_cast<size_t>(std::max(Colunas(), 0)), '-'); break;
      case tgLinhaDupla: TagTraduzida.assign(static_cast<size_t>(std::max(Colunas(), 0)), '='); break;
      case tgPularLinhas: TagTraduzida = FPosPrinter->ComandoPuloLinhas(LinhasEntreCupons); break;
      case tgCorteParcial: corte(true); break;
      case tgCorteTotal: corte(false); break;
      case tgCorte: corte(TipoCorte == ctParcial); break;
      case tgAbreGaveta: TagTraduzida = FPosPrinter->ComandoGaveta(1); break;
      case tgBeep: TagTraduzida = cmd.Beep; break;
      case tgLogo:
        if (!FConfigLogo->IgnorarLogo) TagTraduzida = FPosPrinter->ComandoLogo();
        break;
      case tgLF: TagTraduzida = FPosPrinter->ComandoPuloLinhas(1); break;
      case tgCR: TagTraduzida = "\r"; break;
      case tgModoPagina: TagTraduzida = cmd.LigaModoPagina; break;
      case tgModoPaginaFim: TagTraduzida = cmd.ImprimePagina + cmd.DesligaModoPagina; break;
      case tgModoPaginaImprimir: TagTraduzida = cmd.ImprimePagina; break;
      case tgModoPaginaConfigurar: TagTraduzida = FPosPrinter->ComandoConfiguraModoPagina(); break;
      default: break;
    }
  }

  AjustarEstadoPorId(id);
  if (LogAtivo()) GravarLog("TraduzirTag(" + ATag + ") -> " + TagTraduzida, true);
}

void TPosPrinter::AjustarEstadoFonteAlinhamento(const std::string& ATag) {
  AjustarEstadoPorId(IdDaTag(ATag));
}

void TPosPrinter::AjustarEstadoPorId(int AId) {
  TPosFonte& f = FFonteStatus;
  switch (static_cast<TTagId>(AId)) {
    case tgLigaExpandido: f.Include(ftExpandido); break;
    case tgDesligaExpandido: f.Exclude(ftExpandido); break;
    case tgLigaAlturaDupla: f.Include(ftAlturaDupla); break;
    case tgDesligaAlturaDupla: f.Exclude(ftAlturaDupla); break;
    case tgLigaNegrito: f.Include(ftNegrito); break;
    case tgDesligaNegrito: f.Exclude(ftNegrito); break;
    case tgLigaSublinhado: f.Include(ftSublinhado); break;
    case tgDesligaSublinhado: f.Exclude(ftSublinhado); break;
    case tgLigaCondensado: f.Include(ftCondensado); break;
    case tgDesligaCondensado: f.Exclude(ftCondensado); break;
    case tgLigaItalico: f.Include(ftItalico); break;
    case tgDesligaItalico: f.Exclude(ftItalico); break;
    case tgLigaInvertido: f.Include(ftInvertido); break;
    case tgDesligaInvertido: f.Exclude(ftInvertido); break;
    case tgFonteA: f.Exclude(ftFonteB); break;
    case tgFonteB: f.Include(ftFonteB); break;
    case tgAlinhaEsquerda: FAlinhamento = alEsquerda; break;
    case tgAlinhaDireita: FAlinhamento = alDireita; break;
    case tgAlinhaCentro: FAlinhamento = alCentro; break;
    case tgModoPagina: FModoPagina = true; break;
    case tgModoPaginaFim: FModoPagina = false; break;
    case tgFonteNormal: f = f * TPosFonte{ftNormal}; break;
    case tgZera:
      FInicializada = true;
      f = f * TPosFonte{ftNormal, ftFonteB};
      break;
    case tgReset:
      FInicializada = false;
      f = f * TPosFonte{ftNormal, ftFonteB};
      break;
    default: break;
  }
}

// ---- Blocks ---------------------------------------------------------------------------

void TPosPrinter::DoTraduzirTagBloco(const AnsiString& ATag, const AnsiString& ConteudoBloco,
                                     AnsiString& BlocoTraduzido) {
  BlocoTraduzido = ConteudoBloco;
  if (NaoSuportada(FPosPrinter->TagsNaoSuportadas(), ATag)) return;
  if (FPosPrinter->TraduzirTagBloco(ATag, ConteudoBloco, BlocoTraduzido)) return;

  BlocoTraduzido = ConteudoBloco;
  TConfigQRCode& qr = *FConfigQRCode;
  TConfigModoPagina& mp = *FConfigModoPagina;
  TConfigBarras& barras = *FConfigBarras;
  TConfigLogo& logo = *FConfigLogo;
  auto inteiro = [&](int AAtual) { return LerInteiroDef(ConteudoBloco, AAtual); };
  auto byte = [&](uint8_t AAtual) { return static_cast<uint8_t>(LerInteiroDef(ConteudoBloco, AAtual)); };
  bool b = false;

  const TTagId id = IdDaTag(ATag);
  switch (id) {
    case tgBlocoEsquerda: BlocoTraduzido = PadRightA(ConteudoBloco, Colunas()); break;
    case tgBlocoDireita: BlocoTraduzido = PadLeftA(ConteudoBloco, Colunas()); break;
    case tgBlocoCentro: BlocoTraduzido = PadCenterA(ConteudoBloco, Colunas()); break;
    case tgBlocoGaveta: BlocoTraduzido = FPosPrinter->ComandoGaveta(inteiro(1)); break;
    case tgQrCodeTipo: qr.SetTipo(inteiro(qr.Tipo())); BlocoTraduzido.clear(); break;
    case tgQrCodeLargura: qr.SetLarguraModulo(inteiro(qr.LarguraModulo())); BlocoTraduzido.clear(); break;
    case tgQrCodeError: qr.SetErrorLevel(inteiro(qr.ErrorLevel())); BlocoTraduzido.clear(); break;
    case tgQrCode: BlocoTraduzido = FPosPrinter->ComandoQrCode(ConteudoBloco); break;
    case tgBmp: BlocoTraduzido = ProcessarComandoBMP(ConteudoBloco); break;
    case tgMpDirecao: {
      // Only the four directions are stored; anything else is the default.
      const int d = inteiro(0);
      mp.Direcao = (d >= 0 && d <= 3) ? static_cast<TPosDirecao>(d) : dirEsquerdaParaDireita;
      BlocoTraduzido.clear();
      break;
    }
    case tgMpEsquerda: mp.Esquerda = inteiro(mp.Esquerda); BlocoTraduzido.clear(); break;
    case tgMpTopo: mp.Topo = inteiro(mp.Topo); BlocoTraduzido.clear(); break;
    case tgMpAltura: mp.Altura = inteiro(mp.Altura); BlocoTraduzido.clear(); break;
    case tgMpEspaco: mp.EspacoEntreLinhas = byte(mp.EspacoEntreLinhas); BlocoTraduzido.clear(); break;
    case tgMpLargura: mp.Largura = inteiro(mp.Largura); BlocoTraduzido.clear(); break;
    case tgMpPos: BlocoTraduzido = ProcessarPosicionaXY(ConteudoBloco); break;
    case tgBarraMostrar:
      if (LerBooleano(ConteudoBloco, b)) barras.MostrarCodigo = b;
      BlocoTraduzido.clear();
      break;
    case tgBarraLargura: barras.LarguraLinha = inteiro(barras.LarguraLinha); BlocoTraduzido.clear(); break;
    case tgBarraAltura: barras.Altura = inteiro(barras.Altura); BlocoTraduzido.clear(); break;
    case tgLogoImprimir:
      if (LerBooleano(ConteudoBloco, b)) logo.IgnorarLogo = !b;
      BlocoTraduzido.clear();
      break;
    case tgLogoKc1: logo.KeyCode1 = byte(logo.KeyCode1); BlocoTraduzido.clear(); break;
    case tgLogoKc2: logo.KeyCode2 = byte(logo.KeyCode2); BlocoTraduzido.clear(); break;
    case tgLogoFatorX: logo.FatorX = byte(logo.FatorX); BlocoTraduzido.clear(); break;
    case tgLogoFatorY: logo.FatorY = byte(logo.FatorY); BlocoTraduzido.clear(); break;
    case tgEan8: case tgEan13: case tgStd: case tgInter: case tgCode11: case tgCode39:
    case tgCode93: case tgCode128: case tgUpca: case tgUpce: case tgCodabar: case tgMsi:
    case tgCode128a: case tgCode128b: case tgCode128c:
      BlocoTraduzido = FPosPrinter->ComandoCodBarras(ATag, AjustarCodBarras(ConteudoBloco, ATag));
      break;
    default: break;
  }

  if (LogAtivo())
    GravarLog("TraduzirTagBloco(" + ATag + ", " + ConteudoBloco + ") -> " + BlocoTraduzido, true);
}

void TPosPrinter::DoAdicionarBlocoResposta(const AnsiString& ConteudoBloco) {
  FPosPrinter->AdicionarBlocoResposta(ConteudoBloco);
}

// ---- Listing ---------------------------------------------------------------------------

void TPosPrinter::RetornarTags(std::vector<std::string>& AStringList, bool IncluiAjuda) const {
  FTagProcessor->RetornarTags(AStringList, IncluiAjuda);
}

void TPosPrinter::ImprimirTags() {
  GravarLog("ImprimirTags");
  std::vector<std::string> linhas;
  RetornarTags(linhas, true);
  linhas.insert(linhas.begin(), "</zera><c><ignorar_tags>");
  linhas.emplace_back("</ignorar_tags>");
  linhas.emplace_back("</corte_total>");
  FBuffer->Assign(std::move(linhas));
  Imprimir("", false, true, true, 1);
}
