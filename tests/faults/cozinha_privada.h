// A kitchen on private servers for the fault tests of the shipped
// controller: a MariaDB server with the ERP database (company 1, five
// counters, products "PRATO 001" .. "PRATO 200"), a CUPS daemon, and one or
// more workstations ("postos"), each a folder with its ERP.INI, a raw queue
// and loopback printer per counter, and the controller once started. Two
// workstations never share a printer, so the printers tell which controller
// printed what.
//
// The printers are thermal printers (tests/support/thermal_printer.h): what
// counts is what reached their paper. Once a fault has cleared, these
// numbers tell whether the kitchen came through: items marked printed that
// never reached the paper (a lost ticket: none allowed), items on paper
// twice without the reprint heading (none, but where CUPS itself prints an
// interrupted job again after it was killed), items printed again under the
// heading "REIMPRESSÃO" (a ticket the controller found lost: allowed, and
// told), and items still pending (none). Relatar prints them on standard
// output, with the controller's words about reprints.
#pragma once

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "db/database.h"
#include "tests/integration/erp_database.h"
#include "tests/support/controle_impressao.h"
#include "tests/support/private_servers.h"
#include "tests/support/raw_queue.h"

namespace controle {

namespace fs = std::filesystem;

// Items of a scenario, spread evenly over the counters. Scenarios that add
// items later take them from above kItens.
inline constexpr int kItens = 100;
inline constexpr int kProdutos = 2 * kItens;
// A walk is under way once this many tickets reached a workstation's
// printers.
inline constexpr size_t kTrabalhosAntesDaFalha = 5;
// Bounded waits, for a sanitized build on a loaded two-core machine: the
// first tickets come one interval after start; recovery is three cycles of
// one second, each walking up to every item of the scenario (a ticket takes
// well under 100 ms).
inline constexpr auto kEsperaInicio = std::chrono::milliseconds(60s);
inline constexpr auto kTresCiclos = std::chrono::milliseconds(3 * (1000ms + kItens * 100ms));

// One workstation: its folder, printers and controller.
struct TPosto {
  std::string nome;
  fs::path pasta;
  fs::path saida;
  std::vector<std::unique_ptr<TFilaTermicaTeste>> filas;
  std::unique_ptr<TControlador> controlador;
  Relogio::time_point inicio;

  std::string Saida() const { return LerArquivo(saida); }
  std::vector<std::string> Trabalhos() {
    std::vector<std::string> todos;
    for (auto& fila : filas) {
      for (std::string& t : fila->Impressora().Trabalhos()) todos.push_back(std::move(t));
    }
    return todos;
  }
  size_t TrabalhosDoBalcao(int balcao) {
    return filas.at(static_cast<size_t>(balcao - 1))->Impressora().Trabalhos().size();
  }
  size_t TotalDeTrabalhos() {
    size_t n = 0;
    for (auto& fila : filas) n += fila->Impressora().Trabalhos().size();
    return n;
  }
};

// What the kitchen holds once a fault has cleared.
struct TApuracao {
  int impressos = 0;            // items that reached the paper
  int marcadosSemTrabalho = 0;  // marked printed, but never on paper
  int duasVezes = 0;            // items on paper more than once without the reprint heading
  int reimpressos = 0;          // items on paper again under the reprint heading
  int pendentes = 0;            // not marked printed
  std::string detalhes;         // which items, for a failure message
};

// A reprinted ticket's heading, as its bytes reach the paper.
inline bool Reimpressao(const std::string& trabalho) {
  return trabalho.find("REIMPRESS") != std::string::npos;
}

class CozinhaPrivada : public ::testing::Test {
 protected:
  void SetUp() override {
    char modelo[] = "/tmp/pos-faults.XXXXXX";
    ASSERT_NE(::mkdtemp(modelo), nullptr);
    FPasta = modelo;
    // The CUPS backends run as lp and must reach the spool inside.
    ::chmod(FPasta.c_str(), 0755);
    const auto inicio = Relogio::now();
    try {
      FCups = std::make_unique<TCupsdPrivado>(FPasta);
      FBancoServidor = std::make_unique<TMariaDbPrivado>(FPasta);
      // The helpers below (the database and the queues) read these.
      FCups->ExportarAmbiente();
      FBancoServidor->ExportarAmbiente();
      FBanco = std::make_unique<TBancoErpTeste>();
      SemearCozinha(FBanco->Admin(), kProdutos);
    } catch (const std::exception& e) {
      FAIL() << e.what();
    }
    std::printf("servers ready in %.1f s\n", SegundosDesde(inicio));
    std::fflush(stdout);
  }

  void TearDown() override {
    for (auto& posto : FPostos) posto->controlador.reset();
    // Everything goes with the folder: no need to shut the servers down
    // politely or to delete what the test made in them (that finds them
    // gone and gives up at once).
    try {
      if (FCups) FCups->Matar();
      if (FBancoServidor) FBancoServidor->Matar();
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
    FPostos.clear();
    FBanco.reset();
    FBancoServidor.reset();
    FCups.reset();
    std::error_code ec;
    if (!FPasta.empty()) fs::remove_all(FPasta, ec);
  }

  // A workstation with printers of its own on every counter, for the given
  // company. Throws when a queue cannot be made.
  TPosto& NovoPosto(const std::string& nome, const TSecaoControle& ajustes = {},
                    const std::string& empresa = "1",
                    const TAjustesImpressoraTermica& impressoras = {}) {
    auto posto = std::make_unique<TPosto>();
    posto->nome = nome;
    posto->pasta = FPasta / nome;
    posto->saida = FPasta / (nome + ".log");
    std::vector<std::string> filas;
    for (int b = 1; b <= kBalcoes; ++b) {
      posto->filas.push_back(std::make_unique<TFilaTermicaTeste>(nome + std::to_string(b), impressoras));
      filas.push_back(posto->filas.back()->Nome());
    }
    fs::create_directories(posto->pasta);
    GravarConfiguracao(posto->pasta / "ERP.INI", FBanco->Params(),
                       std::to_string(FBanco->Params().Port), filas, ajustes, empresa);
    FPostos.push_back(std::move(posto));
    return *FPostos.back();
  }

  void Iniciar(TPosto& posto) {
    posto.inicio = Relogio::now();
    posto.controlador = std::make_unique<TControlador>(posto.pasta, posto.saida, FCups->CupsServer());
  }
  // Waits (bounded) until `trabalhos` tickets reached the workstation's
  // printers.
  bool EsperarImpressaoEmCurso(TPosto& posto, size_t trabalhos = kTrabalhosAntesDaFalha) {
    if (!EsperarAte([&] { return posto.TotalDeTrabalhos() >= trabalhos; }, kEsperaInicio)) {
      return false;
    }
    std::printf("%s: walk under way %.1f s after start\n", posto.nome.c_str(),
                SegundosDesde(posto.inicio));
    std::fflush(stdout);
    return true;
  }
  // Every workstation's output, for a failure message.
  std::string Saidas() const {
    std::string s;
    for (const auto& posto : FPostos) {
      s += "---- output of the controller of " + posto->nome + ":\n" + posto->Saida();
    }
    return s;
  }

  // Products first..last of the given counters.
  static std::vector<int> Pratos(int primeiro, int ultimo,
                                 const std::set<int>& balcoes = {1, 2, 3, 4, 5}) {
    std::vector<int> r;
    for (int n = primeiro; n <= ultimo; ++n) {
      if (balcoes.count(BalcaoDoPrato(n)) != 0) r.push_back(n);
    }
    return r;
  }
  void Pedir(const std::vector<int>& pratos) {
    PedirItens(FBanco->Admin(), pratos);
    FPedidos.insert(pratos.begin(), pratos.end());
  }

  // Per item, the number of jobs on paper naming it, over every
  // workstation: plain ones, or those headed as reprints.
  std::map<int, int> VezesImpresso(bool reimpressoes = false) {
    std::map<int, int> vezes;
    for (auto& posto : FPostos) {
      for (const std::string& t : posto->Trabalhos()) {
        if (Reimpressao(t) != reimpressoes) continue;
        const std::vector<int> pratos = PratosDoTrabalho(t);
        for (int n : std::set<int>(pratos.begin(), pratos.end())) ++vezes[n];
      }
    }
    return vezes;
  }

  // Items (products) with impresso = 1, or = 0. Throws while the database
  // is away.
  std::set<int> Itens(bool impressos) {
    pos::db::TDbQuery q(FBanco->Admin());
    q.SetSQL("select produto from items_atendimento where impresso = :impresso");
    q.SetParam("impresso", impressos ? 1 : 0);
    q.Open();
    std::set<int> r;
    for (; !q.Eof(); q.Next()) r.insert(static_cast<int>(q.FieldByName("produto").AsInteger()));
    return r;
  }
  int Pendentes() { return static_cast<int>(Itens(false).size()); }

  TApuracao Apurar() {
    TApuracao a;
    const std::map<int, int> vezes = VezesImpresso();
    const std::map<int, int> reimpressas = VezesImpresso(true);
    const std::set<int> marcados = Itens(true);
    a.pendentes = static_cast<int>(Itens(false).size());
    std::ostringstream d;
    auto Vezes = [](const std::map<int, int>& m, int n) {
      const auto it = m.find(n);
      return it == m.end() ? 0 : it->second;
    };
    for (int n : FPedidos) {
      const int v = Vezes(vezes, n);
      const int r = Vezes(reimpressas, n);
      if (v + r > 0) ++a.impressos;
      if (r > 0) ++a.reimpressos;
      if (v > 1) {
        ++a.duasVezes;
        d << NomePrato(n) << " printed " << v << " times; ";
      }
      if (v + r == 0 && marcados.count(n) != 0) {
        ++a.marcadosSemTrabalho;
        d << NomePrato(n) << " marked but never on paper; ";
      }
    }
    a.detalhes = d.str();
    return a;
  }

  // The unfinished jobs of the private CUPS daemon, as `lpstat -o` lists
  // them. A job whose document never arrived (created just before cupsd or
  // the controller went away) stays listed with size 0 and prints nothing.
  struct TEstadoCups {
    bool responde = false;
    int comDocumento = 0;
    int semDocumento = 0;
    std::string lista;
  };
  static TEstadoCups EstadoCups() {
    TEstadoCups e;
    FILE* p = ::popen("lpstat -o 2>&1; echo status=$?", "r");
    if (p == nullptr) return e;
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) e.lista.append(buf, n);
    ::pclose(p);
    std::istringstream linhas(e.lista);
    std::string linha;
    while (std::getline(linhas, linha)) {
      if (linha == "status=0") e.responde = true;
      std::istringstream campos(linha);
      std::string trabalho, usuario;
      long tamanho = -1;
      if (!(campos >> trabalho >> usuario >> tamanho)) continue;
      ++(tamanho == 0 ? e.semDocumento : e.comDocumento);
    }
    return e;
  }

  // What a shell command writes, for a failure message.
  static std::string Comando(const std::string& comando) {
    std::string saida;
    FILE* p = ::popen(comando.c_str(), "r");
    if (p == nullptr) return saida;
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) saida.append(buf, n);
    ::pclose(p);
    return saida;
  }

  // Jobs of queue `fila` that CUPS has not finished (lpstat -o).
  static int TrabalhosNaFila(const std::string& fila) {
    FILE* p = ::popen(("lpstat -o " + fila + " 2>/dev/null").c_str(), "r");
    if (p == nullptr) return -1;
    int linhas = 0;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p) != nullptr) ++linhas;
    ::pclose(p);
    return linhas;
  }

  // Rows of the controllers' ticket journal not yet ended.
  int TicketsAbertos() {
    const std::string v = DbSelectValue(
        FBanco->Admin(), "select count(*) from controle_impressao_ticket where estado in ('E', 'F')");
    return v.empty() ? -1 : std::stoi(v);
  }

  // Waits (bounded) until no item is pending, every marked item is on some
  // printer and CUPS has no job left to send: the state in which the three
  // numbers are final. A database still coming back just means "not yet".
  bool EsperarCozinhaEmDia(std::chrono::milliseconds limite) {
    const bool emDia = EsperarAte(
        [this] {
          try {
            const TApuracao a = Apurar();
            if (a.pendentes != 0 || a.marcadosSemTrabalho != 0) return false;
            const TEstadoCups cups = EstadoCups();
            return cups.responde && cups.comDocumento == 0;
          } catch (const std::exception&) {
            return false;
          }
        },
        limite);
    // A job that CUPS has just finished is on its printer a moment later.
    std::this_thread::sleep_for(300ms);
    if (!emDia) {
      std::printf("not settled after %.0f s; CUPS jobs:\n%s\nqueues:\n%s\ncupsd's log:\n%s\n",
                  std::chrono::duration<double>(limite).count(), EstadoCups().lista.c_str(),
                  Comando("LC_ALL=C lpstat -l -p 2>&1").c_str(),
                  Comando("tail -n 40 '" + (FCups->Pasta() / "log" / "error_log").string() + "' 2>&1").c_str());
    }
    return emDia;
  }

  // Prints the numbers of one scenario and checks them.
  // duplicadosPermitidos: the items a fault may put on paper twice without
  // the reprint heading (see the scenarios).
  void Relatar(const std::string& falha, int pendentesNaFalha, double segundos,
               int duplicadosPermitidos = 0) {
    TApuracao a;
    try {
      a = Apurar();
    } catch (const std::exception& e) {
      FAIL() << "the database did not answer after the fault: " << e.what() << "\n" << Saidas();
    }
    const TEstadoCups cups = EstadoCups();
    std::printf(
        "FAULT %s: pending at fault %d, on paper %d of %zu, lost (marked, never on paper) %d, "
        "printed twice without the reprint heading %d, reprinted with the heading %d, still "
        "pending %d (%.1f s after the fault cleared); jobs left in CUPS without a document: %d\n",
        falha.c_str(), pendentesNaFalha, a.impressos, FPedidos.size(), a.marcadosSemTrabalho,
        a.duasVezes, a.reimpressos, a.pendentes, segundos, cups.semDocumento);
    // What the controllers told the operator about tickets printed again.
    for (const auto& posto : FPostos) {
      std::istringstream saida(posto->Saida());
      std::string linha;
      while (std::getline(saida, linha)) {
        if (linha.find("REIMPRESSÃO") != std::string::npos) std::printf("  %s said: %s\n", posto->nome.c_str(), linha.c_str());
      }
    }
    std::fflush(stdout);
    EXPECT_EQ(a.marcadosSemTrabalho, 0) << a.detalhes;
    EXPECT_LE(a.duasVezes, duplicadosPermitidos) << a.detalhes;
    EXPECT_EQ(a.pendentes, 0);
    EXPECT_EQ(a.impressos, static_cast<int>(FPedidos.size()));
    if (HasFailure()) ADD_FAILURE() << Saidas();
  }

  // The named lock that makes one controller of a database and company the
  // active one, and the session that holds it (0 while free).
  std::string NomeTrava(const std::string& empresa = "1") const {
    return "controle-impressao/" + FBanco->Nome() + "/" + empresa;
  }
  long long DonoDaTrava(const std::string& empresa = "1") {
    const std::string v = DbSelectValue(FBanco->Admin(), "select coalesce(is_used_lock(:nome), 0)",
                                        {{"nome", NomeTrava(empresa)}});
    return v.empty() ? 0 : std::stoll(v);
  }
  // What a waiting controller shows ("o controle ativo está em <host>"): the
  // host recorded by the session that holds the lock.
  std::string HostAtivo(const std::string& empresa = "1") {
    return DbSelectValue(FBanco->Admin(),
                         "select host from controle_impressao_ativo where trava = :nome and "
                         "conexao = is_used_lock(:nome)",
                         {{"nome", NomeTrava(empresa)}});
  }

  fs::path FPasta;
  std::unique_ptr<TCupsdPrivado> FCups;
  std::unique_ptr<TMariaDbPrivado> FBancoServidor;
  std::unique_ptr<TBancoErpTeste> FBanco;
  std::vector<std::unique_ptr<TPosto>> FPostos;
  std::set<int> FPedidos;  // every item asked for
};

}  // namespace controle
