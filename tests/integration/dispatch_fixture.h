// A whole kitchen for the dispatch tests: a private ERP database with a
// company, products, counters and tables; the window's settings in plain
// fields; a real printer engine; and one raw CUPS queue per counter in use,
// each with a loopback printer that keeps the jobs it receives.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "db/database.h"
#include "dispatch/polling_cycle.h"
#include "posprinter/pos_printer.h"
#include "tests/integration/erp_database.h"
#include "tests/integration/fake_window.h"
#include "tests/support/raw_queue.h"
#include "text/text_utils.h"

// Column values of one item; unset columns keep the defaults of NovoItem.
using TColunas = std::map<std::string, pos::db::TDbValue>;

class CozinhaTeste : public ::testing::Test {
 protected:
  void SetUp() override {
    try {
      banco = std::make_unique<TBancoErpTeste>();
    } catch (const std::exception& e) {
      FAIL() << e.what();
    }
    Semear();
    conexao.Configure(banco->Params());
    PosPrinter1 = std::make_unique<pos::posprinter::TPosPrinter>();
    despacho = std::make_unique<pos::dispatch::TDespachoCozinha>(janela, conexao, *PosPrinter1);
  }

  // Counters 1..n print on queues of their own, model "EPSON". Throws,
  // failing the test, when the CUPS daemon is missing.
  void InstalarFilas(int n) {
    for (int b = 1; b <= n; ++b) {
      filas.push_back(std::make_unique<TFilaCupsTeste>("b" + std::to_string(b)));
      janela.impressora[b] = filas.back()->Nome();
      janela.modelo[b] = "EPSON";
    }
  }
  TImpressoraLoopback& Impressora(int balcao) { return filas.at(balcao - 1)->Impressora(); }

  // Company 1 "Cantina São João" (service type 4); counters 1 to 3 with
  // sub-groups of orderings 1 and 2; products with flavours and crusts;
  // waiter "ana"; tables 12 and 13 free; customer 1.
  void Semear() {
    banco->Exec(
        "insert into parametros (empresa, fantasia, naocontrolacomanda, databaseatendimento, "
        "tipoatendimento) values (1, 'Cantina São João', 0, null, 4)");
    banco->Exec("insert into parametros_producao (empresa, utilizasenha) values (1, 'N')");
    banco->Exec(
        "insert into subgrupo (codigo, balcao, ordenacao) values (1, 1, 1), (2, 1, 2), "
        "(3, 2, 1), (4, 3, 1), (5, 1, null)");
    banco->Exec(
        "insert into produto (codigo, nome, subgrupo) values (100, 'PIZZA GRANDE', 1), "
        "(101, 'SUCO DE LARANJA', 2), (102, 'X-SALADA', 3), (103, 'PUDIM', 4), "
        "(104, 'PORÇÃO SEM ORDEM', 5), (201, 'CALABRESA', 1), (202, 'MUÇARELA', 1), "
        "(203, 'PORTUGUESA', 1), (204, 'ATUM', 1), (301, 'CATUPIRY', 1), (302, 'CHEDDAR', 1)");
    banco->Exec("insert into usuario (codigo, login) values (1, 'ana')");
    banco->Exec("insert into mesa (codigo, nome, status) values (12, '12', 'L'), (13, '13', 'L')");
    banco->Exec("insert into cliente (codigo, razao) values (1, 'Padaria Estrela Ltda')");
  }

  // A pending table-order item of table 12 for product 100 (counter 1),
  // dated today, with the columns given replacing the defaults. Returns its key.
  int64_t NovoItem(const TColunas& colunas = {}) {
    TColunas c = {
        {"data", pos::db::TDbValue::Date(pos::db::TDbDateTime::Today())},
        {"mesa", 12},
        {"pedido", 0},
        {"status", "A"},
        {"produto", 100},
        {"nomeproduto", "PIZZA GRANDE (ITEM)"},
        {"quantidade", 1.0},
        {"entregue", 0.0},
        {"hora_pedido", pos::db::TDbValue::Time(pos::db::TDbDateTime::Time(19, 42))},
        {"usuario", 1},
        {"cod", 500},
        {"tipo", "P"},
        {"tela", "GARCOM"},
        {"impresso", 0},
    };
    for (const auto& [k, v] : colunas) c[k] = v;
    std::string nomes, valores;
    pos::db::TDbParams params;
    for (const auto& [k, v] : c) {
      nomes += (nomes.empty() ? "" : ", ") + k;
      valores += (valores.empty() ? ":" : ", :") + k;
      params.emplace_back(k, v);
    }
    banco->Admin().Execute("insert into items_atendimento (" + nomes + ") values (" + valores + ")",
                           params);
    return static_cast<int64_t>(banco->Admin().LastInsertId());
  }

  std::string Campo(int64_t codigo, const std::string& campo) {
    return banco->Valor("select " + campo + " from items_atendimento where codigo = " +
                        std::to_string(codigo));
  }
  bool Impresso(int64_t codigo) { return Campo(codigo, "impresso") == "1"; }
  void Parametrizar(const std::string& campo, const std::string& valor) {
    banco->Admin().Execute(
        "insert into parametrizacao (campo, valor, empresa) values (:campo, :valor, 1)",
        {{"campo", campo}, {"valor", valor}});
  }

  // Text as the printer receives it with the engine's default code page.
  static std::string NaImpressora(const std::string& texto) {
    return pos::text::TranslateString(texto, 850);
  }
  static bool Contem(const std::string& trabalho, const std::string& texto) {
    return trabalho.find(NaImpressora(texto)) != std::string::npos;
  }

  std::unique_ptr<TBancoErpTeste> banco;
  pos::db::TDbConnection conexao;
  TJanelaTeste janela;
  std::unique_ptr<pos::posprinter::TPosPrinter> PosPrinter1;
  std::unique_ptr<pos::dispatch::TDespachoCozinha> despacho;
  std::vector<std::unique_ptr<TFilaCupsTeste>> filas;
};
