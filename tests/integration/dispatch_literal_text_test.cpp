// What the kitchen reads is what the ERP holds: text from the database
// (notes typed by customers, product, table and attendant names, the
// restaurant's name) prints as its characters through whole cycles, with no
// tag in it reaching the printer; a cancelled item says so on its own ticket.
// Each job is decoded by the virtual printer's preview and compared as text.
#include <algorithm>

#include "posprinter/tag_processor.h"
#include "tests/integration/dispatch_fixture.h"
#include "tools/virtual_printer.h"

namespace pos::dispatch {

namespace {

class LiteralText : public CozinhaTeste {
 protected:
  // The job as paper, on a roll wide enough that no line wraps.
  static std::string Papel(const std::string& trabalho) {
    tools::TPreviewOptions o;
    o.Modelo = escpos::ppEscPosEpson;
    o.PaginaCodigo = 850;
    o.Colunas = 4000;
    return tools::RenderPreview(trabalho, o);
  }
  // Text in expanded print as the preview shows it: each character takes
  // two columns, itself and a blank.
  static std::string Expandido(const std::string& texto) {
    std::string r;
    for (char c : texto) {
      if (!r.empty()) r += ' ';
      r += c;
    }
    return r;
  }
  // The actions on the paper (cuts, beeps, drawers, barcodes, unknown
  // sequences): the preview's lines in brackets.
  static std::vector<std::string> Acoes(const std::string& papel) {
    std::vector<std::string> r;
    size_t ini = 0;
    while (ini < papel.size()) {
      size_t fim = papel.find('\n', ini);
      if (fim == std::string::npos) fim = papel.size();
      if (papel[ini] == '[') r.push_back(papel.substr(ini, fim - ini));
      ini = fim + 1;
    }
    return r;
  }

  // Every tag of the tag language, the closing tag of every block, the
  // escape itself, quotes and angle brackets.
  std::vector<std::string> TodasAsTags() {
    std::vector<std::string> r;
    const posprinter::TTags& tags = PosPrinter1->TagProcessor().Tags;
    for (int i = 0; i < tags.Count(); ++i) {
      r.push_back(tags[i].Nome());
      if (tags[i].EhBloco) r.push_back("x</" + tags[i].Nome().substr(1));
    }
    for (const char* t : {posprinter::cTagMenor, "\"aspas\"", "'apostrofo'", "<sem cebola>", "<",
                          ">", "<<>>", "</E>", "<LT>"})
      r.emplace_back(t);
    return r;
  }
  // The pieces packed, whole, into texts of at most `tamanho` bytes (the
  // width of the column they go to).
  static std::vector<std::string> Juntar(const std::vector<std::string>& pecas, size_t tamanho) {
    std::vector<std::string> r(1);
    for (const std::string& p : pecas) {
      if (r.back().size() + p.size() > tamanho) r.emplace_back();
      r.back() += p;
    }
    return r;
  }
};

TEST_F(LiteralText, NotesAndNamesHoldingEveryTagPrintAsTheirCharacters) {
  InstalarFilas(1);
  // Header fields from the ERP carry tags too.
  const std::string fantasia = "<ce>Cantina</ce> \"SJ\" </corte_total>";
  banco->Admin().Execute("update parametros set fantasia = :f", {{"f", fantasia}});
  banco->Exec("update usuario set login = '</abre_gaveta>ana<beep>' where codigo = 1");
  banco->Exec("update mesa set nome = '<e>12</e><code128>1</code128>' where codigo = 12");

  // A note holds up to 250 characters and a stored product name 200: the
  // tags are spread over as many items as it takes, each tag whole in some
  // note and in some name.
  const std::vector<std::string> tags = TodasAsTags();
  ASSERT_GT(tags.size(), 100u);
  const std::vector<std::string> notas = Juntar(tags, 250);
  const std::vector<std::string> nomes = Juntar(tags, 200);
  const size_t n = std::max(notas.size(), nomes.size());
  std::vector<int64_t> itens;
  for (size_t i = 0; i < n; ++i) {
    const std::string nota = i < notas.size() ? notas[i] : "nota";
    const std::string nome = i < nomes.size() ? nomes[i] : "nome";
    // produto2 above 0: the ticket shows the item's stored name.
    itens.push_back(NovoItem({{"obs", nota}, {"nomeproduto", nome}, {"produto2", 1}}));
  }

  despacho->Timer1Timer();
  const auto jobs = Impressora(1).EsperarTrabalhos(n);
  ASSERT_EQ(jobs.size(), n);
  std::string papeis;
  for (const std::string& job : jobs) {
    const std::string papel = Papel(job);
    SCOPED_TRACE(papel);
    // One cut and one beep at the end: nothing a tag in the text would do.
    EXPECT_EQ(Acoes(papel), (std::vector<std::string>{"[corte parcial]", "[beep]"}));
    EXPECT_NE(papel.find("\n" + fantasia + "\n"), std::string::npos);  // blanks not shown
    EXPECT_NE(papel.find("ATENDENTE: </abre_gaveta>ana<beep> DATA: "), std::string::npos);
    EXPECT_NE(papel.find(Expandido("MESA    : ## <e>12</e><code128>1</code128> ##")),
              std::string::npos);
    papeis += papel;
  }
  // Tickets print in the selection's order, so each piece is looked for in
  // all of them.
  for (size_t i = 0; i < n; ++i) {
    if (i < notas.size()) {
      EXPECT_NE(papeis.find(Expandido("OBS: " + notas[i])), std::string::npos) << notas[i];
    }
    if (i < nomes.size()) {
      EXPECT_NE(papeis.find(Expandido("1 - " + nomes[i])), std::string::npos) << nomes[i];
    }
    EXPECT_TRUE(Impresso(itens[i]));
  }
}

TEST_F(LiteralText, CancelledSingleItemCarriesTheBannerBeforeItsProduct) {
  InstalarFilas(1);
  Parametrizar("IMPRIME_CANCELADOS_BALCAO", "S");
  const int64_t cancelado = NovoItem({{"status", "C"}, {"obs", "CANCELADO"}});
  const int64_t aberto = NovoItem({{"obs", "ABERTO"}});

  despacho->Timer1Timer();
  const auto jobs = Impressora(1).EsperarTrabalhos(2);
  ASSERT_EQ(jobs.size(), 2u);
  int comFaixa = 0;
  for (const std::string& job : jobs) {
    const std::string papel = Papel(job);
    SCOPED_TRACE(papel);
    const size_t faixa = papel.find(Expandido("*** PEDIDO CANCELADO ***"));
    const size_t produto = papel.find(Expandido("1 - PIZZA GRANDE"));
    ASSERT_NE(produto, std::string::npos);
    if (papel.find(Expandido("OBS: CANCELADO")) != std::string::npos) {
      ++comFaixa;
      ASSERT_NE(faixa, std::string::npos);
      EXPECT_LT(faixa, produto);
      // The stars above and below the words.
      const std::string estrelas = Expandido(std::string(24, '*'));
      EXPECT_LT(papel.find(estrelas), faixa);
      EXPECT_NE(papel.find(estrelas, faixa + 1), std::string::npos);
    } else {
      EXPECT_EQ(faixa, std::string::npos);
    }
  }
  EXPECT_EQ(comFaixa, 1);
  EXPECT_TRUE(Impresso(cancelado));
  EXPECT_TRUE(Impresso(aberto));
}

}  // namespace

}  // namespace pos::dispatch
