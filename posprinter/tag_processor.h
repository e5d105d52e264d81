// The tag processor: finds the inline formatting tags of ticket text
// ("<e>", "</corte_parcial>", "<ce>...</ce>") in a byte string, looks each one
// up in its table of registered tags and asks its owner, through three events,
// what each tag or tagged block becomes. It knows nothing of printers.
//
// Tag syntax: a tag is any run that begins with '<', ends with the nearest
// following '>' and holds no other '<'. Tags are matched in lower case (ASCII
// letters only). A registered block tag "<x>" takes everything up to the
// first following "</x>" as its content; blocks of the same name do not nest.
// "<lt>" prints one '<': TextoLiteral makes any text tag-proof with it.
//
// Byte strings (AnsiString) go in and out; zero bytes are ordinary bytes.
// Tag names and help texts are UTF-8 text.
//
// Ownership: TTagProcessor owns its TTags; TTags owns its TTag objects.
// Failure: the processor raises nothing of its own. Malformed tags are plain
// text, unregistered tags pass through (lowered), a block tag without its
// closing tag is dropped. An exception thrown by an event handler ends the
// decoding and reaches the caller; the nesting depth is restored.
//
// Cost: decoding is linear in the input for each distinct block-tag name met
// (a block tag without closing tag does not rescan the rest of the input), and
// tag lookup is a hash lookup, not a walk over the table.
//
// Threads: one thread at a time per processor. The tag table must not be
// changed from inside an event handler while a decoding runs. A tag list may
// share its table read-only with other lists, on any thread (TTags::
// Compartilhar); the first change gives the changing list a copy of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "text/text_utils.h"

namespace pos::posprinter {

// The block tag whose content is never translated: its inner tags print as
// text, and the block never reaches OnTraduzirTagBloco.
inline constexpr char cTagIgnorarTags[] = "<ignorar_tags>";

// The escape of a literal '<'. The processor itself turns it into one '<'
// (a plain-text piece), before any table lookup: it needs no registration,
// no handler, and IgnorarTags does not remove it. Inside raw content (an
// <ignorar_tags> block, or any block while IgnorarTags is set) it stays as
// written, like every other tag there.
inline constexpr char cTagMenor[] = "<lt>";

// Tag-language text that prints exactly Texto: every '<' becomes cTagMenor
// and nothing else changes. Text from outside (names, notes typed by
// customers) goes through here before it is pasted between tags: with no
// '<' of its own it cannot open a tag or a block, nor close a block, and a
// '>' in it closes nothing as long as it is not pasted behind an unclosed
// '<' (the tags around it are whole). Characters are counted by the caller
// before the escape: the escape is wider than the '<' it prints.
AnsiString TextoLiteral(std::string_view Texto);

class TTags;
struct TTabelaTags;  // the tags of a list and their index, shared between lists

// One registered tag.
class TTag {
 public:
  TTag() = default;
  TTag(const TTag&) = delete;
  TTag& operator=(const TTag&) = delete;

  // Position in its list, from 1, set when the tag is added; 0 before.
  // Informational only.
  int Sequencia = 0;
  // True for a block tag (content runs up to its closing tag).
  bool EhBloco = false;
  // One-line help text for tag listings; stored unchanged.
  std::string Ajuda;

  // The tag as written in ticket text, brackets included, lower case.
  const std::string& Nome() const { return FNome; }
  // Normalises: trims blanks, lowers A-Z, adds a missing leading '<' and a
  // missing trailing '>'. So "e", "<E>" and " <e> " all store "<e>".
  void SetNome(const std::string& AValue);
  // Number of characters of Nome (Unicode characters of the UTF-8 text).
  int Tamanho() const;

 private:
  friend class TTags;
  friend struct TTabelaTags;
  std::string FNome;
  TTabelaTags* FTabela = nullptr;  // the table that holds this tag, told of name changes
};

// An ordered list of tags that owns its items. Lookup by name goes through a
// hash index that is rebuilt lazily after tags are added or renamed.
//
// Sharing: Compartilhar makes a list hold the same table as another, read-
// only, without copying a tag, so that a table built once serves every
// list of the process. Reading (Count, const access, AcharTag on a const
// list, decoding) never copies; the first change (New, Add, Clear, a
// non-const access to a tag) copies the table for the changing list alone,
// so what one list changes no other list sees.
class TTags {
 public:
  TTags() = default;
  TTags(const TTags&) = delete;
  TTags& operator=(const TTags&) = delete;
  ~TTags();

  int Count() const;
  // Indexed access from 0; throws std::out_of_range outside 0..Count()-1.
  TTag& operator[](int Index);
  const TTag& operator[](int Index) const;
  TTag& Items(int Index) { return (*this)[Index]; }
  const TTag& Items(int Index) const { return (*this)[Index]; }

  // Creates an empty tag, appends it with Add and returns it.
  TTag& New();
  // Takes Obj, appends it, sets its Sequencia to the new count and returns
  // the index it was stored at (from 0). A null Obj stores nothing: -1.
  int Add(std::unique_ptr<TTag> Obj);
  // Frees every tag.
  void Clear();
  // Holds Modelo's tags from now on, shared read-only (see above); the
  // tags held before are freed. Builds Modelo's index when it is not built:
  // share from a list whose index is built (any lookup builds it) when
  // lists on other threads share it too.
  void Compartilhar(const TTags& Modelo);

  // Lowers the ASCII capitals of NomeTag (no trimming, no bracket completion)
  // and returns the first registered tag whose Nome equals it; nullptr if none.
  // A tag found through the non-const list may be changed: the list gets a
  // table of its own first.
  TTag* AcharTag(std::string_view NomeTag);
  const TTag* AcharTag(std::string_view NomeTag) const;

 private:
  friend class TTag;
  friend class TTagProcessor;
  friend struct TTabelaTags;

  struct TEntrada {
    TTag* Tag;           // first registered tag of this name
    std::size_t Slot;    // dense number of the name, 0..IndexSize()-1
    std::uint64_t Hash;  // hash of the name
  };

  // Exact lookup of an already lower-cased name; nullptr if none.
  const TEntrada* AcharMinusculo(std::string_view NomeMinusculo) const;
  std::size_t IndexSize() const;
  // Changes with every index rebuild (unique in the process): slots change meaning.
  std::size_t Geracao() const;
  // The table, copied first when it is shared.
  TTabelaTags& Propria();

  // Null while the list is empty. A table held by more than one list has its
  // index built and is never written again.
  std::shared_ptr<TTabelaTags> FTabela;
};

// Gives the bytes for a simple tag: ATag is the lower-case tag, TagTraduzida
// starts empty and is what the tag becomes.
using TTagOnTraduzirTag = std::function<void(const AnsiString& ATag, AnsiString& TagTraduzida)>;
// Gives the bytes for a block: ATag is the lower-case opening tag,
// ConteudoBloco the content with its inner tags already translated,
// BlocoTraduzido starts as the raw content and is what the block becomes.
using TTagOnTraduzirTagBloco = std::function<void(
    const AnsiString& ATag, const AnsiString& ConteudoBloco, AnsiString& BlocoTraduzido)>;
// Receives each non-empty piece of output of an outermost decoding, in order,
// the moment it is produced.
using TTagOnAdicionarBlocoResposta = std::function<void(const AnsiString& ConteudoBloco)>;

// Finds the next tag at or after position PosIni (positions count from 1; 0 is
// taken as 1). On return ATag holds the tag text with ASCII capitals lowered
// and PosTag its position; with no further tag ATag is empty and PosTag is 0.
void AcharProximaTag(const AnsiString& ABinaryString, std::size_t PosIni, AnsiString& ATag,
                     std::size_t& PosTag);

class TTagProcessor {
 public:
  TTagProcessor();
  ~TTagProcessor();
  TTagProcessor(const TTagProcessor&) = delete;
  TTagProcessor& operator=(const TTagProcessor&) = delete;

  // The tag table, filled once by the owner before decoding.
  TTags Tags;
  // True: recognised tags are removed instead of translated (blocks keep
  // their raw content); unregistered tags still pass through.
  bool IgnorarTags = false;
  // False: decoding returns its input unchanged and fires no event.
  bool TraduzirTags = true;

  TTagOnTraduzirTag OnTraduzirTag;
  TTagOnTraduzirTagBloco OnTraduzirTagBloco;
  TTagOnAdicionarBlocoResposta OnAdicionarBlocoResposta;

  // The whole translation of a text. Block contents are decoded by nested
  // calls; only the outermost call reports its pieces to
  // OnAdicionarBlocoResposta. A handler may call it again on this processor.
  AnsiString DecodificarTagsFormatacao(const AnsiString& ABinaryString);
  // The translation of one simple tag (empty with no handler or IgnorarTags).
  AnsiString TraduzirTag(const AnsiString& ATag);
  // The translation of one block given its opening tag and raw content.
  AnsiString TraduzirTagBloco(const AnsiString& ATag, const AnsiString& ConteudoBloco);

  // Clears AStringList and fills it with one line per tag in registration
  // order: the name; with IncluiAjuda, then " - Bloco" for a block tag and
  // " - " followed by the help text.
  void RetornarTags(std::vector<std::string>& AStringList, bool IncluiAjuda) const;
  // Registers one tag per element of ArrayTags (names normalised), with the
  // help text of the same index when ArrayHelpTags has one.
  void AddTags(const std::vector<std::string>& ArrayTags,
               const std::vector<std::string>& ArrayHelpTags, bool TagEhBloco);

  // How many decoding calls of this processor are running (FChamada).
  int Chamada() const { return FChamada; }

  // Blocks nested deeper than this are left as raw content. Same-name blocks
  // cannot nest, so only a table of this many distinct block tags reaches it.
  static constexpr int cProfundidadeMaxima = 256;

 private:
  struct TContexto;
  void Decodificar(TContexto& Ctx, std::size_t Ini, std::size_t Fim, AnsiString& Saida);
  void TraduzirBloco(TContexto& Ctx, const AnsiString& ATag, std::size_t Ini, std::size_t Fim,
                     AnsiString& Saida);

  int FChamada = 0;
  std::unique_ptr<TContexto> FContextoLivre;  // reused by outermost calls
};

}  // namespace pos::posprinter
