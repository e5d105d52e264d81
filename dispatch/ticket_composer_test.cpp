/*
 * Checks the pure ticket composers by comparing their exact line buffers with expected ones built
 * from one fixed table item, and checks Espacos and the order-type, collection, flavour and crust
 * rules through case tables. The TicketLiteral fixture copies the printer engine's tag set into
 * its own processor, whose handlers record every tag they translate. It then decodes whole single
 * and grouped tickets, searches them for each ERP value verbatim, and checks every translated tag
 * against the composers' own set. Each table loop streams a case's inputs into its failure
 * message, so a failing row can be identified.
 */
#include "dispatch/ticket_composer.h"

#include <gtest/gtest.h>

#include <set>

#include "posprinter/pos_printer.h"
#include "posprinter/tag_processor.h"

namespace pos::dispatch {

namespace {

// Each row pins one rule. "AB" fitted to 5 and centred leaves a fill of 3, split 2 left and 1
// right, giving "**AB*". "São João" is 8 characters but more bytes, so fitting it to 10 adds
// exactly two spaces. A multi-byte fill such as "é" still counts as one character.
TEST(Espacos, FitsByCharactersOnEachSide) {
  struct Caso {
    const char* txt;
    int qtd;
    char lado;
    const char* car;
    const char* esperado;
  } casos[] = {
      {"AB", 5, 'C', "*", "**AB*"},       // odd fill: the extra one on the left
      {"ABCDEF", 4, 'E', " ", "ABCD"},    // longer: cut
      {"AB", 4, 'D', " ", "  AB"},
      {"AB", 4, 'E', ".", "AB.."},
      {"AB", 4, 'X', " ", "AB"},          // unknown side: no fill
      {"São João", 10, 'E', " ", "São João  "},
      {"São João", 3, 'E', " ", "São"},
      {"ção", 5, 'D', "é", "ééção"},
      {"AB", 4, 'E', "", "AB"},           // no fill character: no fill, no hang
      {"", 0, 'E', " ", ""},
  };
  for (const Caso& c : casos) {
    // The message carries text, width and side, because the rows otherwise look alike in a failure
    // report.
    EXPECT_EQ(Espacos(c.txt, c.qtd, c.lado, c.car), c.esperado) << c.txt << " " << c.qtd << c.lado;
  }
}

// A table order (tipo "P") with no flavour and no crust. Each test changes only the fields it
// exercises, so its expected lines follow from these values.
TPedidoItem ItemMesa() {
  TPedidoItem it;
  it.data = "05/03/2026";
  it.hora_pedido = "19:42";
  it.hora_entregue = "00:00";
  it.balcao = "2";
  it.mesa = "12";
  it.cod = "881";
  it.tipo = "P";
  it.tela = "GARCOM";
  it.status = "A";
  it.obs = "SEM CEBOLA";
  it.nomeusua = "ana";
  it.nomeproduto = "PIZZA G (item)";
  it.nomeprod = "PIZZA GRANDE";
  it.quantidade = "1";
  it.senha = "57";
  it.comanda = 33;
  it.codigo = 1001;
  it.ordenacao = 1;
  return it;
}

// Pins the whole single ticket in order: reset, counter, name padded to 48 columns, attendant
// line, order type, COMANDA (naocontrolacomanda is 0), code, product with flavours and crust
// inside the expanded, double-height and bold block, note, pick-up number (utilizasenha "S"), then
// cut and beep. Two positive flavours print as halves.
TEST(TicketSimples, TableItemWithTwoFlavoursAndACrustInOrder) {
  TPedidoItem it = ItemMesa();
  it.sabor[0] = 10;
  it.sabor[1] = 11;
  it.nomesab[0] = "CALABRESA";
  it.nomesab[1] = "MUÇARELA";
  it.borda[0] = 20;
  it.nomebor[0] = "CATUPIRY";
  // Aggregate order follows the struct: fantasia, naocontrolacomanda, utilizasenha,
  // tipoatendimento.
  TParametrosEmpresa emp{"Cantina São João", 0, "S", 4};
  const TTicketBuffer esperado = {
      "</zera>",
      "BALCAO: 2",
      "Cantina São João                                ",
      "ATENDENTE: ana DATA: 05/03/2026 19:42 HORA IMP: 00:00",
      "<e><a><n>MESA    : ## 12 ##</e></a></n>",
      "<e><n>COMANDA : 33</e></n>",
      "<e><n>Código  : 1001</e></n>",
      "",
      "<e><a><n>",
      "1 - PIZZA GRANDE",
      "1/2 : CALABRESA",
      "1/2 : MUÇARELA",
      "",
      "BORDA : CATUPIRY",
      "</e></a></n>",
      "<e><n>OBS: SEM CEBOLA</e></n>",
      "",
      "<in><a>",
      "              SENHA: 57",
      "</in></a>",
      "",
      "",
      "</corte_parcial>",
      "</beep>",
  };
  EXPECT_EQ(LinhasTicketSimples(it, emp), esperado);
}

// With naocontrolacomanda 1 there is no COMANDA line, and with utilizasenha "N" no pick-up block,
// so only the blank lines before the cut remain.
TEST(TicketSimples, CancelledItemCarriesTheBannerBeforeItsProduct) {
  TPedidoItem it = ItemMesa();
  it.status = "C";
  const TTicketBuffer b = LinhasTicketSimples(it, TParametrosEmpresa{"Cantina", 1, "N", 0});
  const TTicketBuffer esperado = {
      "</zera>", "BALCAO: 2", "Cantina" + std::string(41, ' '),
      "ATENDENTE: ana DATA: 05/03/2026 19:42 HORA IMP: 00:00",
      "<e><a><n>MESA    : ## 12 ##</e></a></n>", "<e><n>Código  : 1001</e></n>", "",
      "<e><n>************************", "<e><n>*** PEDIDO CANCELADO ***",
      "<e><n>************************", "<e><a><n>", "1 - PIZZA GRANDE", "</e></a></n>",
      "<e><n>OBS: SEM CEBOLA</e></n>", "", "", "", "</corte_parcial>", "</beep>",
  };
  EXPECT_EQ(b, esperado);
  // Any status other than "C" must drop exactly the three banner lines and nothing else.
  it.status = "A";
  EXPECT_EQ(LinhasTicketSimples(it, TParametrosEmpresa{"Cantina", 1, "N", 0}).size(),
            esperado.size() - 3);
}

// tela "LANCHE" prints nomeproduto instead of nomeprod. The 60-character company name is cut to
// its first 48.
TEST(TicketSimples, ItemWithoutFlavourHasNoFlavourNorCrustLinesAndLancheUsesStoredName) {
  TPedidoItem it = ItemMesa();
  it.tela = "LANCHE";
  it.borda[0] = 5;  // a crust without a flavour is not printed
  TParametrosEmpresa emp{std::string(60, 'X'), 1, "N", 0};
  const TTicketBuffer b = LinhasTicketSimples(it, emp);
  const TTicketBuffer esperado = {
      "</zera>",      "BALCAO: 2", std::string(48, 'X'),
      "ATENDENTE: ana DATA: 05/03/2026 19:42 HORA IMP: 00:00",
      "<e><a><n>MESA    : ## 12 ##</e></a></n>",
      "<e><n>Código  : 1001</e></n>",  // naocontrolacomanda: no COMANDA line
      "",             "<e><a><n>",   "1 - PIZZA G (item)", "</e></a></n>",
      "<e><n>OBS: SEM CEBOLA</e></n>", "", "", "", "</corte_parcial>", "</beep>",
  };
  EXPECT_EQ(b, esperado);
}

// The type line depends on tipo and, for "V", on vembuscar: "S" gives VEM BUSCAR and anything else
// VIAGEM. Delivery, take-away and counter orders show cod between hashes, while a table order
// shows mesa. A take-away order always gets a collection line, even a bare "*", while other types
// get one only with a name. An unknown tipo gives no type line.
TEST(TicketSimples, TypeAndCollectionLines) {
  struct Caso {
    const char* tipo;
    const char* vembuscar;
    const char* retirar;
    std::vector<std::string> linhas;
  } casos[] = {
      {"P", "", "", {"<e><a><n>MESA    : ## 12 ##</e></a></n>"}},
      {"P", "", "JOAO", {"<e><a><n>MESA    : ## 12 ##</e></a></n>", "<e><a><n>*JOAO</e></a></n>"}},
      {"D", "S", "", {"<e><a><n>ENTREGA: #881#</e></a></n>"}},
      {"V", "S", "", {"<e><a><n>VEM BUSCAR: #881#</e></a></n>", "<e><a><n>*</e></a></n>"}},
      {"V", "N", "MARIA", {"<e><a><n>VIAGEM: #881#</e></a></n>", "<e><a><n>*MARIA</e></a></n>"}},
      {"V", "", "", {"<e><a><n>VIAGEM: #881#</e></a></n>", "<e><a><n>*</e></a></n>"}},
      {"B", "", "", {"<e><a><n>BALCAO: #881#</e></a></n>"}},
      {"Q", "", "", {}},
      {"", "", "ZE", {"<e><a><n>*ZE</e></a></n>"}},
  };
  for (const Caso& c : casos) {
    TPedidoItem it = ItemMesa();
    it.tipo = c.tipo;
    it.vembuscar = c.vembuscar;
    it.retirar = c.retirar;
    // The two composers are joined, so each case checks their combined output in print order.
    std::vector<std::string> linhas = LinhaTipoPedido(it);
    const auto r = LinhaRetirar(it);
    linhas.insert(linhas.end(), r.begin(), r.end());
    EXPECT_EQ(linhas, c.linhas) << c.tipo << "/" << c.vembuscar << "/" << c.retirar;
  }
}

// sabor[0] must be positive for any line to print. The fraction is 1 over the number of positive
// slots, whatever their positions, and names print in slot order. A zero first slot gives no
// lines.
TEST(TicketSimples, FlavourRules) {
  struct Caso {
    int64_t s[4];
    std::vector<std::string> linhas;
  } casos[] = {
      {{1, 0, 0, 0}, {"1 : S1"}},
      {{1, 2, 0, 0}, {"1/2 : S1", "1/2 : S2"}},
      {{1, 0, 3, 0}, {"1/2 : S1", "1/2 : S3"}},
      {{1, 0, 0, 4}, {"1/2 : S1", "1/2 : S4"}},
      {{1, 2, 3, 0}, {"1/3 : S1", "1/3 : S2", "1/3 : S3"}},
      {{1, 0, 3, 4}, {"1/3 : S1", "1/3 : S3", "1/3 : S4"}},
      {{1, 2, 0, 4}, {"1/3 : S1", "1/3 : S2", "1/3 : S4"}},
      {{1, 2, 3, 4}, {"1/4 : S1", "1/4 : S2", "1/4 : S3", "1/4 : S4"}},
      {{1, -2, 0, 0}, {}},  // a negative flavour matches no rule
      {{0, 2, 0, 0}, {}},
  };
  for (const Caso& c : casos) {
    // Names are S1 to S4 by slot, so the expected lines show which slots were printed.
    TPedidoItem it;
    for (int i = 0; i < 4; ++i) {
      it.sabor[i] = c.s[i];
      it.nomesab[i] = "S" + std::to_string(i + 1);
    }
    EXPECT_EQ(LinhasSabores(it), c.linhas) << c.s[0] << c.s[1] << c.s[2] << c.s[3];
  }
}

// A negative crust value counts as a present crust. With the other slot set, both print as halves,
// and two negatives print SEM BORDA just like two zeros. A single positive slot prints alone as
// BORDA.
TEST(TicketSimples, CrustRules) {
  struct Caso {
    int64_t b1, b2;
    std::vector<std::string> linhas;
  } casos[] = {
      {7, 0, {"BORDA : B1"}},
      {7, 8, {"BORDA 1/2 : B1", "BORDA 1/2 : B2"}},
      {7, -1, {"BORDA 1/2 : B1", "BORDA 1/2 : B2"}},
      {0, 8, {"BORDA : B2"}},
      {-1, 8, {"BORDA 1/2 : B1", "BORDA 1/2 : B2"}},
      {0, 0, {"SEM BORDA"}},
      {-1, -1, {"SEM BORDA"}},
  };
  for (const Caso& c : casos) {
    TPedidoItem it;
    it.borda[0] = c.b1;
    it.borda[1] = c.b2;
    it.nomebor[0] = "B1";
    it.nomebor[1] = "B2";
    EXPECT_EQ(LinhasBordas(it), c.linhas) << c.b1 << "," << c.b2;
  }
}

// The grouped header splits the attendant and date line from the print time, unlike the single
// ticket. The item block puts the cancel banner after the product line, wraps each flavour and
// crust line in its own tags, and resets before the note. The closing repeats the pick-up block
// only when utilizasenha is "S".
TEST(TicketAgrupado, HeaderItemBlocksAndClosing) {
  TPedidoItem it = ItemMesa();
  it.status = "C";
  it.sabor[0] = 9;
  it.nomesab[0] = "PORTUGUESA";
  TParametrosEmpresa emp{"Cantina", 1, "S", 2};
  EXPECT_EQ(CabecalhoTicketAgrupado(it, emp),
            (TTicketBuffer{"</zera>", "", "BALCAO: 2", "Cantina" + std::string(41, ' '),
                           "ATENDENTE: ana DATA: 05/03/2026 19:42", "IMPRESSO AS: 00:00",
                           "<e><a><n>MESA    : ## 12 ##</e></a></n>"}));
  // COMANDA prints whatever naocontrolacomanda says; the computed name always.
  EXPECT_EQ(LinhasItemAgrupado(it, emp),
            (TTicketBuffer{"", "<e><n>COMANDA: 33</e></n>", "<e><a><n>1 PIZZA GRANDE</e></a></n>",
                           "<e><n>************************", "<e><n>*** PEDIDO CANCELADO ***",
                           "<e><n>************************", "<e><a><n>1 : PORTUGUESA</e></a></n>",
                           "", "<e><a><n>SEM BORDA</e></a></n>", "</zera>",
                           "<e><n>OBS: SEM CEBOLA</e></n>", "", "<in><a>",
                           "              SENHA: 57", "</in></a>", ""}));
  EXPECT_EQ(FechamentoTicketAgrupado("57", emp),
            (TTicketBuffer{"<in><a>", "              SENHA: 57", "</in></a>", "", "",
                           "</corte_parcial>", "</beep>"}));
  // Any value other than "S", even an empty one, drops the pick-up block but keeps the blank
  // lines, cut and beep.
  emp.utilizasenha = "";
  EXPECT_EQ(FechamentoTicketAgrupado("57", emp),
            (TTicketBuffer{"", "", "</corte_parcial>", "</beep>"}));
}

// ---- ERP text is printed literally ---------------------------------------------

// A processor holding the engine's whole tag set, whose handlers show what
// they translate ("{e}", "B(<ce>:...)"), so that a decoded ticket tells the
// composer's tags from text.
class TicketLiteral : public ::testing::Test {
 protected:
  // Copies each tag's name and block flag from a fresh engine's processor, so this processor
  // recognises the engine's tags while its handlers replace the printer output.
  void SetUp() override {
    posprinter::TPosPrinter engine;
    const posprinter::TTags& tags = engine.TagProcessor().Tags;
    for (int i = 0; i < tags.Count(); ++i) {
      posprinter::TTag& t = proc.Tags.New();
      t.SetNome(tags[i].Nome());
      t.EhBloco = tags[i].EhBloco;
    }
    // A translated "<e>" becomes "{e}" and is recorded, so composer tags stand apart in the
    // decoded text from literal "<e>" characters inside a value.
    proc.OnTraduzirTag = [this](const AnsiString& tag, AnsiString& r) {
      traduzidas.insert(tag);
      r = "{" + tag.substr(1, tag.size() - 2) + "}";
    };
    // Block tags are recorded and wrap their content as B(tag:content), so any block decoded from
    // a value would both change the text and leave a record.
    proc.OnTraduzirTagBloco = [this](const AnsiString& tag, const AnsiString& c, AnsiString& r) {
      blocos.push_back(tag);
      r = "B(" + tag + ":" + c + ")";
    };
  }

  // Appends a newline after every line, the last included, then runs the processor's decoding over
  // the whole text.
  std::string Decodificar(const TTicketBuffer& b) {
    std::string texto;
    for (const std::string& l : b) texto += l + "\n";
    return proc.DecodificarTagsFormatacao(texto);
  }

  // What a customer could type: tags of every kind, a block, quotes, angle
  // brackets and capitals (an unregistered tag would come out lowered).
  static std::string Hostil(const std::string& campo) {
    // The field name leads the suffix, so each search below finds that field's own value and not
    // another's.
    return campo + "<E></corte_total></abre_gaveta><ce>x</ce><ignorar_tags>\"'<SEM CEBOLA>";
  }

  posprinter::TTagProcessor proc;
  std::set<std::string> traduzidas;
  std::vector<std::string> blocos;
};

// Every text field gets the same tag-laden suffix, and the company name itself carries tags. After
// decoding, each value must still appear unchanged, which shows the composers passed it in a form
// the processor prints as characters.
TEST_F(TicketLiteral, EveryErpValuePrintsAsItsCharactersOnBothTickets) {
  TPedidoItem it = ItemMesa();
  it.balcao = Hostil("balcao");
  it.mesa = Hostil("mesa");
  it.retirar = Hostil("retirar");
  it.nomeusua = Hostil("nomeusua");
  it.data = Hostil("data");
  it.hora_pedido = Hostil("hora_pedido");
  it.hora_entregue = Hostil("hora_entregue");
  it.nomeprod = Hostil("nomeprod");
  it.quantidade = Hostil("quantidade");
  it.senha = Hostil("senha");
  it.obs = Hostil("obs");
  for (int i = 0; i < 4; ++i) {
    it.sabor[i] = i + 1;
    it.nomesab[i] = Hostil("nomesab" + std::to_string(i + 1));
  }
  it.borda[0] = 1;
  it.borda[1] = 2;
  it.nomebor[0] = Hostil("nomebor1");
  it.nomebor[1] = Hostil("nomebor2");
  TParametrosEmpresa emp{"<n>Cantina</n>", 0, "S", 4};

  // The grouped pieces are concatenated in the order the walk prints them: header, item block,
  // closing.
  const std::string simples = Decodificar(LinhasTicketSimples(it, emp));
  TTicketBuffer agrupado = CabecalhoTicketAgrupado(it, emp);
  for (const std::string& l : LinhasItemAgrupado(it, emp)) agrupado.push_back(l);
  for (const std::string& l : FechamentoTicketAgrupado(it.senha, emp)) agrupado.push_back(l);
  const std::string grupo = Decodificar(agrupado);

  // The list covers fields searched on both tickets; retirar and nomeprod are each checked on one
  // ticket below.
  for (const char* campo : {"balcao", "mesa", "nomeusua", "data", "hora_pedido", "hora_entregue",
                            "quantidade", "senha", "obs", "nomesab1", "nomesab4", "nomebor2"}) {
    EXPECT_NE(simples.find(Hostil(campo)), std::string::npos) << campo << "\n" << simples;
    EXPECT_NE(grupo.find(Hostil(campo)), std::string::npos) << campo << "\n" << grupo;
  }
  EXPECT_NE(simples.find(Hostil("retirar")), std::string::npos);
  EXPECT_NE(grupo.find(Hostil("nomeprod")), std::string::npos);
  // The restaurant's name fills its 48 columns with its own characters.
  EXPECT_NE(simples.find("\n<n>Cantina</n>" + std::string(34, ' ') + "\n"), std::string::npos)
      << simples;
  // Only the composers' own tags were translated; no block, no cut, no drawer.
  const std::set<std::string> doCompositor = {"<e>",  "</e>",  "<a>",     "</a>",
                                              "<n>",  "</n>",  "<in>",    "</in>",
                                              "</zera>", "</corte_parcial>", "</beep>"};
  // The comparison goes entry by entry, so a composer tag that never appears passes, and only a
  // tag outside the set fails.
  for (const std::string& t : traduzidas) EXPECT_EQ(doCompositor.count(t), 1u) << t;
  EXPECT_TRUE(blocos.empty());

  // Control bytes would be printer commands: they show as their codes;
  // line breaks and tabs stay.
  it.obs = std::string("a\x1Bp\x00\x19\x7F", 6) + "b\tc\r\nd";
  // ESC, NUL, 0x19 and DEL show as \x escapes with two upper-case hex digits, while tab, CR and LF
  // pass unchanged. The explicit length 6 keeps the embedded NUL, where a plain literal would end.
  EXPECT_NE(Decodificar(LinhasTicketSimples(it, emp)).find("OBS: a\\x1Bp\\x00\\x19\\x7Fb\tc\r\nd"),
            std::string::npos);

  // The stored name of a snack and the delivery number go the same way.
  it.tela = "LANCHE";
  // tipo "D" puts cod into the ENTREGA line, and tela "LANCHE" switches the product name to
  // nomeproduto, so both fields go through the same decoding.
  it.tipo = "D";
  it.nomeproduto = Hostil("nomeproduto");
  it.cod = Hostil("cod");
  const std::string lanche = Decodificar(LinhasTicketSimples(it, emp));
  EXPECT_NE(lanche.find(Hostil("nomeproduto")), std::string::npos) << lanche;
  EXPECT_NE(lanche.find("ENTREGA: #" + Hostil("cod") + "#"), std::string::npos) << lanche;
}

}  // namespace

}  // namespace pos::dispatch
