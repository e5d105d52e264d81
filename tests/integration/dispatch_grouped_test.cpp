// Grouped kitchen tickets through whole cycles: one ticket per group and
// cycle, and items marked only once their ticket reached the queue.
#include <chrono>

#include "tests/integration/dispatch_fixture.h"

namespace pos::dispatch {

namespace {

using namespace std::chrono_literals;

// Each test here prints on counter 1 only; tables 14 and 15 are added under the names A1 and B2,
// and those names are what the tickets' MESA lines show.
class Grouped : public CozinhaTeste {
 protected:
  void SetUp() override {
    CozinhaTeste::SetUp();
    InstalarFilas(1);
    banco->Exec("insert into mesa (codigo, nome, status) values (14, 'A1', 'C'), (15, 'B2', 'C')");
  }
  // Counts matches of the code-page-translated text, restarting one byte after each hit so
  // overlaps count: "**" in "****" gives 3. Callers keep this in mind for the asterisk rule.
  static size_t Ocorrencias(const std::string& trabalho, const std::string& texto) {
    const std::string t = NaImpressora(texto);
    size_t n = 0;
    for (size_t p = trabalho.find(t); p != std::string::npos; p = trabalho.find(t, p + 1)) ++n;
    return n;
  }
};

// B2's item is inserted first, yet the first cycle prints only A1's group. The second cycle prints
// B2's as the queue's second job.
TEST_F(Grouped, ByTableOneTicketPerCycleForTheTableThatSortsFirst) {
  janela.agruparMesa[1] = true;
  const int64_t b2 = NovoItem({{"mesa", 15}, {"nomeproduto", "AGUA"}});
  const int64_t a1[] = {NovoItem({{"mesa", 14}}), NovoItem({{"mesa", 14}, {"status", "X"}}),
                        NovoItem({{"mesa", 14}, {"quantidade", 3.0}})};
  // "X" is not selected; two items of A1 remain in its group.
  despacho->Timer1Timer();
  // Only one job may exist after the first cycle: a second would mean B2 printed in the same
  // cycle.
  auto jobs = Impressora(1).EsperarTrabalhos(1);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(Ocorrencias(jobs[0], "MESA    : ## A1 ##"), 1u);
  EXPECT_EQ(Ocorrencias(jobs[0], "PIZZA GRANDE"), 2u);
  // The quantity 3.0 item prints with its count in front; the other A1 item prints without that
  // prefix.
  EXPECT_TRUE(Contem(jobs[0], "3 PIZZA GRANDE"));
  EXPECT_TRUE(Contem(jobs[0], "IMPRESSO AS: "));
  EXPECT_TRUE(Impresso(a1[0]));
  EXPECT_FALSE(Impresso(a1[1]));
  EXPECT_TRUE(Impresso(a1[2]));
  // Marking also stamps the integration status and the company's service type, seeded as 4 in
  // parametros.
  EXPECT_EQ(Campo(a1[0], "status_integracao"), "A");
  EXPECT_EQ(Campo(a1[0], "tipoatendimento"), "4");
  EXPECT_FALSE(Impresso(b2));

  despacho->Timer1Timer();
  jobs = Impressora(1).EsperarTrabalhos(2);
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_TRUE(Contem(jobs[1], "MESA    : ## B2 ##"));
  EXPECT_TRUE(Impresso(b2));
}

// Juice (subgroup 2, ordering 2) is inserted before pizza (subgroup 1, ordering 1); ordering, not
// insertion, decides which group goes first.
TEST_F(Grouped, DifferentSubgroupOrderingsPrintInConsecutiveCycles) {
  janela.agruparMesa[1] = true;
  const int64_t suco = NovoItem({{"produto", 101}});  // ordering 2
  const int64_t pizza = NovoItem();                   // ordering 1
  despacho->Timer1Timer();
  EXPECT_TRUE(Impresso(pizza));
  EXPECT_FALSE(Impresso(suco));
  despacho->Timer1Timer();
  EXPECT_TRUE(Impresso(suco));
  EXPECT_EQ(Impressora(1).EsperarTrabalhos(2).size(), 2u);
}

// Product 104 sits in subgroup 5, whose ordering is null; its rows still group together and print
// on one ticket.
TEST_F(Grouped, FirstRowWithoutOrderingStillFormsAGroupAndIsMarked) {
  janela.agruparMesa[1] = true;
  const int64_t a = NovoItem({{"produto", 104}});
  const int64_t b = NovoItem({{"produto", 104}});
  despacho->Timer1Timer();
  const auto jobs = Impressora(1).EsperarTrabalhos(1);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(Ocorrencias(jobs[0], "PORÇÃO SEM ORDEM"), 2u);
  EXPECT_TRUE(Impresso(a));
  EXPECT_TRUE(Impresso(b));
  // The second cycle must send nothing: the 1.5 s wait still finds a single job.
  despacho->Timer1Timer();
  EXPECT_EQ(Impressora(1).Trabalhos(1500ms).size(), 1u);
}

// Grouping by order joins rows of types B, D and V that share cod 900; the row with cod 901 stays
// out and unmarked.
TEST_F(Grouped, ByOrderNumberWhateverTheOrderType) {
  janela.agruparDelivery[1] = true;
  banco->Exec("update parametros_producao set utilizasenha = 'S'");
  const int64_t itens[] = {
      NovoItem({{"tipo", "B"}, {"cod", 900}, {"senha", 11}, {"mesa", nullptr}}),
      NovoItem({{"tipo", "D"}, {"cod", 900}, {"senha", 11}, {"comanda", 5}, {"mesa", nullptr}}),
      NovoItem({{"tipo", "V"}, {"cod", 900}, {"senha", 11}, {"status", "C"}, {"mesa", nullptr}}),
  };
  const int64_t outro = NovoItem({{"tipo", "D"}, {"cod", 901}, {"mesa", nullptr}});
  // The cancelled V row (status C) prints only because this parameter is S, producing the
  // cancellation banner.
  Parametrizar("IMPRIME_CANCELADOS_BALCAO", "S");
  despacho->Timer1Timer();
  const auto jobs = Impressora(1).EsperarTrabalhos(1);
  ASSERT_EQ(jobs.size(), 1u);
  const std::string& t = jobs[0];
  EXPECT_TRUE(Contem(t, "BALCAO: #900#"));  // the header is the first row's
  EXPECT_EQ(Ocorrencias(t, "PIZZA GRANDE"), 3u);
  EXPECT_TRUE(Contem(t, "COMANDA: 5"));
  EXPECT_TRUE(Contem(t, "*** PEDIDO CANCELADO ***"));
  EXPECT_EQ(Ocorrencias(t, "************************"), 2u);  // above and below the banner
  // Three items plus the footer give four SENHA lines.
  EXPECT_EQ(Ocorrencias(t, "              SENHA: 11"), 4u);    // per item and at the end
  for (int64_t codigo : itens) EXPECT_TRUE(Impresso(codigo)) << codigo;
  EXPECT_FALSE(Impresso(outro));
}

// Two refusals before anything is sent: an unknown model, then a missing queue. Each leaves both
// items waiting and the timer running.
TEST_F(Grouped, RefusedOrFailedSubmissionLeavesTheWholeGroupPending) {
  janela.agruparMesa[1] = true;
  const int64_t a = NovoItem();
  const int64_t b = NovoItem();
  janela.modelo[1] = "DIEBOLD X";  // a model without an engine model
  despacho->Timer1Timer();
  EXPECT_FALSE(Impresso(a));
  EXPECT_FALSE(Impresso(b));
  EXPECT_TRUE(janela.timerAtivo);
  EXPECT_EQ(janela.Balcao(1).Problema, "Modelo de impressora desconhecido: \"DIEBOLD X\"");
  EXPECT_EQ(janela.Balcao(1).ItensAguardando, 2);

  janela.modelo[1] = "EPSON";
  // The pid suffix makes a queue name that CUPS does not have.
  janela.impressora[1] = "fila_que_nao_existe_" + std::to_string(::getpid());
  despacho->Timer1Timer();
  EXPECT_EQ(janela.Balcao(1).Problema, "Impressora não encontrada [" + janela.impressora[1] + "]");
  EXPECT_EQ(janela.Balcao(1).ItensAguardando, 2);
  EXPECT_TRUE(janela.timerAtivo);
  EXPECT_FALSE(Impresso(a));
  EXPECT_FALSE(Impresso(b));
  // Neither refused cycle may have reached the loopback printer.
  EXPECT_TRUE(Impressora(1).Trabalhos(1500ms).empty());
}

TEST_F(Grouped, GroupIsMarkedAllOrNothing) {
  janela.agruparMesa[1] = true;
  const int64_t a = NovoItem();
  const int64_t b = NovoItem();
  // The ERP refuses to mark the second item.
  banco->Exec("create trigger item_recusa before update on items_atendimento for each row "
              "begin if new.codigo = " + std::to_string(b) +
              " then signal sqlstate '45000' set message_text = 'item travado'; end if; end");
  // The trigger makes marking item b fail, and item a's mark is not kept either, so the group
  // stays all-or-nothing.
  despacho->Timer1Timer();
  // The message names table 12 and the group's item count, 2.
  EXPECT_EQ(janela.ErroCiclo(),
            "Balcão 1: o ticket agrupado de 12 foi impresso, mas não foi possível marcar seus 2 "
            "itens como impressos: item travado. O próximo ciclo os marca, sem imprimi-lo de "
            "novo.");
  EXPECT_TRUE(janela.timerAtivo);
  EXPECT_FALSE(Impresso(a));
  EXPECT_FALSE(Impresso(b));
  // The ticket went out; once the ERP takes marks again the whole group is
  // marked from the print server's job, and nothing prints twice.
  EXPECT_EQ(Impressora(1).EsperarTrabalhos(1).size(), 1u);
  banco->Exec("drop trigger item_recusa");
  // With the trigger gone, this cycle must clear the error and mark both items. The job count
  // stays at one.
  despacho->Timer1Timer();
  EXPECT_EQ(janela.ErroCiclo(), "");
  EXPECT_TRUE(Impresso(a));
  EXPECT_TRUE(Impresso(b));
  EXPECT_EQ(Impressora(1).Trabalhos(1500ms).size(), 1u);
}

}  // namespace

}  // namespace pos::dispatch
