// The Debian package, built by CPack from this build's programs as
// scripts/package builds it, unpacked into a scratch root (dpkg -x): the
// files an installer gets, the programs answering there, a dependency list
// that covers every library the programs load and names nothing that only
// building or testing needs, and the ERP index script run as its man page
// says, twice, against the test MariaDB.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dispatch/ticket_journal.h"
#include "tests/integration/erp_database.h"

namespace pos::app {

#if !defined(POS_BUILD_DIR) || !defined(CPACK_BIN) || !defined(POS_VERSAO)
#error "POS_BUILD_DIR, CPACK_BIN and POS_VERSAO must be defined"
#endif

namespace {

namespace fs = std::filesystem;

struct TResultado {
  int Codigo = -1;
  std::string Saida;  // standard output and error together
};

TResultado Rodar(const std::string& comando) {
  TResultado r;
  FILE* p = ::popen((comando + " 2>&1").c_str(), "r");
  if (p == nullptr) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.Saida.append(buf, n);
  const int status = ::pclose(p);
  r.Codigo = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string Aspas(const std::string& s) {
  std::string r = "'";
  for (char c : s) {
    if (c == '\'') r += "'\\''";
    else r += c;
  }
  return r + "'";
}

std::vector<std::string> Linhas(const std::string& texto) {
  std::vector<std::string> r;
  std::istringstream s(texto);
  for (std::string l; std::getline(s, l);) r.push_back(l);
  return r;
}

std::string SemBrancos(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\n')) s.pop_back();
  while (!s.empty() && s.front() == ' ') s.erase(0, 1);
  return s;
}

// "libc6 (>= 2.34), libqt6core6 (>= 6.4.0) | x" -> {"libc6", "libqt6core6", "x"}.
std::set<std::string> NomesDependencias(const std::string& campo) {
  std::set<std::string> nomes;
  std::string atual;
  bool emParenteses = false;
  for (char c : campo + ",") {
    if (c == '(') emParenteses = true;
    if (c == ')') emParenteses = false;
    if (emParenteses || c == ')') continue;
    if (c == ',' || c == '|') {
      if (!SemBrancos(atual).empty()) nomes.insert(SemBrancos(atual));
      atual.clear();
    } else {
      atual += c;
    }
  }
  return nomes;
}

// The Debian package that holds `caminho` ("" when none does). Debian 12
// keeps libraries under /lib and /usr/lib alike: both are asked.
std::string PacoteDoArquivo(const std::string& caminho) {
  std::vector<std::string> formas{caminho};
  if (caminho.rfind("/usr/", 0) == 0) formas.push_back(caminho.substr(4));
  else formas.push_back("/usr" + caminho);
  for (const std::string& f : formas) {
    const TResultado r = Rodar("dpkg -S " + Aspas(f));
    if (r.Codigo != 0) continue;
    const std::string linha = Linhas(r.Saida).at(0);
    std::string pacote = linha.substr(0, linha.find(':'));
    return pacote;
  }
  return "";
}

class PacoteDebian : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char modelo[] = "/tmp/pos-pacote.XXXXXX";
    ASSERT_NE(::mkdtemp(modelo), nullptr);
    FPasta = modelo;
    // gzip: the package test needs the contents, not the smallest file.
    const TResultado cpack =
        Rodar(std::string("cd ") + Aspas(POS_BUILD_DIR) + " && " + Aspas(CPACK_BIN) +
              " -G DEB -B " + Aspas(FPasta.string()) +
              " -D CPACK_DEBIAN_COMPRESSION_TYPE=gzip --config CPackConfig.cmake");
    ASSERT_EQ(cpack.Codigo, 0) << cpack.Saida;
    FDeb = FPasta / ("controle-impressao_" + std::string(POS_VERSAO) + "_amd64.deb");
    ASSERT_TRUE(fs::exists(FDeb)) << cpack.Saida;
    FRaiz = FPasta / "raiz";
    const TResultado x = Rodar("dpkg -x " + Aspas(FDeb.string()) + " " + Aspas(FRaiz.string()));
    ASSERT_EQ(x.Codigo, 0) << x.Saida;
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    if (!FPasta.empty()) fs::remove_all(FPasta, ec);
  }
  static std::string Campo(const std::string& nome) {
    const TResultado r = Rodar("dpkg-deb -f " + Aspas(FDeb.string()) + " " + nome);
    return r.Codigo == 0 ? SemBrancos(r.Saida) : "";
  }

  static fs::path FPasta, FDeb, FRaiz;
};
fs::path PacoteDebian::FPasta, PacoteDebian::FDeb, PacoteDebian::FRaiz;

TEST_F(PacoteDebian, HoldsTheProgramsTheirEntriesManPagesAndTheIndexScript) {
  ASSERT_TRUE(fs::is_directory(FRaiz)) << "the package was not built";
  EXPECT_EQ(Campo("Package"), "controle-impressao");
  EXPECT_EQ(Campo("Version"), POS_VERSAO);
  EXPECT_EQ(Campo("Architecture"), "amd64");

  std::set<std::string> arquivos;
  for (const auto& e : fs::recursive_directory_iterator(FRaiz)) {
    if (!e.is_directory()) arquivos.insert("/" + fs::relative(e.path(), FRaiz).string());
  }
  const std::set<std::string> esperados = {
      "/usr/bin/controle-impressao",
      "/usr/bin/posprint",
      "/usr/share/applications/controle-impressao.desktop",
      "/etc/xdg/autostart/controle-impressao.desktop",
      "/usr/share/icons/hicolor/64x64/apps/controle-impressao.png",
      "/usr/share/man/man1/controle-impressao.1.gz",
      "/usr/share/man/man1/posprint.1.gz",
      "/usr/share/controle-impressao/controle_impressao_tickets.sql",
      "/usr/share/controle-impressao/erp_indexes.sql",
  };
  EXPECT_EQ(arquivos, esperados);
  // The autostart entry is a configuration file the administrator may edit.
  const TResultado conf = Rodar("dpkg-deb -I " + Aspas(FDeb.string()) + " conffiles");
  EXPECT_EQ(conf.Saida, "/etc/xdg/autostart/controle-impressao.desktop\n");

  // Unpacked, the programs run and need no display to say their version.
  for (const std::string programa : {"controle-impressao", "posprint"}) {
    const TResultado r = Rodar("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                               Aspas((FRaiz / "usr/bin" / programa).string()) + " --version");
    EXPECT_EQ(r.Codigo, 0) << r.Saida;
    EXPECT_EQ(r.Saida, programa + " " + POS_VERSAO + "\n");
  }
  // The man pages are man pages.
  for (const std::string pagina : {"controle-impressao", "posprint"}) {
    const TResultado r = Rodar("zcat " + Aspas((FRaiz / "usr/share/man/man1" / (pagina + ".1.gz")).string()));
    EXPECT_EQ(r.Codigo, 0) << r.Saida;
    EXPECT_EQ(r.Saida.rfind(".TH ", 0), 0u) << pagina;
  }
}

// Every library the programs are linked with comes from a package the
// package depends on; the print system's library, loaded at run time, too;
// and nothing it depends on is only for building or testing.
TEST_F(PacoteDebian, DependsOnEveryRuntimeLibraryAndNothingElse) {
  ASSERT_TRUE(fs::is_directory(FRaiz)) << "the package was not built";
  const std::string depends = Campo("Depends");
  const std::set<std::string> dependencias = NomesDependencias(depends);
  ASSERT_FALSE(dependencias.empty()) << depends;

  std::set<std::string> permitidos;
  {
    std::ifstream lista(std::string(POS_SOURCE_DIR) + "/scripts/runtime-packages");
    for (std::string l; std::getline(lista, l);) {
      if (!l.empty() && l[0] != '#') permitidos.insert(SemBrancos(l));
    }
  }
#ifdef POS_COM_SANITIZADORES
  // This build carries the sanitizers' run-time libraries.
  permitidos.insert({"libasan8", "libubsan1"});
#endif
  for (const std::string& d : dependencias) {
    EXPECT_EQ(permitidos.count(d), 1u)
        << d << " is in Depends but not in scripts/runtime-packages (Depends: " << depends << ")";
  }

  for (const std::string programa : {"controle-impressao", "posprint"}) {
    SCOPED_TRACE(programa);
    const std::string binario = (FRaiz / "usr/bin" / programa).string();
    const TResultado ldd = Rodar("ldd " + Aspas(binario));
    ASSERT_EQ(ldd.Codigo, 0) << ldd.Saida;
    // Only the libraries named in the program; the rest come with them.
    const TResultado needed = Rodar("readelf -d " + Aspas(binario));
    std::set<std::string> diretas;
    for (const std::string& l : Linhas(needed.Saida)) {
      const size_t a = l.find("(NEEDED)");
      if (a == std::string::npos) continue;
      const size_t i = l.find('[');
      const size_t f = l.find(']');
      diretas.insert(l.substr(i + 1, f - i - 1));
    }
    ASSERT_FALSE(diretas.empty());
    for (const std::string& l : Linhas(ldd.Saida)) {
      const size_t seta = l.find(" => ");
      if (seta == std::string::npos) continue;
      const std::string nome = SemBrancos(l.substr(0, seta));
      if (!diretas.count(nome)) continue;
      const std::string caminho = l.substr(seta + 4, l.find(" (") - seta - 4);
      const std::string pacote = PacoteDoArquivo(caminho);
      EXPECT_FALSE(pacote.empty()) << nome << " (" << caminho << ") belongs to no package";
      EXPECT_EQ(dependencias.count(pacote), 1u)
          << nome << " comes from " << pacote << ", which Depends lacks: " << depends;
    }
  }
  // Loaded when a queue is first used, so no linker sees it.
  const TResultado cups = Rodar("grep -a -c libcups.so.2 " + Aspas((FRaiz / "usr/bin/controle-impressao").string()));
  EXPECT_NE(SemBrancos(cups.Saida), "0");
  EXPECT_EQ(dependencias.count("libcups2"), 1u) << depends;

  // The daemon, the test servers and the build tools are never required.
  const std::string recomenda = Campo("Recommends");
  for (const std::string& d : dependencias) {
    EXPECT_EQ(d.find("-dev"), std::string::npos) << d;
    EXPECT_TRUE(d != "cups" && d != "mariadb-server" && d != "xvfb" && d != "googletest") << d;
  }
  EXPECT_EQ(NomesDependencias(recomenda).count("cups"), 1u) << recomenda;
}

// The index script, run twice as its man page says: the indexes exist
// afterwards, and the second run changes nothing.
TEST_F(PacoteDebian, IndexScriptRunsTwiceWithTheDatabaseClient) {
  ASSERT_TRUE(fs::is_directory(FRaiz)) << "the package was not built";
  TBancoErpTeste banco;
  const char* const indices[] = {"idx_parametrizacao_campo_empresa", "idx_items_impresso_data",
                                 "idx_items_mesa_data_status", "idx_items_mesa_pedido_status"};
  const char* const tabelas[] = {"parametrizacao", "items_atendimento", "items_atendimento",
                                 "items_atendimento"};
  // A production ERP does not have them.
  for (size_t i = 0; i < std::size(indices); ++i) {
    banco.Exec(std::string("drop index ") + indices[i] + " on " + tabelas[i]);
  }
  const std::string contar =
      "select count(distinct index_name) from information_schema.statistics where table_schema "
      "= database() and index_name like 'idx\\_%'";
  ASSERT_EQ(banco.Valor(contar), "0");

  const db::TDbConnectionParams& p = banco.Params();
  const std::string script = (FRaiz / "usr/share/controle-impressao/erp_indexes.sql").string();
  const std::string comando = "MYSQL_PWD=" + Aspas(p.Password) + " mariadb -h " + Aspas(p.HostName) +
                              " -P " + std::to_string(p.Port) + " -u " + Aspas(p.User) + " " +
                              Aspas(p.Database) + " < " + Aspas(script);
  for (int vez = 1; vez <= 2; ++vez) {
    SCOPED_TRACE(vez);
    const TResultado r = Rodar(comando);
    EXPECT_EQ(r.Codigo, 0) << r.Saida;
    EXPECT_EQ(banco.Valor(contar), "4");
  }
  EXPECT_EQ(banco.Valor("select group_concat(column_name order by seq_in_index) from "
                        "information_schema.statistics where table_schema = database() and "
                        "index_name = 'idx_items_mesa_data_status'"),
            "mesa,data,status");
}

// The ticket journal's script, for an ERP user that may not create tables,
// run twice as it says: it makes the very tables the controller makes for
// itself (same columns, same indexes).
TEST_F(PacoteDebian, JournalScriptMakesTheControllersOwnTables) {
  ASSERT_TRUE(fs::is_directory(FRaiz)) << "the package was not built";
  TBancoErpTeste pelaScript;
  TBancoErpTeste peloControle;
  const db::TDbConnectionParams& p = pelaScript.Params();
  const std::string script =
      (FRaiz / "usr/share/controle-impressao/controle_impressao_tickets.sql").string();
  const std::string comando = "MYSQL_PWD=" + Aspas(p.Password) + " mariadb -h " + Aspas(p.HostName) +
                              " -P " + std::to_string(p.Port) + " -u " + Aspas(p.User) + " " +
                              Aspas(p.Database) + " < " + Aspas(script);
  for (int vez = 1; vez <= 2; ++vez) {
    const TResultado r = Rodar(comando);
    EXPECT_EQ(r.Codigo, 0) << r.Saida;
  }
  db::TDbConnection conexao(peloControle.Params());
  dispatch::TDiarioTickets diario(conexao);
  ASSERT_TRUE(diario.Preparar()) << diario.TomarAviso();
  const std::string colunas =
      "select group_concat(concat_ws(' ', table_name, column_name, column_type, is_nullable, "
      "coalesce(column_default, '-'), extra) order by table_name, ordinal_position separator '; ') "
      "from information_schema.columns where table_schema = database() and table_name like "
      "'controle\\_impressao\\_ticket%'";
  const std::string indices =
      "select group_concat(concat_ws(' ', table_name, index_name, seq_in_index, column_name) "
      "order by table_name, index_name, seq_in_index separator '; ') from "
      "information_schema.statistics where table_schema = database() and table_name like "
      "'controle\\_impressao\\_ticket%'";
  EXPECT_NE(pelaScript.Valor(colunas), "");
  EXPECT_EQ(pelaScript.Valor(colunas), peloControle.Valor(colunas));
  EXPECT_EQ(pelaScript.Valor(indices), peloControle.Valor(indices));
}

}  // namespace

}  // namespace pos::app
