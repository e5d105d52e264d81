/*
 * Checks the tag processor against its stated rules. A fixture gives each test a processor with a
 * small mixed table and handlers that record every event and make visible translations.
 * Table-driven cases pin single behaviours. A reference decoder, written from the rules with
 * AcharProximaTag and a linear lookup, must agree byte for byte with the indexed decoder on random
 * input, pieces included. Stress inputs check that unclosed, same-name and deeply nested blocks
 * give bounded, exact output.
 */
#include "posprinter/tag_processor.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/expect_bytes.h"

namespace pos::posprinter {

using namespace std::string_literals;

namespace {

// Simple tags become "{name}" ("<e>" -> "{e}", "</e>" -> "{/e}"), blocks
// "B(<tag>:decoded content)", so the output shows what was translated where.
AnsiString FormatarTag(const AnsiString& ATag) { return "{" + ATag.substr(1, ATag.size() - 2) + "}"; }
// Keeps the opening tag's brackets in the output, so a translated block cannot be mistaken for a
// translated simple tag.
AnsiString FormatarBloco(const AnsiString& ATag, const AnsiString& Conteudo) {
  return "B(" + ATag + ":" + Conteudo + ")";
}

// A small table: simple <e> </e> <n> </ce>, blocks <ce> <c> <x> <ignorar_tags>.
// "</ce>" is registered on purpose: it is both a simple tag and the closing
// tag of <ce>.
void RegistrarTabela(TTagProcessor& P) {
  // Only the first two names get help texts; "n" is normalised to "<n>". These are indices 0 to 3,
  // which later tests rely on (Tags[2] is "<n>").
  P.AddTags({"<e>", "</e>", "n", "</ce>"}, {"Liga Expandido", "Desliga Expandido"}, false);
  // "<C>" and " x " normalise to "<c>" and "<x>" at indices 4 to 6; only "<ce>" gets help.
  P.AddTags({"<ce>", "<C>", " x "}, {"Texto Centralizado"}, true);
  // Registered by hand as the eighth tag (index 7, Sequencia 8), so the table holds four distinct
  // block names.
  TTag& Ignorar = P.Tags.New();
  Ignorar.SetNome(cTagIgnorarTags);
  Ignorar.Ajuda = "Ignora todas as Tags contidas no Bloco";
  Ignorar.EhBloco = true;
}

// Arguments of each event, in the order the events fire.
struct TEventos {
  std::vector<AnsiString> Simples;
  std::vector<std::pair<AnsiString, AnsiString>> Blocos;
  std::vector<AnsiString> Pedacos;
};

// The handlers keep E by reference: E must outlive every decoding P runs with them.
void LigarEventos(TTagProcessor& P, TEventos& E) {
  P.OnTraduzirTag = [&E](const AnsiString& ATag, AnsiString& Traduzida) {
    E.Simples.push_back(ATag);
    Traduzida = FormatarTag(ATag);
  };
  P.OnTraduzirTagBloco = [&E](const AnsiString& ATag, const AnsiString& Conteudo,
                              AnsiString& Traduzido) {
    E.Blocos.emplace_back(ATag, Conteudo);
    Traduzido = FormatarBloco(ATag, Conteudo);
  };
  P.OnAdicionarBlocoResposta = [&E](const AnsiString& Pedaco) { E.Pedacos.push_back(Pedaco); };
}

// A fresh processor per test: the table is registered and the handlers are wired before each test
// body runs.
class TagProcessorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegistrarTabela(Proc);
    LigarEventos(Proc, Ev);
  }
  TTagProcessor Proc;
  TEventos Ev;
};

struct TCaso {
  const char* Prova;
  AnsiString Entrada;
  AnsiString Saida;
};

// The decoding rules written out literally (positions from 1, linear lookup,
// closing tag searched tag by tag), to check the indexed decoder against.
class TDecodificadorReferencia {
 public:
  // Keeps a reference to the list, which must outlive this object; AIgnorar stands for the
  // processor's IgnorarTags.
  TDecodificadorReferencia(const TTags& ATags, bool AIgnorar) : Tags(ATags), Ignorar(AIgnorar) {}

  // Positions returned by AcharProximaTag count from 1, and FimConsumido counts consumed bytes
  // from 0. For "ab<e>cd": Pos is 3, so "ab" (substr(0, 2)) is emitted; FimConsumido becomes 2 + 3
  // = 5, and the next search starts at 6.
  AnsiString Decodificar(const AnsiString& S) {
    // Depth counter, so only top-level pieces are recorded, matching the processor's FChamada <= 1
    // rule.
    ++Profundidade;
    AnsiString R;
    std::size_t FimConsumido = 0;
    AnsiString Tag;
    std::size_t Pos = 0;
    AcharProximaTag(S, 1, Tag, Pos);
    while (Pos != 0) {
      Emitir(R, S.substr(FimConsumido, Pos - 1 - FimConsumido));
      const TTag* T = Achar(Tag);
      AnsiString Traducao;
      // By default only the tag itself is consumed; an unclosed block tag leaves Traducao empty
      // and so disappears.
      std::size_t Consumido = Tag.size();
      if (Tag == cTagMenor) {
        // The escape is checked before any lookup, as the processor does.
        Traducao = "<";
      } else if (T == nullptr) {
        Traducao = Tag;
      } else if (!T->EhBloco) {
        // With Ignorar a registered simple tag translates to nothing.
        if (!Ignorar) Traducao = FormatarTag(Tag);
      } else {
        // "<ce>" becomes "</ce>".
        const AnsiString Fecha = "</" + Tag.substr(1);
        AnsiString T2;
        std::size_t P2 = 0;
        // Walks tag by tag from just past the opening tag until a tag equals Fecha; tags come back
        // lowered, so "</CE>" matches too.
        AcharProximaTag(S, Pos + Tag.size(), T2, P2);
        while (P2 != 0 && T2 != Fecha) AcharProximaTag(S, P2 + T2.size(), T2, P2);
        if (P2 != 0) {
          // For "<ce>abc</ce>": Pos 1, tag size 4, P2 8, so substr(4, 8 - 1 - 4 = 3) gives "abc".
          const AnsiString Conteudo = S.substr(Pos - 1 + Tag.size(), P2 - Pos - Tag.size());
          Traducao = Conteudo;
          // Recursion has no depth bound here, unlike cProfundidadeMaxima; the tables these
          // comparisons use have only four distinct block names, so nesting stays shallow.
          if (!Ignorar && Tag != cTagIgnorarTags) {
            Traducao = FormatarBloco(Tag, Decodificar(Conteudo));
          }
          // In the same example, 8 + 5 - 1 = 12 bytes are consumed: the whole block.
          Consumido = P2 + Fecha.size() - Pos;
        }
      }
      Emitir(R, Traducao);
      FimConsumido = Pos - 1 + Consumido;
      AcharProximaTag(S, FimConsumido + 1, Tag, Pos);
    }
    // Whatever follows the last tag; for an input with no tags, the whole input.
    Emitir(R, S.substr(FimConsumido));
    --Profundidade;
    return R;
  }

  // Top-level pieces, compared with what OnAdicionarBlocoResposta receives.
  std::vector<AnsiString> Pedacos;

 private:
  // A scan in registration order returns the first tag of a name, the same rule the hash index
  // keeps for duplicates.
  const TTag* Achar(const AnsiString& Nome) const {
    for (int I = 0; I < Tags.Count(); ++I)
      if (Tags[I].Nome() == Nome) return &Tags[I];
    return nullptr;
  }
  // Empty parts are skipped, as the processor's emitters skip them, so piece lists can be compared
  // one to one.
  void Emitir(AnsiString& R, const AnsiString& Parte) {
    if (Parte.empty()) return;
    R += Parte;
    if (Profundidade <= 1) Pedacos.push_back(Parte);
  }

  const TTags& Tags;
  bool Ignorar;
  int Profundidade = 0;
};

}  // namespace

// ---- Decoding ---------------------------------------------------------------

TEST_F(TagProcessorTest, DecodesTagsAsTheTableSays) {
  // Worked case "<ce>a<ce>b</ce>c</ce>": the first "</ce>" closes the outer block; the inner
  // "<ce>" has no closing tag inside that content and is dropped. The trailing "</ce>" is then a
  // registered simple tag, which gives "{/ce}".
  const TCaso Casos[] = {
      {"empty input", "", ""},
      {"text without tags is unchanged", "abc def", "abc def"},
      {"'<' without '>' is text", "a<b", "a<b"},
      {"'>' without '<' is text", "a>b", "a>b"},
      {"doubled '<' before a tag: the first is text", "<<e>x", "<{e}x"},
      {"simple tags translated in place", "<e>X</e>", "{e}X{/e}"},
      {"registered tag in capitals is recognised", "<E>x</E>", "{e}x{/e}"},
      {"unregistered tag passes through lowered", "a<ZZ Top>b", "a<zz top>b"},
      {"unregistered closing form passes through", "</n>", "</n>"},
      {"block with its closing tag", "<ce>abc</ce>", "B(<ce>:abc)"},
      {"closing tag in capitals closes the block", "<CE>a<n>b</CE>", "B(<ce>:a{n}b)"},
      {"block without closing tag: opening tag dropped", "<ce>abc", "abc"},
      {"block without closing tag: following tags still decoded", "<ce>a<e>b", "a{e}b"},
      {"same-name blocks do not nest", "<ce>a<ce>b</ce>c</ce>", "B(<ce>:ab)c{/ce}"},
      {"registered closing tag outside a block is a simple tag", "</ce>x", "{/ce}x"},
      {"blocks of other names nest", "<ce>a<x>1</x>b</ce>", "B(<ce>:aB(<x>:1)b)"},
      {"inner unclosed block of another name dropped", "<ce>a<x>b</ce>", "B(<ce>:ab)"},
      {"empty block", "<c></c>", "B(<c>:)"},
      {"'<' in content stops at the block's end", "<ce>a<b</ce>", "B(<ce>:a<b)"},
      {"tag-like run reaching into the closing tag", "<ce>a<n</ce>>", "B(<ce>:a<n)>"},
      {"closing tag with blanks is not the closing tag", "<ce>x</ce >", "x</ce >"},
      {"ignorar_tags keeps inner tags as text", "<ignorar_tags><n>x</n></ignorar_tags>", "<n>x</n>"},
      {"ignorar_tags in capitals", "<IGNORAR_TAGS><e></IGNORAR_TAGS>", "<e>"},
      {"zero bytes are ordinary bytes", "a\0<e>\0b"s, "a\0{e}\0b"s},
      {"zero byte inside a tag makes it unregistered", "<e\0>"s, "<e\0>"s},
      {"line break inside a tag", "<e\n>", "<e\n>"},
      {"high bytes are not lowered", "<\xC9>", "<\xC9>"},
      {"lone brackets", "<>", "<>"},
  };
  for (const auto& C : Casos) {
    SCOPED_TRACE(C.Prova);
    EXPECT_BYTES(Proc.DecodificarTagsFormatacao(C.Entrada), C.Saida);
    // The nesting depth is back to 0 after every call.
    EXPECT_EQ(Proc.Chamada(), 0);
  }
}

// "<lt>" is the processor's own escape of '<': it needs no registration
// and no handler, and IgnorarTags leaves it working; raw block content
// keeps it as written.
TEST_F(TagProcessorTest, LiteralLessThanEscape) {
  // "<lt>lt>" shows the escape is undone once: the escape prints '<' and "lt>" is plain text after
  // it.
  const TCaso Casos[] = {
      {"escape prints one '<'", "<lt>sem cebola>", "<sem cebola>"},
      {"escape in capitals", "<LT>e>", "<e>"},
      {"escaped tag does not translate", "<lt>e>x<lt>/e>", "<e>x</e>"},
      {"escaped closing tag does not close a block", "<ce>a<lt>/ce>b</ce>", "B(<ce>:a</ce>b)"},
      {"escaped opening tag opens no block", "<lt>ce>a</ce>", "<ce>a{/ce}"},
      {"escape inside a block's content", "<x><lt>n></x>", "B(<x>:<n>)"},
      {"raw content keeps the escape", "<ignorar_tags><lt>e></ignorar_tags>", "<lt>e>"},
      {"escape of the escape", "<lt>lt>", "<lt>"},
  };
  for (const auto& C : Casos) {
    SCOPED_TRACE(C.Prova);
    EXPECT_BYTES(Proc.DecodificarTagsFormatacao(C.Entrada), C.Saida);
  }
  // Across all these cases the only simple-tag call comes from the unescaped "</ce>" of the fifth
  // case.
  EXPECT_TRUE(Ev.Simples == std::vector<AnsiString>{"</ce>"}) << Ev.Simples.size();
  Proc.IgnorarTags = true;
  // IgnorarTags removes the registered "<e>", but the escape still prints its '<', giving "<e>".
  EXPECT_BYTES(Proc.DecodificarTagsFormatacao("<e><lt>e>"), "<e>");
  // A table with nothing registered still knows it.
  TTagProcessor Vazio;
  // The processor handles the escape itself, so it works with no registration and no handlers.
  EXPECT_BYTES(Vazio.DecodificarTagsFormatacao("a<lt>b"), "a<b");
}

// Whatever a text holds, its literal form decodes back to it, tags, escapes
// and brackets included, and fires no handler.
TEST_F(TagProcessorTest, LiteralTextDecodesToItself) {
  const AnsiString Textos[] = {
      "", "sem cebola", "<sem cebola>", "<e>x</e>", "</ce><ce>a</ce>",
      "<ignorar_tags><n></ignorar_tags>", "<lt>", "<<>>", "a>b<c", "<x>1</x>", "\0<e\0>"s,
      "\"aspas\" e 'apostrofos' <", "<CE>S\xC3\xA3o Jo\xC3\xA3o</CE>"};
  for (const AnsiString& T : Textos) {
    SCOPED_TRACE(ToHex(T));
    // Each text sits between two registered tags, so any tag it could form would show up in the
    // output.
    EXPECT_BYTES(Proc.DecodificarTagsFormatacao("<e>" + TextoLiteral(T) + "</e>"),
                 "{e}" + T + "{/e}");
  }
  // Exactly two simple-handler calls per text, for the surrounding "<e>" and "</e>": nothing
  // inside any literal text reached a handler.
  EXPECT_EQ(Ev.Simples.size(), 2 * std::size(Textos));
  EXPECT_TRUE(Ev.Blocos.empty());
  EXPECT_BYTES(TextoLiteral("a<b>c"), "a<lt>b>c");
}

TEST_F(TagProcessorTest, BlockHandlerGetsOpeningTagAndDecodedContent) {
  // The inner "<E>" is lowered and translated before the block handler sees the content.
  EXPECT_EQ(Proc.DecodificarTagsFormatacao("<ce>a<E>b</ce>"), "B(<ce>:a{e}b)");
  ASSERT_EQ(Ev.Blocos.size(), 1u);
  EXPECT_EQ(Ev.Blocos[0].first, "<ce>");
  EXPECT_EQ(Ev.Blocos[0].second, "a{e}b");
  EXPECT_EQ(Ev.Simples, std::vector<AnsiString>{"<e>"});
}

TEST_F(TagProcessorTest, IgnorarTagsBlockNeverReachesTheHandlers) {
  EXPECT_EQ(Proc.DecodificarTagsFormatacao("<ignorar_tags><n>x</n></ignorar_tags>"), "<n>x</n>");
  EXPECT_TRUE(Ev.Blocos.empty());
  EXPECT_TRUE(Ev.Simples.empty());
}

TEST_F(TagProcessorTest, OutermostPiecesAreReportedInOrder) {
  EXPECT_EQ(Proc.DecodificarTagsFormatacao("x<e>y<ce>a<n>b</ce>z<zz>"),
            "x{e}yB(<ce>:a{n}b)z<zz>");
  // The <n> inside the block is reported only as part of the block.
  const std::vector<AnsiString> Esperado = {"x", "{e}", "y", "B(<ce>:a{n}b)", "z", "<zz>"};
  // "<zz>" is unregistered yet is still reported as a piece of its own.
  EXPECT_EQ(Ev.Pedacos, Esperado);
}

TEST_F(TagProcessorTest, TextWithoutTagsIsReportedOnceWhole) {
  EXPECT_EQ(Proc.DecodificarTagsFormatacao("linha 1\nlinha 2"), "linha 1\nlinha 2");
  EXPECT_EQ(Ev.Pedacos, std::vector<AnsiString>{"linha 1\nlinha 2"});
}

TEST_F(TagProcessorTest, EmptyInputAndEmptyTranslationsFireNoPieceEvent) {
  EXPECT_EQ(Proc.DecodificarTagsFormatacao(""), "");
  EXPECT_TRUE(Ev.Pedacos.empty());
  // An unclosed block yields nothing, so nothing is reported for it.
  EXPECT_EQ(Proc.DecodificarTagsFormatacao("<ce>"), "");
  EXPECT_TRUE(Ev.Pedacos.empty());
}

// Registered simple tags vanish, the block keeps its raw content including "<n>", and the
// unregistered "<zz>" passes through.
TEST_F(TagProcessorTest, IgnorarTagsRemovesRegisteredTagsAndKeepsBlockContentRaw) {
  Proc.IgnorarTags = true;
  EXPECT_EQ(Proc.DecodificarTagsFormatacao("<e>x</e><ce>a<n>b</ce><zz>"), "xa<n>b<zz>");
  EXPECT_TRUE(Ev.Simples.empty());
  EXPECT_TRUE(Ev.Blocos.empty());
}

TEST_F(TagProcessorTest, TraduzirTagsFalseReturnsInputAndFiresNothing) {
  Proc.TraduzirTags = false;
  // Mixed capitals, a zero byte and an unterminated '<': none of them is touched when translation
  // is off.
  const AnsiString Entrada = "<E>x\0</e><ce>a</ce><zz"s;
  EXPECT_BYTES(Proc.DecodificarTagsFormatacao(Entrada), Entrada);
  EXPECT_TRUE(Ev.Simples.empty());
  EXPECT_TRUE(Ev.Blocos.empty());
  EXPECT_TRUE(Ev.Pedacos.empty());
}

// With no handlers, a simple tag's translation stays empty, and a block's output starts as its raw
// content and stays so.
TEST(TagProcessor, WithoutHandlersSimpleTagsVanishAndBlocksKeepRawContent) {
  TTagProcessor P;
  RegistrarTabela(P);
  EXPECT_EQ(P.DecodificarTagsFormatacao("<e>x</e><ce>a<n>b</ce>"), "xa<n>b");
}

TEST_F(TagProcessorTest, HandlerExceptionReachesCallerAndRestoresDepth) {
  Proc.OnTraduzirTag = [](const AnsiString& ATag, AnsiString&) {
    if (ATag == "<n>") throw std::runtime_error("falha no comando");
  };
  // Thrown from inside a block's content, two calls deep.
  EXPECT_THROW(Proc.DecodificarTagsFormatacao("a<ce>b<n>c</ce>"), std::runtime_error);
  // The depth guard's destructor runs while the exception unwinds, so the count is 0 even when
  // thrown two calls deep.
  EXPECT_EQ(Proc.Chamada(), 0);
  EXPECT_THROW(Proc.DecodificarTagsFormatacao("<n>"), std::runtime_error);
  EXPECT_EQ(Proc.Chamada(), 0);
  // Still usable, and pieces are reported again at the outermost level.
  Ev.Pedacos.clear();
  EXPECT_EQ(Proc.DecodificarTagsFormatacao("x<ce>y</ce>"), "xB(<ce>:y)");
  // Two pieces: "x" and the whole block.
  EXPECT_EQ(Ev.Pedacos.size(), 2u);
}

// The outer "<x>" handler sees depth 1. Its nested DecodificarTagsFormatacao raises the depth to
// 2, so the inner "<ce>" handler sees 2 and that call's pieces are not reported. The outer "<ce>"
// handler then sees 1 again. The nested call gets a context of its own, because the spare one is
// still lent to the outer call.
TEST_F(TagProcessorTest, HandlerMayDecodeAgainWithTheSameProcessor) {
  std::vector<int> Profundidades;
  Proc.OnTraduzirTagBloco = [&](const AnsiString& ATag, const AnsiString& Conteudo,
                                AnsiString& Traduzido) {
    Profundidades.push_back(Proc.Chamada());
    Traduzido = ATag == "<x>" ? Proc.DecodificarTagsFormatacao("<e>" + Conteudo + "<ce>q</ce>")
                              : Conteudo;
  };
  EXPECT_EQ(Proc.DecodificarTagsFormatacao("1<x>2</x>3<ce>4</ce>5"), "1{e}2q345");
  EXPECT_EQ(Profundidades, (std::vector<int>{1, 2, 1}));
  EXPECT_EQ(Proc.Chamada(), 0);
}

// "<E>" becomes a second "<e>" at index 8, this time as a block. Lookup keeps the simple tag at
// index 0, so "<e>x" translates rather than being dropped as an unclosed block.
TEST_F(TagProcessorTest, DuplicateNameUsesTheFirstRegisteredTag) {
  // "<E>" normalises to "<e>", already registered as a simple tag.
  Proc.AddTags({"<E>"}, {}, true);
  ASSERT_EQ(Proc.Tags.Count(), 9);
  EXPECT_EQ(Proc.Tags[8].Nome(), "<e>");
  EXPECT_EQ(Proc.Tags.AcharTag("<e>"), &Proc.Tags[0]);
  EXPECT_EQ(Proc.DecodificarTagsFormatacao("<e>x"), "{e}x");
}

TEST_F(TagProcessorTest, PublicTraduzirTagAndTraduzirTagBloco) {
  EXPECT_EQ(Proc.TraduzirTag("<e>"), "{e}");
  EXPECT_EQ(Proc.TraduzirTag(""), "");
  EXPECT_EQ(Proc.TraduzirTagBloco("<ce>", "a<n>b"), "B(<ce>:a{n}b)");
  // An empty opening tag and the ignorar_tags tag both return the content raw, without calling the
  // handler.
  EXPECT_EQ(Proc.TraduzirTagBloco("", "a<n>b"), "a<n>b");
  EXPECT_EQ(Proc.TraduzirTagBloco(cTagIgnorarTags, "a<n>b"), "a<n>b");
  Proc.IgnorarTags = true;
  EXPECT_EQ(Proc.TraduzirTag("<e>"), "");
  EXPECT_EQ(Proc.TraduzirTagBloco("<ce>", "a<n>b"), "a<n>b");
}

TEST_F(TagProcessorTest, RenamingARegisteredTagUpdatesLookup) {
  EXPECT_EQ(Proc.DecodificarTagsFormatacao("<n><b>"), "{n}<b>");
  // Tags[2] is "<n>". SetNome marks the index stale, so the next lookup rebuilds it and finds
  // "<b>" instead.
  Proc.Tags[2].SetNome("B");
  EXPECT_EQ(Proc.DecodificarTagsFormatacao("<n><b>"), "<n>{b}");
  EXPECT_EQ(Proc.Tags.AcharTag("<n>"), nullptr);
}

TEST(TagList, SharedTableIsReadByBothAndCopiedForTheListThatChangesIt) {
  TTags Modelo;
  Modelo.New().SetNome("<x>");
  TTag& Bloco = Modelo.New();
  Bloco.SetNome("<y>");
  Bloco.EhBloco = true;
  Bloco.Ajuda = "bloco";

  TTags Copia;
  Copia.Compartilhar(Modelo);
  ASSERT_EQ(Copia.Count(), 2);
  const TTags& Lida = Copia;
  // Reading shares: the very same tags, nothing copied.
  EXPECT_EQ(Lida.AcharTag("<Y>"), &std::as_const(Modelo)[1]);
  EXPECT_EQ(Lida[1].Sequencia, 2);

  // The first change copies, names, help texts and block flags included.
  Copia[0].SetNome("<z>");
  // The non-const operator[] copied the table before the rename, so only Copia sees "<z>" and
  // Modelo keeps "<x>".
  EXPECT_EQ(Copia.AcharTag("<x>"), nullptr);
  ASSERT_NE(Copia.AcharTag("<z>"), nullptr);
  // Lida now reads Copia's own copy, so the tag it finds is a different object with the same
  // fields.
  EXPECT_NE(Lida.AcharTag("<y>"), &std::as_const(Modelo)[1]);
  EXPECT_TRUE(Lida[1].EhBloco);
  EXPECT_EQ(Lida[1].Ajuda, "bloco");
  EXPECT_EQ(Lida[1].Sequencia, 2);
  ASSERT_NE(Modelo.AcharTag("<x>"), nullptr);
  EXPECT_EQ(Modelo.AcharTag("<z>"), nullptr);

  // The model changing later is not seen by a list that shared it before.
  TTags Outra;
  Outra.Compartilhar(Modelo);
  // Modelo's table is still shared with Outra, so New copies it for Modelo first. Clear then drops
  // only Modelo's reference, and Outra keeps both tags.
  Modelo.New().SetNome("<w>");
  Modelo.Clear();
  EXPECT_EQ(Outra.Count(), 2);
  EXPECT_NE(Outra.AcharTag("<x>"), nullptr);
  EXPECT_EQ(Outra.AcharTag("<w>"), nullptr);
}

TEST(TagList, ProcessorDecodesThroughASharedTableAndATagAddedLaterIsItsOwn) {
  TTagProcessor Base;
  Base.AddTags({"<e>"}, {}, false);
  Base.AddTags({"<ce>"}, {}, true);
  TTagProcessor Proc;
  Proc.Tags.Compartilhar(Base.Tags);
  Proc.OnTraduzirTag = [](const AnsiString& T, AnsiString& R) { R = "{" + T.substr(1, T.size() - 2) + "}"; };
  Proc.OnTraduzirTagBloco = [](const AnsiString&, const AnsiString& C, AnsiString& R) { R = "[" + C + "]"; };
  EXPECT_EQ(Proc.DecodificarTagsFormatacao("<ce>a<e>b</ce><n>"), "[a{e}b]<n>");
  // Adding to Proc copies the shared table for Proc alone; Base still holds two tags.
  Proc.AddTags({"<n>"}, {}, false);
  EXPECT_EQ(Proc.DecodificarTagsFormatacao("<ce>a<e>b</ce><n>"), "[a{e}b]{n}");
  EXPECT_EQ(Base.Tags.Count(), 2);
}

// ---- Finding tags -------------------------------------------------------------

TEST(AcharProximaTag, FindsTheNextTagFromAPosition) {
  // "<a<b<c>" yields "<c>" at 5: the tag is the last '<' before the first '>'.
  struct {
    const char* Prova;
    AnsiString Texto;
    std::size_t PosIni;
    AnsiString Tag;
    std::size_t Pos;
  } const Casos[] = {
      {"first tag", "ab<E>cd", 1, "<e>", 3},
      {"from the tag's own position", "ab<e>cd", 3, "<e>", 3},
      {"past the tag", "ab<e>cd", 4, "", 0},
      {"no '<'", "abc>", 1, "", 0},
      {"'<' without '>'", "ab<cd", 1, "", 0},
      {"last '<' before the first '>'", "<a<b<c>", 1, "<c>", 5},
      {"any byte inside", "x<A /\n\0>"s, 1, "<a /\n\0>"s, 2},
      {"position 0 read as 1", "<e>", 0, "<e>", 1},
      {"position beyond the end", "<e>", 10, "", 0},
      {"empty text", "", 1, "", 0},
  };
  for (const auto& C : Casos) {
    SCOPED_TRACE(C.Prova);
    // Preset to other values to show that the call resets both outputs, including when no tag is
    // found.
    AnsiString Tag = "lixo";
    std::size_t Pos = 99;
    AcharProximaTag(C.Texto, C.PosIni, Tag, Pos);
    EXPECT_BYTES(Tag, C.Tag);
    EXPECT_EQ(Pos, C.Pos);
  }
}

// ---- Tags and registration -------------------------------------------------------

TEST(TTag, SetNomeNormalises) {
  // "" and ">" both become "<>". "<Çx>" keeps its non-ASCII letter, because only A-Z are lowered.
  const struct {
    const char* Entrada;
    const char* Nome;
  } Casos[] = {
      {"e", "<e>"},          {"<E>", "<e>"},       {" <e> ", "<e>"},
      {"/e", "</e>"},        {"\t</CORTE>\n", "</corte>"}, {"<e", "<e>"},
      {"e>", "<e>"},         {"", "<>"},           {">", "<>"},
      {"< a b >", "< a b >"}, {"<Çx>", "<Çx>"},
  };
  for (const auto& C : Casos) {
    SCOPED_TRACE(C.Entrada);
    TTag T;
    T.SetNome(C.Entrada);
    EXPECT_EQ(T.Nome(), C.Nome);
  }
}

TEST(TTag, TamanhoCountsCharacters) {
  TTag T;
  T.SetNome("</corte_parcial>");
  EXPECT_EQ(T.Tamanho(), 16);
  T.SetNome("<ação>");
  // "<ação>" is 8 bytes but 6 characters: the UTF-8 continuation bytes are not counted.
  EXPECT_EQ(T.Tamanho(), 6);
}

TEST(TTags, AddNumbersTagsAndAcharTagLowersOnly) {
  TTags L;
  auto T = std::make_unique<TTag>();
  T->SetNome("<a>");
  // Sequencia stays 0 until Add numbers the tag from 1.
  EXPECT_EQ(T->Sequencia, 0);
  EXPECT_EQ(L.Add(std::move(T)), 0);
  TTag& B = L.New();
  B.SetNome("b");
  EXPECT_EQ(L.Count(), 2);
  EXPECT_EQ(L[0].Sequencia, 1);
  EXPECT_EQ(B.Sequencia, 2);
  // A null Add returns -1 and leaves the count unchanged.
  EXPECT_EQ(L.Add(nullptr), -1);
  EXPECT_EQ(L.Count(), 2);

  EXPECT_EQ(L.AcharTag("<B>"), &B);
  EXPECT_EQ(L.AcharTag("b"), nullptr);       // no bracket completion
  EXPECT_EQ(L.AcharTag(" <b>"), nullptr);    // no trimming
  EXPECT_THROW(L[2], std::out_of_range);
  L.Clear();
  EXPECT_EQ(L.Count(), 0);
  EXPECT_EQ(L.AcharTag("<a>"), nullptr);
}

TEST(TagProcessor, AddTagsWithShorterHelpLeavesTheRestWithoutHelp) {
  TTagProcessor P;
  P.AddTags({"<e>", "</e>", "<a>"}, {"Liga Expandido", "Desliga Expandido"}, false);
  ASSERT_EQ(P.Tags.Count(), 3);
  EXPECT_EQ(P.Tags[1].Ajuda, "Desliga Expandido");
  EXPECT_EQ(P.Tags[2].Ajuda, "");
  EXPECT_FALSE(P.Tags[2].EhBloco);
}

TEST(TagProcessor, RetornarTagsListsInRegistrationOrder) {
  TTagProcessor P;
  RegistrarTabela(P);
  // Preset so the test shows the list is cleared, not appended to.
  std::vector<std::string> Linhas = {"old line"};
  P.RetornarTags(Linhas, true);
  const std::vector<std::string> ComAjuda = {
      "<e> - Liga Expandido",
      "</e> - Desliga Expandido",
      "<n> - ",
      "</ce> - ",
      "<ce> - Bloco - Texto Centralizado",
      "<c> - Bloco - ",
      "<x> - Bloco - ",
      "<ignorar_tags> - Bloco - Ignora todas as Tags contidas no Bloco",
  };
  EXPECT_EQ(Linhas, ComAjuda);
  P.RetornarTags(Linhas, false);
  const std::vector<std::string> SoNomes = {"<e>", "</e>", "<n>", "</ce>",
                                            "<ce>", "<c>", "<x>", "<ignorar_tags>"};
  EXPECT_EQ(Linhas, SoNomes);
}

// ---- Bad and huge input -------------------------------------------------------------

// Random texts made of tag pieces, brackets and zero bytes must decode exactly
// as the literal rules say, pieces included.
TEST(TagProcessor, RandomInputMatchesTheLiteralRules) {
  // Short pieces that form, split and escape tags when joined, e.g. "<" + "e" + ">" makes "<e>".
  const std::vector<AnsiString> Fichas = {
      "<e>", "</e>", "<E>", "<n>", "<ce>", "</ce>", "</CE>", "<c>", "</c>", "<x>", "</x>",
      "<ignorar_tags>", "</ignorar_tags>", "<", ">", "/", "a", "c", "e", "x", "\0"s, "<zz>", " ",
      "<lt>", "<LT>", "lt"};
  // A fixed seed makes any failing input reproducible.
  std::mt19937 Gerador(12345);
  TTagProcessor P;
  RegistrarTabela(P);
  TEventos E;
  LigarEventos(P, E);
  for (int Rodada = 0; Rodada < 20000; ++Rodada) {
    AnsiString Entrada;
    const int N = static_cast<int>(Gerador() % 30);
    for (int I = 0; I < N; ++I) Entrada += Fichas[Gerador() % Fichas.size()];
    // Every fifth round runs with IgnorarTags set.
    const bool Ignorar = Rodada % 5 == 4;
    P.IgnorarTags = Ignorar;
    E.Pedacos.clear();
    TDecodificadorReferencia Ref(P.Tags, Ignorar);
    const AnsiString Esperado = Ref.Decodificar(Entrada);
    const AnsiString Obtido = P.DecodificarTagsFormatacao(Entrada);
    // Stops at the first mismatch and shows the input and both outputs in hex.
    if (Obtido != Esperado || E.Pedacos != Ref.Pedacos) {
      ADD_FAILURE() << "input: " << ToHex(Entrada) << "\nexpected: " << ToHex(Esperado)
                    << "\nactual:   " << ToHex(Obtido);
      return;
    }
  }
}

TEST(TagProcessor, RandomBytesNeverBreakDecoding) {
  std::mt19937 Gerador(777);
  TTagProcessor P;
  RegistrarTabela(P);
  TEventos E;
  LigarEventos(P, E);
  for (int Rodada = 0; Rodada < 2000; ++Rodada) {
    // About a quarter of the bytes are brackets, so tags and near-tags are frequent.
    AnsiString Entrada(Gerador() % 200, '\0');
    for (char& C : Entrada) {
      const auto R = Gerador() % 8;
      C = R == 0 ? '<' : R == 1 ? '>' : static_cast<char>(Gerador() & 0xFF);
    }
    TDecodificadorReferencia Ref(P.Tags, false);
    ASSERT_EQ(ToHex(P.DecodificarTagsFormatacao(Entrada)), ToHex(Ref.Decodificar(Entrada)));
    ASSERT_EQ(P.Chamada(), 0);
  }
}

// The closing-tag list for "</code93>" is built once and then binary-searched, so 100000 unclosed
// openings stay linear. All of them are dropped, leaving "fim".
TEST(TagProcessor, ManyUnclosedBlockTagsAreAllDropped) {
  TTagProcessor P;
  RegistrarTabela(P);
  P.AddTags({"<code93>"}, {}, true);
  AnsiString Entrada;
  for (int I = 0; I < 100000; ++I) Entrada += "<code93>";
  Entrada += "fim";
  EXPECT_EQ(P.DecodificarTagsFormatacao(Entrada), "fim");

  // Several names in turn, each unclosed, with plain text between them.
  AnsiString Misturada;
  // Each repetition leaves ".:" once its three unclosed tags are dropped: 50000 × 2 = 100000
  // bytes.
  for (int I = 0; I < 50000; ++I) Misturada += "<ce>.<x>:<c>";
  const AnsiString Saida = P.DecodificarTagsFormatacao(Misturada);
  EXPECT_EQ(Saida.size(), 100000u);
  EXPECT_EQ(Saida.substr(0, 6), ".:.:.:");
}

// Inside the content, the closing tag at the block's end lies outside the search range, so each
// inner "<ce>" finds no closing tag.
TEST(TagProcessor, LongBlockClosedOnlyAtTheEnd) {
  TTagProcessor P;
  RegistrarTabela(P);
  TEventos E;
  LigarEventos(P, E);
  AnsiString Entrada;
  for (int I = 0; I < 100000; ++I) Entrada += "<ce>";
  Entrada += "x</ce>";
  // The first <ce> closes at the end; every inner <ce> is unclosed there.
  EXPECT_EQ(P.DecodificarTagsFormatacao(Entrada), "B(<ce>:x)");
}

// The first "<ce>" closes at the first "</ce>", and the 9999 inner openings are dropped inside its
// content. The other 9999 closing tags are then simple tags, each "{/ce}".
TEST(TagProcessor, SameNameNestingTenThousandDeep) {
  TTagProcessor P;
  RegistrarTabela(P);
  TEventos E;
  LigarEventos(P, E);
  AnsiString Entrada;
  AnsiString Fechamentos;
  for (int I = 0; I < 10000; ++I) {
    Entrada += "<ce>";
    Fechamentos += "</ce>";
  }
  Entrada += "x" + Fechamentos;
  AnsiString Esperado = "B(<ce>:x)";
  for (int I = 1; I < 10000; ++I) Esperado += "{/ce}";
  EXPECT_EQ(P.DecodificarTagsFormatacao(Entrada), Esperado);
}

// Block bk is translated at depth k + 1, so b255 reaches depth 256 and keeps its raw content. The
// handler returns the decoded content of b0 to b254, which drops their tags, so the result is
// exactly Aninhado(256).
TEST(TagProcessor, DistinctBlockNestingIsBoundedAndKeptAsRawText) {
  // A table of a thousand distinct block tags nested a thousand deep: blocks
  // beyond the depth bound keep their raw content.
  TTagProcessor P;
  std::vector<std::string> Nomes;
  for (int I = 0; I < 1000; ++I) Nomes.push_back("<b" + std::to_string(I) + ">");
  P.AddTags(Nomes, {}, true);
  P.OnTraduzirTagBloco = [](const AnsiString&, const AnsiString& Conteudo, AnsiString& Saida) {
    Saida = Conteudo;
  };
  auto Aninhado = [&](int De) {
    AnsiString S;
    for (int I = De; I < 1000; ++I) S += "<b" + std::to_string(I) + ">";
    S += "x";
    for (int I = 999; I >= De; --I) S += "</b" + std::to_string(I) + ">";
    return S;
  };
  const int Limite = TTagProcessor::cProfundidadeMaxima;
  EXPECT_EQ(P.DecodificarTagsFormatacao(Aninhado(0)), Aninhado(Limite));
  // The depth is back to 0 once the bound has been reached and the decoding has unwound.
  EXPECT_EQ(P.Chamada(), 0);
}

}  // namespace pos::posprinter
