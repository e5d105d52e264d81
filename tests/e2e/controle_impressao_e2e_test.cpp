// The shipped controller, run as an installer runs it: the built program in a
// working folder of its own whose ERP.INI switches polling on and points at a
// private MariaDB database and at two CUPS raw queues, each feeding a
// loopback listener that plays the kitchen printer. The test only writes
// rows and reads what the printers received and what the program wrote back.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "db/erp_config.h"
#include "tests/integration/erp_database.h"
#include "tests/support/controle_impressao.h"
#include "tests/support/raw_queue.h"

namespace pos::app {

#ifndef CONTROLE_IMPRESSAO_BIN
#error "CONTROLE_IMPRESSAO_BIN must name the built controle-impressao"
#endif

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using controle::DescreverStatus;
using controle::LerArquivo;

// The first cycle runs ten seconds after start; this leaves room for a slow
// (sanitized, loaded) machine without letting a stuck program hang the run.
constexpr auto kEsperaCiclo = 60s;

const std::string kCorteParcial = std::string("\x1D\x56\x01", 3);

bool Contem(const std::string& texto, const std::string& parte) {
  return texto.find(parte) != std::string::npos;
}

// The controller of this build in the test's folder, on the CUPS daemon of
// the test's queues (whose making needed CUPS_SERVER); ended with SIGKILL if
// a test leaves it running.
class TPrograma : public controle::TControlador {
 public:
  TPrograma(const fs::path& pasta, const fs::path& saida)
      : controle::TControlador(pasta, saida, std::getenv("CUPS_SERVER")) {}
};

class ControleImpressaoE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    char modelo[] = "/tmp/pos-e2e.XXXXXX";
    ASSERT_NE(::mkdtemp(modelo), nullptr);
    FPasta = modelo;
    FSaida = FPasta / "saida.log";

    FBanco.Exec(
        "insert into parametros (empresa, fantasia, naocontrolacomanda, databaseatendimento, "
        "tipoatendimento) values (1, 'Restaurante Teste', 0, curdate(), 3)");
    FBanco.Exec("insert into parametros_producao (empresa, utilizasenha) values (1, 'N')");
    FBanco.Exec("insert into subgrupo (codigo, balcao, ordenacao) values (1, 1, 1), (2, 2, 1)");
    FBanco.Exec(
        "insert into produto (codigo, nome, subgrupo) values (10, 'Bife acebolado', 1), "
        "(11, 'Omelete simples', 1), (20, 'Suco de uva', 2), (21, 'Agua com gas', 2), "
        "(22, 'Cha gelado', 2)");
    FBanco.Exec("insert into usuario (codigo, login) values (1, 'garcom1')");
    FBanco.Exec("insert into mesa (codigo, nome, status) values (1, '01', 'L'), (2, '02', 'L')");

    db::TErpConfig c;
    c.Timer = true;
    c.Database = FBanco.Params().Database;
    c.Host = FBanco.Params().HostName;
    c.Port = std::to_string(FBanco.Params().Port);
    c.Login = FBanco.Params().User;
    c.Password = FBanco.Params().Password;
    c.Empresa = "1";
    c.Balcoes[0].Impressora = FCozinha.Nome();
    c.Balcoes[0].Modelo = "EPSON";
    c.Balcoes[1].Impressora = FBar.Nome();
    c.Balcoes[1].Modelo = "EPSON";
    c.Balcoes[1].AgrupaDelivery = true;
    db::GravarErpIni(c, (FPasta / "ERP.INI").string());
  }

  void TearDown() override {
    std::error_code ec;
    fs::remove_all(FPasta, ec);
  }

  // One pending item; returns its key.
  int Item(int produto, const std::string& nome, const std::string& tipo, int mesa, int cod,
           const std::string& tela = "", const std::string& statusIntegracao = "") {
    FBanco.Exec(
        "insert into items_atendimento (data, cliente, mesa, status, produto, nomeproduto, "
        "quantidade, hora_pedido, obs, usuario, cod, tipo, vembuscar, retirar, comanda, tela, "
        "senha, status_integracao, sabor1) values (curdate(), 1, " +
        std::to_string(mesa) + ", 'A', " + std::to_string(produto) + ", '" + nome + "', 1, " +
        "curtime(), '', 1, " + std::to_string(cod) + ", '" + tipo + "', 'N', '', 0, '" + tela +
        "', 0, '" + statusIntegracao + "', 0)");
    return std::stoi(FBanco.Valor("select max(codigo) from items_atendimento"));
  }

  std::string Campo(const std::string& campo, int codigo) {
    return FBanco.Valor("select " + campo + " from items_atendimento where codigo = " +
                        std::to_string(codigo));
  }

  std::string Saida() { return LerArquivo(FSaida); }

  TBancoErpTeste FBanco;
  TFilaCupsTeste FCozinha{"e2e_cozinha"};
  TFilaCupsTeste FBar{"e2e_bar"};
  fs::path FPasta;
  fs::path FSaida;
};

// The whole road: polling picks up pending items, each counter's printer
// receives its ticket as Epson bytes, the items are marked printed, a held
// on-line item stays untouched, a later item is printed by a later cycle,
// and SIGTERM ends the program at once with success.
TEST_F(ControleImpressaoE2E, PrintsPendingItemsOnEachCountersQueueAndMarksThemPrinted) {
  const int bife = Item(10, "Bife acebolado", "P", 1, 0);
  const int uva = Item(20, "Suco de uva", "D", 0, 501);
  const int agua = Item(21, "Agua com gas", "D", 0, 501);
  const int retido = Item(11, "Omelete simples", "D", 0, 502, "IFOOD", "P");

  TPrograma programa(FPasta, FSaida);

  // Counter 1 prints one ticket per item; counter 2 groups delivery order
  // 501 onto one ticket.
  auto cozinha = FCozinha.Impressora().EsperarTrabalhos(1, kEsperaCiclo);
  auto bar = FBar.Impressora().EsperarTrabalhos(1, kEsperaCiclo);
  ASSERT_EQ(cozinha.size(), 1u) << "output of the program:\n" << Saida();
  ASSERT_EQ(bar.size(), 1u) << "output of the program:\n" << Saida();

  struct Esperado {
    const char* fila;
    const std::string* bytes;
    std::vector<std::string> partes;
  } casos[] = {
      {"cozinha", &cozinha[0],
       {"BALCAO: 1", "Restaurante Teste", "ATENDENTE: garcom1", "## 01 ##", "Bife acebolado",
        kCorteParcial}},
      {"bar", &bar[0],
       {"BALCAO: 2", "Restaurante Teste", "ENTREGA: #501#", "Suco de uva", "Agua com gas",
        kCorteParcial}},
  };
  for (const Esperado& e : casos) {
    for (const std::string& parte : e.partes) {
      EXPECT_TRUE(Contem(*e.bytes, parte)) << e.fila << " lacks \"" << parte << "\"";
    }
    // Every ticket starts from the printer's reset (ESC @).
    EXPECT_EQ(e.bytes->substr(0, 2), std::string("\x1B\x40", 2)) << e.fila;
  }
  EXPECT_FALSE(Contem(cozinha[0], "Omelete")) << "a held on-line item was printed";

  // Marked in the same cycle, each ticket's items once CUPS accepted it:
  // the printer may have the bytes a moment before the marks are written.
  const auto fim = std::chrono::steady_clock::now() + 10s;
  auto marcados = [&] {
    return Campo("impresso", bife) == "1" && Campo("impresso", uva) == "1" &&
           Campo("impresso", agua) == "1";
  };
  while (!marcados() && std::chrono::steady_clock::now() < fim) {
    std::this_thread::sleep_for(100ms);
  }
  for (int codigo : {bife, uva, agua}) {
    EXPECT_EQ(Campo("impresso", codigo), "1") << "item " << codigo;
    EXPECT_EQ(Campo("entregue", codigo), "1") << "item " << codigo;
    EXPECT_EQ(Campo("status_integracao", codigo), "A") << "item " << codigo;
    EXPECT_EQ(Campo("tipoatendimento", codigo), "3") << "item " << codigo;
  }
  EXPECT_EQ(Campo("impresso", retido), "0");
  EXPECT_EQ(Campo("status_integracao", retido), "P");

  // Polling goes on: an item added now prints at a later cycle.
  const int cha = Item(22, "Cha gelado", "P", 2, 0);
  bar = FBar.Impressora().EsperarTrabalhos(2, kEsperaCiclo);
  ASSERT_EQ(bar.size(), 2u) << "output of the program:\n" << Saida();
  EXPECT_TRUE(Contem(bar[1], "Cha gelado"));
  EXPECT_TRUE(Contem(bar[1], kCorteParcial));
  EXPECT_EQ(FCozinha.Impressora().Trabalhos().size(), 1u) << "a ticket printed twice";

  ASSERT_TRUE(programa.Rodando()) << Saida();
  programa.Sinal(SIGTERM);
  ASSERT_TRUE(programa.Esperar(10s)) << "SIGTERM did not end the program in 10 s";
  EXPECT_TRUE(WIFEXITED(programa.Status()) && WEXITSTATUS(programa.Status()) == 0)
      << DescreverStatus(programa.Status()) << "\n" << Saida();
  EXPECT_EQ(Campo("impresso", cha), "1");
}

// Two controllers in one folder would print every ticket twice. Starting
// the program again is how people look for a window they cannot find: the
// second start asks the first to show its window and ends with success; the
// first goes on.
TEST_F(ControleImpressaoE2E, SecondStartBringsTheFirstForwardAndEnds) {
  TPrograma primeiro(FPasta, FSaida);
  // The first copy holds the folder's lock once its window exists.
  std::this_thread::sleep_for(2s);
  ASSERT_TRUE(primeiro.Rodando()) << Saida();

  TPrograma segundo(FPasta, FPasta / "segundo.log");
  ASSERT_TRUE(segundo.Esperar(20s)) << "the second copy is still running";
  EXPECT_TRUE(WIFEXITED(segundo.Status()) && WEXITSTATUS(segundo.Status()) == 0)
      << DescreverStatus(segundo.Status()) << "\n" << LerArquivo(FPasta / "segundo.log");
  EXPECT_TRUE(Contem(LerArquivo(FPasta / "segundo.log"), "trazida para a frente"))
      << LerArquivo(FPasta / "segundo.log");
  // The first one heard the request.
  const auto limite = std::chrono::steady_clock::now() + 10s;
  while (!Contem(Saida(), "a janela foi trazida para a frente") &&
         std::chrono::steady_clock::now() < limite) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(Contem(Saida(), "outra cópia foi iniciada nesta pasta: a janela foi trazida para a frente"))
      << Saida();
  EXPECT_TRUE(primeiro.Rodando()) << "the first copy ended";

  primeiro.Sinal(SIGINT);
  ASSERT_TRUE(primeiro.Esperar(10s)) << "SIGINT did not end the program in 10 s";
  EXPECT_TRUE(WIFEXITED(primeiro.Status()) && WEXITSTATUS(primeiro.Status()) == 0)
      << DescreverStatus(primeiro.Status()) << "\n" << Saida();

  // Once the first copy has ended, the folder is free again.
  TPrograma terceiro(FPasta, FSaida);
  std::this_thread::sleep_for(2s);
  EXPECT_TRUE(terceiro.Rodando()) << Saida();
  terceiro.Sinal(SIGTERM);
  EXPECT_TRUE(terceiro.Esperar(10s));
}

// A copy that holds the folder but does not answer (stopped) still keeps
// the second one out: it says so and fails, never running beside it.
TEST_F(ControleImpressaoE2E, SecondStartRefusesWhenTheFirstDoesNotAnswer) {
  TPrograma primeiro(FPasta, FSaida);
  std::this_thread::sleep_for(2s);
  ASSERT_TRUE(primeiro.Rodando()) << Saida();
  primeiro.Sinal(SIGSTOP);

  TPrograma segundo(FPasta, FPasta / "segundo.log");
  const bool terminou = segundo.Esperar(30s);
  primeiro.Sinal(SIGCONT);
  ASSERT_TRUE(terminou) << "the second copy is still running";
  EXPECT_TRUE(WIFEXITED(segundo.Status()) && WEXITSTATUS(segundo.Status()) == 1)
      << DescreverStatus(segundo.Status());
  EXPECT_TRUE(Contem(LerArquivo(FPasta / "segundo.log"), "já está em execução"))
      << LerArquivo(FPasta / "segundo.log");

  primeiro.Sinal(SIGTERM);
  EXPECT_TRUE(primeiro.Esperar(10s));
}

// Neither needs a display: they answer before the toolkit starts.
TEST(ControleImpressaoLinhaDeComando, VersionAndHelpNeedNoDisplay) {
  const struct {
    const char* opcao;
    std::string inicio;
  } casos[] = {
      {"--version", std::string("controle-impressao ") + POS_VERSAO + "\n"},
      {"--help", "Uso: controle-impressao [--help] [--version]\n"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.opcao);
    const std::string comando = std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ") +
                                CONTROLE_IMPRESSAO_BIN + " " + c.opcao + " 2>&1";
    FILE* p = ::popen(comando.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string saida;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) saida.append(buf, n);
    const int status = ::pclose(p);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << DescreverStatus(status) << saida;
    EXPECT_EQ(saida.substr(0, c.inicio.size()), c.inicio) << saida;
  }
}

}  // namespace

}  // namespace pos::app
