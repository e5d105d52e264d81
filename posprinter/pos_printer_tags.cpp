// The tag set: registration in the tag processor, the translation of
// simple tags and blocks, the font/alignment state the tags leave, and the
// tag listing.
#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include "posprinter/pos_printer.h"
#include "posprinter/pos_printer_internal.h"
#include "text/ascii.h"

namespace pos::posprinter {

using namespace pos_printer_internal;

namespace {

// The tag set, one row per tag in registration order (the order of the
// listing). TAG rows are the tags the engine answers itself: an id, the
// name, the help line and whether it is a simple tag or a block (content up
// to the closing tag). LISTADA rows are listed and registered but have no id
// of their own: the second <qrcode>, whose help tells how the settings apply
// (look-up finds the first), and <ignorar_tags>, which the tag processor
// handles. The ids, the look-up index and the block flags all come from
// this one list.
#define POS_TAGS_DO_MOTOR(TAG, LISTADA) \
  TAG(tgLigaExpandido, "<e>", "Liga Expandido", Simples) \
  TAG(tgDesligaExpandido, "</e>", "Desliga Expandido", Simples) \
  TAG(tgLigaAlturaDupla, "<a>", "Liga Altura Dupla", Simples) \
  TAG(tgDesligaAlturaDupla, "</a>", "Desliga Altura Dupla", Simples) \
  TAG(tgLigaNegrito, "<n>", "Liga Negrito", Simples) \
  TAG(tgDesligaNegrito, "</n>", "Desliga Negrito", Simples) \
  TAG(tgLigaSublinhado, "<s>", "Liga Sublinhado", Simples) \
  TAG(tgDesligaSublinhado, "</s>", "Desliga Sublinhado", Simples) \
  TAG(tgLigaCondensado, "<c>", "Liga Condensado", Simples) \
  TAG(tgDesligaCondensado, "</c>", "Desliga Condensado", Simples) \
  TAG(tgLigaItalico, "<i>", "Liga Italico", Simples) \
  TAG(tgDesligaItalico, "</i>", "Desliga Italico", Simples) \
  TAG(tgFonteNormal, "</fn>", "Fonte Normal", Simples) \
  TAG(tgFonteA, "</fa>", "Liga Fonte Tipo A (normal)", Simples) \
  TAG(tgFonteB, "</fb>", "Liga Fonte Tipo B (condensada)", Simples) \
  TAG(tgLigaInvertido, "<in>", "Liga Fonte Invertida (Fundo Preto)", Simples) \
  TAG(tgDesligaInvertido, "</in>", "Desliga Fonte Invertida", Simples) \
  TAG(tgAlinhaEsquerda, "</ae>", "Liga Alinhamento a Esquerda", Simples) \
  TAG(tgAlinhaCentro, "</ce>", "Liga Alinhamento ao Centro", Simples) \
  TAG(tgAlinhaDireita, "</ad>", "Liga Alinhamento a Direita", Simples) \
  TAG(tgLinhaSimples, "</linha_simples>", "Imprime Linha Simples", Simples) \
  TAG(tgLinhaDupla, "</linha_dupla>", "Imprime Linha Dupla", Simples) \
  TAG(tgPularLinhas, "</pular_linhas>", "Pula N Linhas de acordo com propriedade do componente", Simples) \
  TAG(tgLogo, "</logo>", "Imprime Logotipo já gravado na Impressora (use utilitário do fabricante)", Simples) \
  TAG(tgCorte, "</corte>", "Efetua Corte, conforme configuração de \"TipoCorte\"", Simples) \
  TAG(tgCorteParcial, "</corte_parcial>", "Efetua Corte Parcial no Papel (não disponivel em alguns modelos)", Simples) \
  TAG(tgCorteTotal, "</corte_total>", "Efetua Corte Total no papel", Simples) \
  TAG(tgAbreGaveta, "</abre_gaveta>", "Aciona a abertura da Gaveta de Dinheiro", Simples) \
  TAG(tgBeep, "</beep>", "Emite um Beep na Impressora (não disponivel em alguns modelos)", Simples) \
  TAG(tgZera, "</zera>", "Reseta as configurações de Fonte Alinhamento.<LF>Ajusta Página de Código e Espaço entre Linhas", Simples) \
  TAG(tgLF, "</lf>", "Pula para a própxima linha", Simples) \
  TAG(tgCR, "</cr>", "Retorna para o Inicio da Linha", Simples) \
  TAG(tgReset, "</reset>", "Reseta as configurações de Fonte Alinhamento", Simples) \
  TAG(tgBlocoDireita, "<ad>", "Texto Alinhado a Direita", Bloco) \
  TAG(tgBlocoEsquerda, "<ae>", "Texto Alinhado a Esquerda", Bloco) \
  TAG(tgBlocoCentro, "<ce>", "Texto Centralizado", Bloco) \
  TAG(tgEan8, "<ean8>", "Cod.Barras EAN8 - 7 numeros e 1 dig.verificador", Bloco) \
  TAG(tgEan13, "<ean13>", "Cod.Barras EAN13 - 12 numeros e 1 dig.verificador", Bloco) \
  TAG(tgStd, "<std>", "Cod.Barras \"Standard 2 of 5\" - apenas números, tamanho livre", Bloco) \
  TAG(tgInter, "<inter>", "Cod.Barras \"Interleaved 2 of 5\" - apenas números, tamanho PAR", Bloco) \
  TAG(tgCode11, "<code11>", "Cod.Barras Code11 - apenas números, tamanho livre", Bloco) \
  TAG(tgCode39, "<code39>", "Cod.Barras Code39 - Aceita: 0..9,A..Z, ,$,%,*,+,-,.,/, tamanho livre", Bloco) \
  TAG(tgCode93, "<code93>", "Cod.Barras Code93 - Aceita: 0..9,A..Z,-,., ,$,/,+,%, tamanho livre", Bloco) \
  TAG(tgCode128, "<code128>", "Cod.Barras Code128 - Todos os caracteres ASCII, tamanho livre", Bloco) \
  TAG(tgUpca, "<upca>", "Cod.Barras UPCA - 11 numeros e 1 dig.verificador", Bloco) \
  TAG(tgUpce, "<upce>", "Cod.Barras UPCE - 11 numeros e 1 dig.verificador", Bloco) \
  TAG(tgCodabar, "<codabar>", "Cod.Barras CodaBar - Aceita: 0..9,A..D,a..d,$,+,-,.,/,:, tamanho livre", Bloco) \
  TAG(tgMsi, "<msi>", "Cod.Barra MSI - Apenas números, 1 dígito verificador", Bloco) \
  TAG(tgCode128a, "<code128a>", "Cod.Barras Code128 - Subtipo A", Bloco) \
  TAG(tgCode128b, "<code128b>", "Cod.Barras Code128 - Subtipo B (padrão) = <code128>", Bloco) \
  TAG(tgCode128c, "<code128c>", "Cod.Barras Code128 - Subtipo C (informar valores em BCD)", Bloco) \
  TAG(tgQrCode, "<qrcode>", "Cod.Barras QrCode", Bloco) \
  TAG(tgBlocoGaveta, "<abre_gaveta>", "Abertura de Gaveta Específica (1 ou 2)", Bloco) \
  TAG(tgBarraMostrar, "<barra_mostrar>", "Configura se deve exibir conteudo abaixo do Cod.Barras: 0-NAO; 1-SIM", Bloco) \
  TAG(tgBarraLargura, "<barra_largura>", "Configura a Largura das Barras do Cod.Barras: 0 a 5. (0=default)", Bloco) \
  TAG(tgBarraAltura, "<barra_altura>", "Configura a Altura do Cod.Barras: 0 a 255. (0=default)", Bloco) \
  LISTADA("<qrcode>", "Imprime QRCode de acordo com \"ConfigQRCode\"", Bloco) \
  TAG(tgQrCodeTipo, "<qrcode_tipo>", "Configura o Tipo de QRCode: 1,2", Bloco) \
  TAG(tgQrCodeLargura, "<qrcode_largura>", "Configura a Largura do QRCode: 1 a 16", Bloco) \
  TAG(tgQrCodeError, "<qrcode_error>", "Configura o Error Level do QRCode: 0 a 3", Bloco) \
  TAG(tgBmp, "<bmp>", "Imprime Imagem BMP monocromática. Conteúdo pode ser: Path da Imagem, Stream em Base64 ou AscII Art (0 e 1)", Bloco) \
  TAG(tgModoPagina, "<mp>", "Liga Modo de Impressão em Página (em memória)", Simples) \
  TAG(tgModoPaginaFim, "</mp>", "Desliga Modo de Impressão Página (em memória)", Simples) \
  TAG(tgModoPaginaImprimir, "</mp_imprimir>", "Comanda a Impressão da Página na memória", Simples) \
  TAG(tgMpDirecao, "<mp_direcao>", "Direção Texto no Modo Página: 0-Esquerda/Direta, 1-Topo/Baixo, 2-Direita/Esquerda, 3-Baixo/Topo", Bloco) \
  TAG(tgMpEsquerda, "<mp_esquerda>", "Posição Inicial Horizontal Modo Página (Esquerda)", Bloco) \
  TAG(tgMpTopo, "<mp_topo>", "Posição Inicial Vertical Modo Página (Topo)", Bloco) \
  TAG(tgMpLargura, "<mp_largura>", "Largura da Região no Modo Página", Bloco) \
  TAG(tgMpAltura, "<mp_altura>", "Altura da Região no Modo Página", Bloco) \
  TAG(tgMpEspaco, "<mp_espaco>", "Espaço entre Linhas na Região no Modo Página", Bloco) \
  TAG(tgModoPaginaConfigurar, "</mp_configurar>", "Envia a configuração de Coordenadas da Região e direção do Modo Página", Simples) \
  TAG(tgMpPos, "<mp_pos>", "Define Posição X,Y no Modo Página", Bloco) \
  TAG(tgLogoImprimir, "<logo_imprimir>", "Configura a Impressão ou não do Logo Tipo: 0-NÃO, 1-SIM (default = 1)", Bloco) \
  TAG(tgLogoKc1, "<logo_kc1>", "Configura a posição KC1 do Logo a ser impresso. Ex: 0=48", Bloco) \
  TAG(tgLogoKc2, "<logo_kc2>", "Configura a posição KC2 do Logo a ser impresso. Ex: 1=49", Bloco) \
  TAG(tgLogoFatorX, "<logo_fatorx>", "Configura o aumento Horizonal do Logo, de 1 a 4", Bloco) \
  TAG(tgLogoFatorY, "<logo_fatory>", "Configura o aumento Vertical do Logo, de 1 a 4", Bloco) \
  LISTADA("<ignorar_tags>", "Ignora todas as Tags contidas no Bloco", Bloco)

// Whether a tag stands alone or wraps content up to its closing tag; it becomes TTag::EhBloco at
// registration.
enum class TFormaTag : bool { Simples, Bloco };

// Every tag the engine answers itself, for one hash lookup per tag.
enum TTagId {
  // tgNenhuma means no engine tag: the look-up returns it for unknown names, and listing-only rows
  // carry it.
  tgNenhuma,
// Each TAG row expands to its id and LISTADA rows expand to nothing, so the ids follow the order
// of the TAG rows only.
#define POS_ID(AId, ANome, AAjuda, AForma) AId,
#define POS_SEM_ID(ANome, AAjuda, AForma)
  POS_TAGS_DO_MOTOR(POS_ID, POS_SEM_ID)
#undef POS_ID
#undef POS_SEM_ID
};

// One row of the tag table, built at compile time; Nome views a string literal, which lives for
// the whole program.
struct TLinhaTag {
  std::string_view Nome;
  const char* Ajuda;
  TFormaTag Forma;
  TTagId Id;  // tgNenhuma on a listing-only row
};

// Rows in list order, LISTADA rows included; this order drives registration and so the order of
// the listing.
constexpr TLinhaTag kTags[] = {
#define POS_LINHA(AId, ANome, AAjuda, AForma) {ANome, AAjuda, TFormaTag::AForma, AId},
#define POS_LINHA_SEM_ID(ANome, AAjuda, AForma) {ANome, AAjuda, TFormaTag::AForma, tgNenhuma},
    POS_TAGS_DO_MOTOR(POS_LINHA, POS_LINHA_SEM_ID)
#undef POS_LINHA
#undef POS_LINHA_SEM_ID
};
#undef POS_TAGS_DO_MOTOR

// The look-up refuses a name this long or longer before any compare.
constexpr size_t kMaxTamanhoTag = 32;

// What the look-up and the tag processor take for granted of the list.
constexpr bool ListaCoerente() {
  // Evaluated at compile time: any broken rule stops the build through the static_assert below.
  for (size_t i = 0; i < std::size(kTags); ++i) {
    const TLinhaTag& t = kTags[i];
    // Length 3 is the shortest "<x>"; the upper bound matches the look-up's own refusal, so every
    // row can be found.
    if (t.Nome.size() < 3 || t.Nome.size() >= kMaxTamanhoTag) return false;
    if (t.Nome.front() != '<' || t.Nome.back() != '>') return false;
    // A block is closed by "</name>", so its own name is an opening tag.
    if (t.Forma == TFormaTag::Bloco && t.Nome[1] == '/') return false;
    // One id per name: a listing-only row may repeat a name, an id row may
    // not; the tag processor takes the form of the first, so both agree.
    for (size_t j = 0; j < i; ++j)
      if (kTags[j].Nome == t.Nome && (t.Id != tgNenhuma || kTags[j].Forma != t.Forma)) return false;
  }
  return true;
}
// A change to the tag list that breaks any of these rules is rejected here instead of at run time.
static_assert(ListaCoerente(), "every tag is <...> within the look-up's limit, blocks are opening tags, one id per name");

// Tags are looked up by length and by the character before the closing
// bracket: each bucket holds one or two names, so a look-up is one compare.
class TIndiceTags {
 public:
  // Only id rows are indexed, so the listing-only "<qrcode>" row never shadows tgQrCode, and
  // "<ignorar_tags>" looks up as tgNenhuma.
  TIndiceTags() {
    for (const TLinhaTag& t : kTags)
      if (t.Id != tgNenhuma) FBaldes[Balde(t.Nome)].push_back(&t);
  }
  TTagId Achar(std::string_view ATag) const {
    // The length check also keeps S[size-2] in Balde inside the string; a name of 32 characters or
    // more is never an engine tag.
    if (ATag.size() < 3 || ATag.size() >= kMaxTamanhoTag) return tgNenhuma;
    // Names in a bucket are compared in full and in turn, case included.
    for (const TLinhaTag* t : FBaldes[Balde(ATag)])
      if (t->Nome == ATag) return t->Id;
    return tgNenhuma;
  }

 private:
  static size_t Balde(std::string_view S) {
    // Example: "<e>" goes to 3*128+101 = 485, and "</e>" to 4*128+101 = 613, a bucket it shares
    // with "<ae>" and "<ce>". The size is below 32 here, so the modulo leaves it as is; &127 keeps
    // bytes above 127 inside the row.
    return (S.size() % kMaxTamanhoTag) * 128 + (static_cast<unsigned char>(S[S.size() - 2]) & 127);
  }
  // 4096 buckets, one per length and low seven bits of the character before '>'; filled once in
  // the constructor and then only read.
  std::vector<const TLinhaTag*> FBaldes[kMaxTamanhoTag * 128];
};

// A function-local static, built on the first look-up; the language runs that initialization once
// even when several threads call at the same time.
TTagId IdDaTag(std::string_view ATag) {
  static const TIndiceTags kIndice;
  return kIndice.Achar(ATag);
}

// True when the command set lists the tag as unsupported; both translators then leave the tag
// untranslated and skip the state update.
bool NaoSuportada(const std::vector<std::string>& ALista, std::string_view ATag) {
  for (const auto& t : ALista)
    if (text::SameTextAscii(t, ATag)) return true;
  return false;
}

// The tag set, built once per process and shared read-only by every
// engine's tag processor: registering 78 tags cost more than a ticket. An
// engine that outlives this static keeps the table alive through its share.
struct TTagsDoMotor {
  // Holds the registered tags; after construction only const access to it is handed out.
  TTags Tags;
  TTagsDoMotor() {
    for (const TLinhaTag& t : kTags) {
      // Tags are registered in kTags order, so the listing follows the table.
      TTag& tag = Tags.New();
      tag.SetNome(std::string(t.Nome));
      tag.Ajuda = text::PosStr(t.Ajuda);
      tag.EhBloco = t.Forma == TFormaTag::Bloco;
    }
    // The index is built now, while no other thread sees the table.
    std::as_const(Tags).AcharTag(kTags[0].Nome);
  }
};

// Built on first use, the same way as the index.
const TTags& TagsDoMotor() {
  static const TTagsDoMotor kTagsDoMotor;
  return kTagsDoMotor.Tags;
}

}  // namespace

// Every engine shares the one process-wide table instead of registering its own copy.
void TPosPrinter::RegistrarTags() { FTagProcessor->Tags.Compartilhar(TagsDoMotor()); }

// ---- Simple tags -------------------------------------------------------------------

void TPosPrinter::DoTraduzirTag(const AnsiString& ATag, AnsiString& TagTraduzida) {
  // An unsupported tag translates to nothing and returns before the state update and the log, so
  // font and alignment state is untouched.
  TagTraduzida.clear();
  if (NaoSuportada(FPosPrinter->TagsNaoSuportadas(), ATag)) return;
  // The id is taken before the command set is asked, because the state update below runs whether
  // or not the command set translated the tag.
  const TTagId id = IdDaTag(ATag);

  // The command set gets the first chance; when it declines, anything it wrote is cleared and the
  // engine's own translation applies.
  if (!FPosPrinter->TraduzirTag(ATag, TagTraduzida)) {
    TagTraduzida.clear();
    const escpos::TPosComandos& cmd = FPosPrinter->Cmd();
    // A cut first feeds LinhasEntreCupons lines; without CortaPapel only that feed is produced.
    auto corte = [&](bool Parcial) {
      TagTraduzida = FPosPrinter->ComandoPuloLinhas(LinhasEntreCupons);
      if (CortaPapel) TagTraduzida += Parcial ? cmd.CorteParcial : cmd.CorteTotal;
    };
    switch (id) {
      case tgLigaExpandido:
        TagTraduzida = FPosPrinter->ComandoFonte(escpos::ftExpandido, true);
        break;
      case tgDesligaExpandido:
        TagTraduzida = FPosPrinter->ComandoFonte(escpos::ftExpandido, false);
        break;
      case tgLigaAlturaDupla:
        TagTraduzida = FPosPrinter->ComandoFonte(escpos::ftAlturaDupla, true);
        break;
      case tgDesligaAlturaDupla:
        TagTraduzida = FPosPrinter->ComandoFonte(escpos::ftAlturaDupla, false);
        break;
      case tgLigaNegrito:
        TagTraduzida = FPosPrinter->ComandoFonte(escpos::ftNegrito, true);
        break;
      case tgDesligaNegrito:
        TagTraduzida = FPosPrinter->ComandoFonte(escpos::ftNegrito, false);
        break;
      case tgLigaSublinhado:
        TagTraduzida = FPosPrinter->ComandoFonte(escpos::ftSublinhado, true);
        break;
      case tgDesligaSublinhado:
        TagTraduzida = FPosPrinter->ComandoFonte(escpos::ftSublinhado, false);
        break;
      case tgLigaCondensado:
        TagTraduzida = FPosPrinter->ComandoFonte(escpos::ftCondensado, true);
        break;
      case tgDesligaCondensado:
        TagTraduzida = FPosPrinter->ComandoFonte(escpos::ftCondensado, false);
        break;
      case tgLigaItalico:
        TagTraduzida = FPosPrinter->ComandoFonte(escpos::ftItalico, true);
        break;
      case tgDesligaItalico:
        TagTraduzida = FPosPrinter->ComandoFonte(escpos::ftItalico, false);
        break;
      case tgLigaInvertido:
        TagTraduzida = FPosPrinter->ComandoFonte(escpos::ftInvertido, true);
        break;
      case tgDesligaInvertido:
        TagTraduzida = FPosPrinter->ComandoFonte(escpos::ftInvertido, false);
        break;
      // Font A is font B switched off, so both tags work on one font member.
      case tgFonteA:
        TagTraduzida = FPosPrinter->ComandoFonte(escpos::ftFonteB, false);
        break;
      case tgFonteB:
        TagTraduzida = FPosPrinter->ComandoFonte(escpos::ftFonteB, true);
        break;
      case tgAlinhaEsquerda: TagTraduzida = cmd.AlinhadoEsquerda; break;
      case tgAlinhaDireita: TagTraduzida = cmd.AlinhadoDireita; break;
      case tgAlinhaCentro: TagTraduzida = cmd.AlinhadoCentro; break;
      case tgFonteNormal: TagTraduzida = cmd.FonteNormal; break;
      // tgZera resets and then appends the command set's initialization, while tgReset only
      // resets.
      case tgZera: TagTraduzida = cmd.Zera + FPosPrinter->ComandoInicializa(); break;
      case tgReset: TagTraduzida = cmd.Zera; break;
      // One rule character per column: 48 columns give 48 dashes, and a negative column count
      // gives an empty line.
      case tgLinhaSimples: TagTraduzida.assign(static_cast<size_t>(std::max(Colunas(), 0)), '-'); break;
      case tgLinhaDupla: TagTraduzida.assign(static_cast<size_t>(std::max(Colunas(), 0)), '='); break;
      case tgPularLinhas: TagTraduzida = FPosPrinter->ComandoPuloLinhas(LinhasEntreCupons); break;
      case tgCorteParcial: corte(true); break;
      case tgCorteTotal: corte(false); break;
      // The plain cut follows TipoCorte: partial only for ctParcial, total otherwise.
      case tgCorte: corte(TipoCorte == ctParcial); break;
      case tgAbreGaveta: TagTraduzida = FPosPrinter->ComandoGaveta(1); break;
      case tgBeep: TagTraduzida = cmd.Beep; break;
      case tgLogo:
        // With IgnorarLogo set, the logo tag translates to nothing.
        if (!FConfigLogo->IgnorarLogo) TagTraduzida = FPosPrinter->ComandoLogo();
        break;
      case tgLF: TagTraduzida = FPosPrinter->ComandoPuloLinhas(1); break;
      case tgCR: TagTraduzida = "\r"; break;
      case tgModoPagina: TagTraduzida = cmd.LigaModoPagina; break;
      // Leaving page mode prints the page first, then switches page mode off.
      case tgModoPaginaFim: TagTraduzida = cmd.ImprimePagina + cmd.DesligaModoPagina; break;
      case tgModoPaginaImprimir: TagTraduzida = cmd.ImprimePagina; break;
      case tgModoPaginaConfigurar: TagTraduzida = FPosPrinter->ComandoConfiguraModoPagina(); break;
      // Block ids and unknown names leave an empty translation.
      default: break;
    }
  }

  AjustarEstadoPorId(id);
  if (LogAtivo()) GravarLog("TraduzirTag(" + ATag + ") -> " + TagTraduzida, true);
}

void TPosPrinter::AjustarEstadoFonteAlinhamento(const std::string& ATag) {
  // Updates the state from a tag name without producing any translation.
  AjustarEstadoPorId(IdDaTag(ATag));
}

// Keeps FFonteStatus, FAlinhamento, FModoPagina and FInicializada in step with the tags sent; ids
// with no state effect, such as cuts or barcodes, fall through to the default.
void TPosPrinter::AjustarEstadoPorId(int AId) {
  escpos::TPosFonte& f = FFonteStatus;
  switch (static_cast<TTagId>(AId)) {
    case tgLigaExpandido:
      f.Include(escpos::ftExpandido);
      break;
    case tgDesligaExpandido:
      f.Exclude(escpos::ftExpandido);
      break;
    case tgLigaAlturaDupla:
      f.Include(escpos::ftAlturaDupla);
      break;
    case tgDesligaAlturaDupla:
      f.Exclude(escpos::ftAlturaDupla);
      break;
    case tgLigaNegrito:
      f.Include(escpos::ftNegrito);
      break;
    case tgDesligaNegrito:
      f.Exclude(escpos::ftNegrito);
      break;
    case tgLigaSublinhado:
      f.Include(escpos::ftSublinhado);
      break;
    case tgDesligaSublinhado:
      f.Exclude(escpos::ftSublinhado);
      break;
    case tgLigaCondensado:
      f.Include(escpos::ftCondensado);
      break;
    case tgDesligaCondensado:
      f.Exclude(escpos::ftCondensado);
      break;
    case tgLigaItalico:
      f.Include(escpos::ftItalico);
      break;
    case tgDesligaItalico:
      f.Exclude(escpos::ftItalico);
      break;
    case tgLigaInvertido:
      f.Include(escpos::ftInvertido);
      break;
    case tgDesligaInvertido:
      f.Exclude(escpos::ftInvertido);
      break;
    case tgFonteA:
      f.Exclude(escpos::ftFonteB);
      break;
    case tgFonteB:
      f.Include(escpos::ftFonteB);
      break;
    case tgAlinhaEsquerda:
      FAlinhamento = escpos::alEsquerda;
      break;
    case tgAlinhaDireita:
      FAlinhamento = escpos::alDireita;
      break;
    case tgAlinhaCentro:
      FAlinhamento = escpos::alCentro;
      break;
    case tgModoPagina: FModoPagina = true; break;
    case tgModoPaginaFim: FModoPagina = false; break;
    // tgFonteNormal, tgZera and tgReset combine the font set with a fixed set through operator*;
    // tgZera and tgReset use the same set and differ only in FInicializada.
    case tgFonteNormal:
      f = f * escpos::TPosFonte{escpos::ftNormal};
      break;
    case tgZera:
      FInicializada = true;
      f = f * escpos::TPosFonte{escpos::ftNormal, escpos::ftFonteB};
      break;
    case tgReset:
      FInicializada = false;
      f = f * escpos::TPosFonte{escpos::ftNormal, escpos::ftFonteB};
      break;
    default: break;
  }
}

// ---- Blocks ---------------------------------------------------------------------------

void TPosPrinter::DoTraduzirTagBloco(const AnsiString& ATag, const AnsiString& ConteudoBloco,
                                     AnsiString& BlocoTraduzido) {
  // An unsupported block comes out as its plain content.
  BlocoTraduzido = ConteudoBloco;
  if (NaoSuportada(FPosPrinter->TagsNaoSuportadas(), ATag)) return;
  // When the command set handles the block its output stands; otherwise the output is reset below,
  // since the command set may have written into it before declining.
  if (FPosPrinter->TraduzirTagBloco(ATag, ConteudoBloco, BlocoTraduzido)) return;

  BlocoTraduzido = ConteudoBloco;
  escpos::TConfigQRCode& qr = *FConfigQRCode;
  escpos::TConfigModoPagina& mp = *FConfigModoPagina;
  escpos::TConfigBarras& barras = *FConfigBarras;
  escpos::TConfigLogo& logo = *FConfigLogo;
  // Settings are read with the current value as the default, so content that is not a number
  // leaves the setting as it was: "<mp_topo>abc</mp_topo>" keeps mp.Topo.
  auto inteiro = [&](int AAtual) { return LerInteiroDef(ConteudoBloco, AAtual); };
  // Only the low eight bits of the number read are kept, so 300 becomes 44.
  auto byte = [&](uint8_t AAtual) { return static_cast<uint8_t>(LerInteiroDef(ConteudoBloco, AAtual)); };
  bool b = false;

  const TTagId id = IdDaTag(ATag);
  switch (id) {
    case tgBlocoEsquerda:
      // The three alignment blocks pad the content to Colunas() characters, on the right, the left
      // or both sides.
      BlocoTraduzido = text::PadRightA(ConteudoBloco, Colunas());
      break;
    case tgBlocoDireita:
      BlocoTraduzido = text::PadLeftA(ConteudoBloco, Colunas());
      break;
    case tgBlocoCentro:
      BlocoTraduzido = text::PadCenterA(ConteudoBloco, Colunas());
      break;
    // The drawer number comes from the content, and drawer 1 is used when it is not a number.
    case tgBlocoGaveta: BlocoTraduzido = FPosPrinter->ComandoGaveta(inteiro(1)); break;
    // Setting blocks print nothing: their output is cleared once the setting is stored.
    case tgQrCodeTipo: qr.SetTipo(inteiro(qr.Tipo())); BlocoTraduzido.clear(); break;
    case tgQrCodeLargura: qr.SetLarguraModulo(inteiro(qr.LarguraModulo())); BlocoTraduzido.clear(); break;
    case tgQrCodeError: qr.SetErrorLevel(inteiro(qr.ErrorLevel())); BlocoTraduzido.clear(); break;
    case tgQrCode: BlocoTraduzido = FPosPrinter->ComandoQrCode(ConteudoBloco); break;
    case tgBmp: BlocoTraduzido = ProcessarComandoBMP(ConteudoBloco); break;
    case tgMpDirecao: {
      // Only the four directions are stored; anything else is the default.
      const int d = inteiro(0);
      // Example: 2 is stored as direction 2, while 7 or -1 fall back to dirEsquerdaParaDireita.
      mp.Direcao =
          (d >= 0 && d <= 3) ? static_cast<escpos::TPosDirecao>(d) : escpos::dirEsquerdaParaDireita;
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
      // The setting changes only when LerBooleano accepts the content; otherwise it keeps its
      // value.
      if (LerBooleano(ConteudoBloco, b)) barras.MostrarCodigo = b;
      BlocoTraduzido.clear();
      break;
    case tgBarraLargura: barras.LarguraLinha = inteiro(barras.LarguraLinha); BlocoTraduzido.clear(); break;
    case tgBarraAltura: barras.Altura = inteiro(barras.Altura); BlocoTraduzido.clear(); break;
    case tgLogoImprimir:
      // The flag is stored inverted: a true content clears IgnorarLogo and so lets "</logo>"
      // print.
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
      // All barcode tags go to one command-set call with the tag name; the content is first
      // adjusted by AjustarCodBarras for that tag.
      BlocoTraduzido = FPosPrinter->ComandoCodBarras(ATag, AjustarCodBarras(ConteudoBloco, ATag));
      break;
    // "<ignorar_tags>" and unknown names keep the content unchanged.
    default: break;
  }

  if (LogAtivo())
    GravarLog("TraduzirTagBloco(" + ATag + ", " + ConteudoBloco + ") -> " + BlocoTraduzido, true);
}

void TPosPrinter::DoAdicionarBlocoResposta(const AnsiString& ConteudoBloco) {
  // Response blocks are passed straight to the command set.
  FPosPrinter->AdicionarBlocoResposta(ConteudoBloco);
}

// ---- Listing ---------------------------------------------------------------------------

void TPosPrinter::RetornarTags(std::vector<std::string>& AStringList, bool IncluiAjuda) const {
  // Delegates to the tag processor, which holds the shared table.
  FTagProcessor->RetornarTags(AStringList, IncluiAjuda);
}

void TPosPrinter::ImprimirTags() {
  GravarLog("ImprimirTags");
  std::vector<std::string> linhas;
  RetornarTags(linhas, true);
  // The listing is wrapped in "<ignorar_tags>" after a reset and condensed font, so the tag names
  // print as text instead of being executed, and a total cut ends it.
  linhas.insert(linhas.begin(), "</zera><c><ignorar_tags>");
  linhas.emplace_back("</ignorar_tags>");
  linhas.emplace_back("</corte_total>");
  FBuffer->Assign(std::move(linhas));
  Imprimir("", false, true, true, 1);
}

}  // namespace pos::posprinter
