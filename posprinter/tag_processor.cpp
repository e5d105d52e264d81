#include "posprinter/tag_processor.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

#include "text/ascii.h"

namespace pos::posprinter {

namespace {

constexpr std::size_t cNenhum = std::numeric_limits<std::size_t>::max();

void Minusculas(std::string& S) {
  for (char& C : S) C = text::LowerAscii(C);
}

// Finds the next tag in Texto[De, Fim): the last '<' before the first '>' that
// follows the first '<'. Every scan moves forward only, so walking a text tag
// after tag costs one pass over it.
bool AcharTagEm(const char* Texto, std::size_t De, std::size_t Fim, std::size_t& Ini,
                std::size_t& Tam) {
  if (De >= Fim) return false;
  const void* Abre = std::memchr(Texto + De, '<', Fim - De);
  if (Abre == nullptr) return false;
  const std::size_t PosAbre = static_cast<std::size_t>(static_cast<const char*>(Abre) - Texto);
  const void* Fecha = std::memchr(Texto + PosAbre + 1, '>', Fim - PosAbre - 1);
  if (Fecha == nullptr) return false;
  const std::size_t PosFecha = static_cast<std::size_t>(static_cast<const char*>(Fecha) - Texto);
  std::size_t Inicio = PosFecha - 1;
  while (Texto[Inicio] != '<') --Inicio;  // stops at PosAbre at the latest
  Ini = Inicio;
  Tam = PosFecha - Inicio + 1;
  return true;
}

// Whether Nome (lower case) stands at Texto[Pos], letters compared without case.
bool CasaEm(const char* Texto, std::size_t Tamanho, std::size_t Pos, std::string_view Nome) {
  if (Tamanho - Pos < Nome.size()) return false;
  for (std::size_t I = 0; I < Nome.size(); ++I)
    if (text::LowerAscii(Texto[Pos + I]) != Nome[I]) return false;
  return true;
}

}  // namespace

// ---- TTag -------------------------------------------------------------------

// The tags of one or more lists and the index over their names.
struct TTabelaTags {
  std::vector<std::unique_ptr<TTag>> Itens;
  // Open-addressing hash index over the distinct names: Tabela holds slot+1
  // (0 = free), its size a power of two at least twice the number of names.
  std::vector<TTags::TEntrada> Entradas;
  std::vector<std::uint32_t> Tabela;
  bool IndiceValido = false;
  std::size_t Geracao = 0;

  void ReconstruirIndice();
};

void TTag::SetNome(const std::string& AValue) {
  const std::string_view Aparado = text::TrimView(AValue);
  std::string Nome;
  Nome.reserve(Aparado.size() + 2);
  if (Aparado.empty() || Aparado.front() != '<') Nome.push_back('<');
  Nome.append(Aparado);
  if (Nome.back() != '>') Nome.push_back('>');
  Minusculas(Nome);
  FNome = std::move(Nome);
  if (FTabela != nullptr) FTabela->IndiceValido = false;
}

int TTag::Tamanho() const {
  int N = 0;
  for (char C : FNome)
    if ((static_cast<unsigned char>(C) & 0xC0) != 0x80) ++N;
  return N;
}

// ---- TTags ------------------------------------------------------------------

TTags::~TTags() = default;

int TTags::Count() const { return FTabela ? static_cast<int>(FTabela->Itens.size()) : 0; }

const TTag& TTags::operator[](int Index) const {
  if (!FTabela) throw std::out_of_range("TTags: índice fora da lista");
  return *FTabela->Itens.at(static_cast<std::size_t>(Index));
}

TTag& TTags::operator[](int Index) {
  if (Index < 0 || Index >= Count()) throw std::out_of_range("TTags: índice fora da lista");
  return *Propria().Itens[static_cast<std::size_t>(Index)];
}

TTabelaTags& TTags::Propria() {
  if (!FTabela) {
    FTabela = std::make_shared<TTabelaTags>();
  } else if (FTabela.use_count() > 1) {
    // Shared: the tags are copied, so that no other list sees the change.
    auto Copia = std::make_shared<TTabelaTags>();
    Copia->Itens.reserve(FTabela->Itens.size());
    for (const auto& Item : FTabela->Itens) {
      auto Tag = std::make_unique<TTag>();
      Tag->Sequencia = Item->Sequencia;
      Tag->EhBloco = Item->EhBloco;
      Tag->Ajuda = Item->Ajuda;
      Tag->FNome = Item->FNome;
      Tag->FTabela = Copia.get();
      Copia->Itens.push_back(std::move(Tag));
    }
    FTabela = std::move(Copia);
  }
  return *FTabela;
}

TTag& TTags::New() {
  auto Tag = std::make_unique<TTag>();
  TTag& Ref = *Tag;
  Add(std::move(Tag));
  return Ref;
}

int TTags::Add(std::unique_ptr<TTag> Obj) {
  if (!Obj) return -1;
  TTabelaTags& T = Propria();
  Obj->FTabela = &T;
  T.Itens.push_back(std::move(Obj));
  T.Itens.back()->Sequencia = Count();
  T.IndiceValido = false;
  return Count() - 1;
}

void TTags::Clear() { FTabela.reset(); }

void TTags::Compartilhar(const TTags& Modelo) {
  if (&Modelo == this) return;
  // Built before it is shared: a shared table is only ever read.
  if (Modelo.FTabela && !Modelo.FTabela->IndiceValido) Modelo.FTabela->ReconstruirIndice();
  FTabela = Modelo.FTabela;
}

namespace {
// Tag names are short: mixing eight bytes per multiply keeps the lookup of a
// tag cheaper than reading it.
inline std::uint64_t HashNome(std::string_view S) {
  constexpr std::uint64_t K = 0x9E3779B97F4A7C15ull;
  std::uint64_t H = S.size() * K;
  const char* P = S.data();
  std::size_t Resto = S.size();
  while (Resto >= 8) {
    std::uint64_t W;
    std::memcpy(&W, P, 8);
    H = (H ^ W) * K;
    H ^= H >> 29;
    P += 8;
    Resto -= 8;
  }
  if (Resto > 0) {
    std::uint64_t W = 0;
    std::memcpy(&W, P, Resto);
    H = (H ^ W) * K;
  }
  return H ^ (H >> 32);
}

// Every index rebuilt in the process gets a number of its own, so that
// positions remembered for one table are never taken for another's.
std::atomic<std::size_t> gGeracoes{0};
}  // namespace

void TTabelaTags::ReconstruirIndice() {
  Entradas.clear();
  Entradas.reserve(Itens.size());
  std::size_t Capacidade = 16;
  while (Capacidade < Itens.size() * 2) Capacidade *= 2;
  Tabela.assign(Capacidade, 0);
  const std::size_t Mascara = Capacidade - 1;
  // In registration order, skipping names already present: the first
  // registered tag of a name wins.
  for (const auto& Item : Itens) {
    const std::uint64_t H = HashNome(Item->FNome);
    std::size_t I = static_cast<std::size_t>(H) & Mascara;
    bool Repetido = false;
    while (Tabela[I] != 0) {
      const TTags::TEntrada& E = Entradas[Tabela[I] - 1];
      if (E.Hash == H && E.Tag->FNome == Item->FNome) {
        Repetido = true;
        break;
      }
      I = (I + 1) & Mascara;
    }
    if (Repetido) continue;
    Entradas.push_back(TTags::TEntrada{Item.get(), Entradas.size(), H});
    Tabela[I] = static_cast<std::uint32_t>(Entradas.size());
  }
  IndiceValido = true;
  Geracao = ++gGeracoes;
}

const TTags::TEntrada* TTags::AcharMinusculo(std::string_view NomeMinusculo) const {
  if (!FTabela) return nullptr;
  TTabelaTags& T = *FTabela;
  if (!T.IndiceValido) T.ReconstruirIndice();
  const std::uint64_t H = HashNome(NomeMinusculo);
  const std::size_t Mascara = T.Tabela.size() - 1;
  for (std::size_t I = static_cast<std::size_t>(H) & Mascara; T.Tabela[I] != 0; I = (I + 1) & Mascara) {
    const TEntrada& E = T.Entradas[T.Tabela[I] - 1];
    if (E.Hash == H && E.Tag->FNome == NomeMinusculo) return &E;
  }
  return nullptr;
}

std::size_t TTags::IndexSize() const {
  if (!FTabela) return 0;
  if (!FTabela->IndiceValido) FTabela->ReconstruirIndice();
  return FTabela->Entradas.size();
}

std::size_t TTags::Geracao() const {
  if (!FTabela) return 0;
  if (!FTabela->IndiceValido) FTabela->ReconstruirIndice();
  return FTabela->Geracao;
}

const TTag* TTags::AcharTag(std::string_view NomeTag) const {
  std::string Nome(NomeTag);
  Minusculas(Nome);
  const TEntrada* E = AcharMinusculo(Nome);
  return E == nullptr ? nullptr : E->Tag;
}

TTag* TTags::AcharTag(std::string_view NomeTag) {
  const TTag* Achada = std::as_const(*this).AcharTag(NomeTag);
  if (Achada == nullptr) return nullptr;
  // The same position in the list's own table.
  const auto& Itens = FTabela->Itens;
  std::size_t Pos = 0;
  while (Itens[Pos].get() != Achada) ++Pos;
  return Propria().Itens[Pos].get();
}

// ---- AcharProximaTag ----------------------------------------------------------

void AcharProximaTag(const AnsiString& ABinaryString, std::size_t PosIni, AnsiString& ATag,
                     std::size_t& PosTag) {
  ATag.clear();
  PosTag = 0;
  const std::size_t De = PosIni == 0 ? 0 : PosIni - 1;
  std::size_t Ini = 0;
  std::size_t Tam = 0;
  if (!AcharTagEm(ABinaryString.data(), De, ABinaryString.size(), Ini, Tam)) return;
  ATag.assign(ABinaryString, Ini, Tam);
  Minusculas(ATag);
  PosTag = Ini + 1;
}

// ---- TextoLiteral ---------------------------------------------------------------

AnsiString TextoLiteral(std::string_view Texto) {
  AnsiString R;
  R.reserve(Texto.size());
  for (char C : Texto) {
    if (C == '<')
      R.append(cTagMenor);
    else
      R.push_back(C);
  }
  return R;
}

// ---- TTagProcessor ------------------------------------------------------------

// State shared by one outermost decoding and the nested decodings of its block
// contents, which all read the same buffer by position.
//
// A block's closing tag is searched for through per-name lists of the places
// where that closing tag occurs in the whole buffer, built the first time the
// name is needed. A closing tag never contains another '<' or '>', so every
// case-insensitive occurrence of it is also a tag to the tag finder, and a
// binary search in the list answers "next closing tag after here" without
// rescanning: unclosed block tags cannot make decoding quadratic.
struct TTagProcessor::TContexto {
  const char* Texto = nullptr;
  std::size_t Tamanho = 0;
  std::size_t Geracao = cNenhum;  // index generation the slot lists belong to
  std::vector<std::pair<std::size_t, std::size_t>> FaixaPorSlot;  // [begin, end) in Posicoes
  std::vector<std::size_t> Posicoes;

  void Iniciar(const AnsiString& S) {
    Texto = S.data();
    Tamanho = S.size();
    Geracao = cNenhum;
    Posicoes.clear();
  }

  // Position of the first closing tag Nome (lower case, belonging to Slot)
  // that starts at or after De and ends at or before Fim; cNenhum if none.
  std::size_t AcharFechamento(std::size_t Slot, std::size_t GeracaoIndice, std::string_view Nome,
                              std::size_t De, std::size_t Fim) {
    if (Geracao != GeracaoIndice) {
      Geracao = GeracaoIndice;
      FaixaPorSlot.clear();
      Posicoes.clear();
    }
    if (Slot >= FaixaPorSlot.size()) FaixaPorSlot.resize(Slot + 1, {cNenhum, cNenhum});
    auto& Faixa = FaixaPorSlot[Slot];
    if (Faixa.first == cNenhum) {
      Faixa.first = Posicoes.size();
      std::size_t P = 0;
      while (P < Tamanho) {
        const void* Abre = std::memchr(Texto + P, '<', Tamanho - P);
        if (Abre == nullptr) break;
        P = static_cast<std::size_t>(static_cast<const char*>(Abre) - Texto);
        if (CasaEm(Texto, Tamanho, P, Nome)) {
          Posicoes.push_back(P);
          P += Nome.size();
        } else {
          ++P;
        }
      }
      Faixa.second = Posicoes.size();
    }
    auto Ini = Posicoes.begin() + static_cast<std::ptrdiff_t>(Faixa.first);
    auto Fin = Posicoes.begin() + static_cast<std::ptrdiff_t>(Faixa.second);
    auto It = std::lower_bound(Ini, Fin, De);
    if (It == Fin || *It > Fim || Fim - *It < Nome.size()) return cNenhum;
    return *It;
  }
};

TTagProcessor::TTagProcessor() = default;
TTagProcessor::~TTagProcessor() = default;

AnsiString TTagProcessor::DecodificarTagsFormatacao(const AnsiString& ABinaryString) {
  if (!TraduzirTags) return ABinaryString;

  // Reuse the spare context (its buffers keep their capacity between tickets);
  // a call made from inside an event handler, while it is lent, gets its own.
  std::unique_ptr<TContexto> Ctx = std::move(FContextoLivre);
  if (!Ctx) Ctx = std::make_unique<TContexto>();
  struct TDevolve {
    TTagProcessor& Proc;
    std::unique_ptr<TContexto>& Ctx;
    ~TDevolve() {
      if (!Proc.FContextoLivre) Proc.FContextoLivre = std::move(Ctx);
    }
  } Devolve{*this, Ctx};

  Ctx->Iniciar(ABinaryString);
  AnsiString Resultado;
  Resultado.reserve(ABinaryString.size() + 64);
  Decodificar(*Ctx, 0, ABinaryString.size(), Resultado);
  return Resultado;
}

void TTagProcessor::Decodificar(TContexto& Ctx, std::size_t Ini, std::size_t Fim,
                                AnsiString& Saida) {
  if (!TraduzirTags) {
    Saida.append(Ctx.Texto + Ini, Fim - Ini);
    return;
  }
  struct TNivel {
    int& Chamada;
    explicit TNivel(int& C) : Chamada(C) { ++Chamada; }
    ~TNivel() { --Chamada; }
  } Nivel(FChamada);

  const char* Texto = Ctx.Texto;
  AnsiString Tag;
  AnsiString Traducao;
  AnsiString Pedaco;

  // Pieces of the outermost call go to the owner as soon as they exist.
  auto EmitirTexto = [&](std::size_t De, std::size_t Tam) {
    if (Tam == 0) return;
    Saida.append(Texto + De, Tam);
    if (FChamada <= 1 && OnAdicionarBlocoResposta) {
      Pedaco.assign(Texto + De, Tam);
      OnAdicionarBlocoResposta(Pedaco);
    }
  };
  auto Emitir = [&](const AnsiString& Parte) {
    if (Parte.empty()) return;
    Saida.append(Parte);
    if (FChamada <= 1 && OnAdicionarBlocoResposta) OnAdicionarBlocoResposta(Parte);
  };

  std::size_t Consumido = Ini;  // first byte not yet emitted
  std::size_t PosTag = 0;
  std::size_t TamTag = 0;
  while (AcharTagEm(Texto, Consumido, Fim, PosTag, TamTag)) {
    EmitirTexto(Consumido, PosTag - Consumido);
    Tag.assign(Texto + PosTag, TamTag);
    Minusculas(Tag);
    std::size_t FimConsumido = PosTag + TamTag;

    // The literal '<' is the processor's own: a table or a model that does
    // not know it cannot turn it back into a tag.
    if (Tag == cTagMenor) {
      EmitirTexto(PosTag, 1);
      Consumido = FimConsumido;
      continue;
    }

    // Copy what is needed from the index entry: a handler may rebuild it.
    const TTags::TEntrada* Entrada = Tags.AcharMinusculo(Tag);
    if (Entrada == nullptr) {
      Emitir(Tag);
    } else if (!Entrada->Tag->EhBloco) {
      Traducao.clear();
      if (!IgnorarTags && OnTraduzirTag) OnTraduzirTag(Tag, Traducao);
      Emitir(Traducao);
    } else {
      const std::size_t Slot = Entrada->Slot;
      std::string Fechamento;
      Fechamento.reserve(Tag.size() + 1);
      Fechamento.append("</").append(Tag, 1, std::string::npos);
      const std::size_t PosFecha =
          Ctx.AcharFechamento(Slot, Tags.Geracao(), Fechamento, FimConsumido, Fim);
      if (PosFecha != cNenhum) {
        TraduzirBloco(Ctx, Tag, FimConsumido, PosFecha, Traducao);
        Emitir(Traducao);
        FimConsumido = PosFecha + Fechamento.size();
      }
      // Without its closing tag the opening tag vanishes and what follows it
      // is decoded as usual.
    }
    Consumido = FimConsumido;
  }
  EmitirTexto(Consumido, Fim - Consumido);
}

void TTagProcessor::TraduzirBloco(TContexto& Ctx, const AnsiString& ATag, std::size_t Ini,
                                  std::size_t Fim, AnsiString& Saida) {
  Saida.assign(Ctx.Texto + Ini, Fim - Ini);
  if (ATag.empty() || IgnorarTags || ATag == cTagIgnorarTags) return;
  if (FChamada >= cProfundidadeMaxima) return;
  AnsiString Conteudo;
  Conteudo.reserve(Fim - Ini);
  Decodificar(Ctx, Ini, Fim, Conteudo);
  if (OnTraduzirTagBloco) OnTraduzirTagBloco(ATag, Conteudo, Saida);
}

AnsiString TTagProcessor::TraduzirTag(const AnsiString& ATag) {
  AnsiString Traducao;
  if (!ATag.empty() && !IgnorarTags && OnTraduzirTag) OnTraduzirTag(ATag, Traducao);
  return Traducao;
}

AnsiString TTagProcessor::TraduzirTagBloco(const AnsiString& ATag,
                                           const AnsiString& ConteudoBloco) {
  TContexto Ctx;
  Ctx.Iniciar(ConteudoBloco);
  AnsiString Saida;
  TraduzirBloco(Ctx, ATag, 0, ConteudoBloco.size(), Saida);
  return Saida;
}

void TTagProcessor::RetornarTags(std::vector<std::string>& AStringList, bool IncluiAjuda) const {
  AStringList.clear();
  AStringList.reserve(static_cast<std::size_t>(Tags.Count()));
  for (int I = 0; I < Tags.Count(); ++I) {
    const TTag& Tag = Tags[I];
    std::string Linha = Tag.Nome();
    if (IncluiAjuda) {
      if (Tag.EhBloco) Linha += " - Bloco";
      Linha += " - ";
      Linha += Tag.Ajuda;
    }
    AStringList.push_back(std::move(Linha));
  }
}

void TTagProcessor::AddTags(const std::vector<std::string>& ArrayTags,
                            const std::vector<std::string>& ArrayHelpTags, bool TagEhBloco) {
  for (std::size_t I = 0; I < ArrayTags.size(); ++I) {
    TTag& Tag = Tags.New();
    Tag.SetNome(ArrayTags[I]);
    if (I < ArrayHelpTags.size()) Tag.Ajuda = ArrayHelpTags[I];
    Tag.EhBloco = TagEhBloco;
  }
}

}  // namespace pos::posprinter
