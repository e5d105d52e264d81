// The shipped controller under faults: controle-impressao, run as an
// installer runs it, prints a kitchen of five counters (a loopback printer
// behind a raw queue each) from a private ERP database, while the test kills,
// stops or freezes that database's MariaDB server or the CUPS daemon, or
// deletes a counter's queue. Every item is a product of its own ("PRATO
// 017"), so the text of each job names the item it printed.
//
// Once the fault has cleared, three numbers tell whether the kitchen came
// through: items marked printed without any job holding them (a lost ticket:
// none allowed), items printed twice (only the one ticket in flight when the
// fault struck, whose marking may have failed after the queue accepted it),
// and items still pending (none). They are printed on standard output with
// the pending items at fault time and the printed ones.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "db/database.h"
#include "db/erp_config.h"
#include "tests/integration/erp_database.h"
#include "tests/integration/printer_queue.h"
#include "tests/support/private_servers.h"

#ifndef CONTROLE_IMPRESSAO_BIN
#error "CONTROLE_IMPRESSAO_BIN must name the built controle-impressao"
#endif

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Relogio = std::chrono::steady_clock;

// The controller's settings ([CONTROLE] of ERP.INI): a cycle a second and
// time-outs short enough that a frozen server fails a cycle in seconds.
constexpr int kIntervaloMs = 1000;
constexpr int kTempoLimiteBanco = 3;
constexpr int kTempoLimiteImpressao = 3;
constexpr int kAlertaRetido = 60;

constexpr int kBalcoes = 5;
// Items of a scenario, spread evenly over the counters.
constexpr int kItens = 100;
// Products "PRATO 001" .. "PRATO 200": product n belongs to counter
// (n - 1) % 5 + 1; an item of product n is item n. Scenarios that add items
// after the fault take them from above kItens.
constexpr int kProdutos = 2 * kItens;
// A walk is under way once this many tickets reached the printers.
constexpr size_t kTrabalhosAntesDaFalha = 5;
// How long a killed or stopped server stays away.
constexpr auto kDuracaoFalha = 3s;
// A frozen server stays frozen at least this long (beyond every time-out)
// and until the controller has reported the failed cycle.
constexpr auto kCongelamentoMinimo = 1s + 1s * std::max(kTempoLimiteBanco, kTempoLimiteImpressao);
// A cycle hitting a frozen server fails within this bound.
constexpr auto kLimiteFalhaRelatada = 35s;

// Bounded waits, for a sanitized build on a loaded two-core machine. The
// first tickets come one interval after start. Recovery: three cycles once
// the fault cleared, each one interval apart and each walking up to every
// item of the scenario (a ticket takes well under 100 ms).
constexpr auto kEsperaInicio = 60s;
constexpr auto kTresCiclos = 3 * (std::chrono::milliseconds(kIntervaloMs) + kItens * 100ms);

const char* const kPrefixoPrato = "PRATO ";
// What the controller's reports on standard error carry (Qt's own warnings
// do not).
const char* const kMarcaRelato = "controle-impressao: ";

std::string NomePrato(int n) {
  char nome[16];
  std::snprintf(nome, sizeof nome, "%s%03d", kPrefixoPrato, n);
  return nome;
}
int BalcaoDoPrato(int n) { return (n - 1) % kBalcoes + 1; }

std::string LerArquivo(const fs::path& caminho) {
  std::ifstream f(caminho, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Polls `condicao` every 100 ms until it holds or `limite` passed.
bool EsperarAte(const std::function<bool()>& condicao, std::chrono::milliseconds limite) {
  const auto fim = Relogio::now() + limite;
  for (;;) {
    if (condicao()) return true;
    if (Relogio::now() >= fim) return false;
    std::this_thread::sleep_for(100ms);
  }
}

double SegundosDesde(Relogio::time_point inicio) {
  return std::chrono::duration<double>(Relogio::now() - inicio).count();
}

// A running controle-impressao in its own folder, standard output and error
// going to one file, on the offscreen platform and with the given CUPS
// server. Ended with SIGKILL if a test leaves it running.
class TControlador {
 public:
  TControlador(const fs::path& pasta, const fs::path& saida, const std::string& cupsServer) {
    FPid = ::fork();
    if (FPid < 0) throw std::runtime_error("fork failed");
    if (FPid == 0) {
      if (::chdir(pasta.c_str()) != 0) ::_exit(126);
      const int fd = ::open(saida.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      if (fd < 0) ::_exit(126);
      ::dup2(fd, STDOUT_FILENO);
      ::dup2(fd, STDERR_FILENO);
      // Nothing of the test (its connections, the printers' sockets) leaks in.
      ::close_range(3, ~0U, 0);
      ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
      ::setenv("CUPS_SERVER", cupsServer.c_str(), 1);
      ::execl(CONTROLE_IMPRESSAO_BIN, CONTROLE_IMPRESSAO_BIN, static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~TControlador() {
    if (FPid > 0) {
      ::kill(FPid, SIGKILL);
      ::waitpid(FPid, nullptr, 0);
    }
  }
  TControlador(const TControlador&) = delete;
  TControlador& operator=(const TControlador&) = delete;

  bool Rodando() {
    if (FPid <= 0) return false;
    int status;
    if (::waitpid(FPid, &status, WNOHANG) == FPid) {
      FPid = -1;
      FStatus = status;
      return false;
    }
    return true;
  }
  // Waits up to `limite` for the end; false on time-out.
  bool Esperar(std::chrono::milliseconds limite) {
    return EsperarAte([this] { return !Rodando(); }, limite);
  }
  void Sinal(int sinal) {
    if (FPid > 0) ::kill(FPid, sinal);
  }
  int Status() const { return FStatus; }

 private:
  pid_t FPid = -1;
  int FStatus = -1;
};

std::string DescreverStatus(int status) {
  if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

// ERP.INI of a controller with polling on, the given connection settings and
// the five counters on the given queues (model EPSON, one ticket per item),
// plus the controller's own settings.
void GravarConfiguracao(const fs::path& arquivo, const TDbConnectionParams& banco,
                        const std::string& porta, const std::vector<std::string>& filas) {
  TErpConfig c;
  c.Timer = true;
  c.Database = banco.Database;
  c.Host = banco.HostName;
  c.Port = porta;
  c.Login = banco.User;
  c.Password = banco.Password;
  c.Empresa = "1";
  for (size_t i = 0; i < filas.size() && i < c.Balcoes.size(); ++i) {
    c.Balcoes[i].Impressora = filas[i];
    c.Balcoes[i].Modelo = "EPSON";
  }
  GravarErpIni(c, arquivo.string());
  std::ofstream f(arquivo, std::ios::binary | std::ios::app);
  f << "[CONTROLE]\r\n"
    << "INTERVALO_MS=" << kIntervaloMs << "\r\n"
    << "TEMPO_LIMITE_BANCO=" << kTempoLimiteBanco << "\r\n"
    << "TEMPO_LIMITE_IMPRESSAO=" << kTempoLimiteImpressao << "\r\n"
    << "ALERTA_RETIDO=" << kAlertaRetido << "\r\n";
}

// What the kitchen holds once a fault has cleared.
struct TApuracao {
  int impressos = 0;            // items that some job printed
  int marcadosSemTrabalho = 0;  // marked printed, but no job holds them
  int duasVezes = 0;            // items in more than one job
  int pendentes = 0;            // not marked printed
  std::string detalhes;         // which items, for a failure message
};

// A kitchen of five counters on private servers: a MariaDB server with the
// ERP database, a CUPS daemon with one raw queue and loopback printer per
// counter, and the controller's folder with its ERP.INI.
class CozinhaSobFalhas : public ::testing::Test {
 protected:
  void SetUp() override {
    char modelo[] = "/tmp/pos-faults.XXXXXX";
    ASSERT_NE(::mkdtemp(modelo), nullptr);
    FPasta = modelo;
    // The CUPS backends run as lp and must reach the spool inside.
    ::chmod(FPasta.c_str(), 0755);
    FSaida = FPasta / "controlador.log";
    const auto inicio = Relogio::now();
    try {
      FCups = std::make_unique<TCupsdPrivado>(FPasta);
      FBancoServidor = std::make_unique<TMariaDbPrivado>(FPasta);
      // The helpers below (the database and the queues) read these.
      FCups->ExportarAmbiente();
      FBancoServidor->ExportarAmbiente();
      FBanco = std::make_unique<TBancoErpTeste>();
      Semear();
      std::vector<std::string> nomes;
      for (int b = 1; b <= kBalcoes; ++b) {
        FFilas.push_back(std::make_unique<TFilaCupsTeste>("b" + std::to_string(b)));
        nomes.push_back(FFilas.back()->Nome());
      }
      fs::create_directories(FPasta / "controle");
      GravarConfiguracao(FPasta / "controle" / "ERP.INI", FBanco->Params(),
                         std::to_string(FBanco->Params().Port), nomes);
      std::printf("kitchen ready in %.1f s\n", SegundosDesde(inicio));
      std::fflush(stdout);
    } catch (const std::exception& e) {
      FAIL() << e.what();
    }
  }

  void TearDown() override {
    FControlador.reset();
    // Everything goes with the folder: no need to shut the servers down
    // politely or to delete what the test made in them (that finds them
    // gone and gives up at once).
    try {
      if (FCups) FCups->Matar();
      if (FBancoServidor) FBancoServidor->Matar();
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
    FFilas.clear();
    FBanco.reset();
    FBancoServidor.reset();
    FCups.reset();
    std::error_code ec;
    if (!FPasta.empty()) fs::remove_all(FPasta, ec);
  }

  // Company 1 with today's business date, counters 1 to 5 (sub-group n on
  // counter n), the products, a waiter and a table.
  void Semear() {
    FBanco->Exec(
        "insert into parametros (empresa, fantasia, naocontrolacomanda, databaseatendimento, "
        "tipoatendimento) values (1, 'Cozinha Sob Falhas', 0, curdate(), 3)");
    FBanco->Exec("insert into parametros_producao (empresa, utilizasenha) values (1, 'N')");
    std::string subgrupos;
    for (int b = 1; b <= kBalcoes; ++b) {
      subgrupos += (b > 1 ? ", (" : "(") + std::to_string(b) + ", " + std::to_string(b) + ", 1)";
    }
    FBanco->Exec("insert into subgrupo (codigo, balcao, ordenacao) values " + subgrupos);
    std::string produtos;
    for (int n = 1; n <= kProdutos; ++n) {
      produtos += (n > 1 ? ", (" : "(") + std::to_string(n) + ", '" + NomePrato(n) + "', " +
                  std::to_string(BalcaoDoPrato(n)) + ")";
    }
    FBanco->Exec("insert into produto (codigo, nome, subgrupo) values " + produtos);
    FBanco->Exec("insert into usuario (codigo, login) values (1, 'garcom1')");
    FBanco->Exec("insert into mesa (codigo, nome, status) values (1, '01', 'L')");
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

  // One pending table-order item per product, in one statement.
  void Pedir(const std::vector<int>& pratos) {
    std::string valores;
    for (int n : pratos) {
      valores += std::string(valores.empty() ? "" : ", ") + "(curdate(), 1, 1, 'A', " +
                 std::to_string(n) + ", '" + NomePrato(n) +
                 "', 1, curtime(), '', 1, 0, 'P', 'N', '', 0, '', 0, '', 0)";
      FPedidos.insert(n);
    }
    FBanco->Exec(
        "insert into items_atendimento (data, cliente, mesa, status, produto, nomeproduto, "
        "quantidade, hora_pedido, obs, usuario, cod, tipo, vembuscar, retirar, comanda, tela, "
        "senha, status_integracao, sabor1) values " +
        valores);
  }

  void Iniciar() {
    FInicioControlador = Relogio::now();
    FControlador = std::make_unique<TControlador>(FPasta / "controle", FSaida, FCups->CupsServer());
  }
  // Waits (bounded) until the first tickets reached the printers.
  bool EsperarImpressaoEmCurso() {
    if (!EsperarAte([this] { return TotalDeTrabalhos() >= kTrabalhosAntesDaFalha; },
                    kEsperaInicio)) {
      return false;
    }
    std::printf("walk under way %.1f s after start\n", SegundosDesde(FInicioControlador));
    std::fflush(stdout);
    return true;
  }
  std::string Saida() const { return LerArquivo(FSaida); }

  // Every job the printers received so far.
  std::vector<std::string> Trabalhos() {
    std::vector<std::string> todos;
    for (auto& fila : FFilas) {
      for (std::string& t : fila->Impressora().Trabalhos()) todos.push_back(std::move(t));
    }
    return todos;
  }
  size_t TrabalhosDoBalcao(int balcao) {
    return FFilas.at(balcao - 1)->Impressora().Trabalhos().size();
  }
  size_t TotalDeTrabalhos() {
    size_t n = 0;
    for (int b = 1; b <= kBalcoes; ++b) n += TrabalhosDoBalcao(b);
    return n;
  }

  // Per item, the number of jobs naming it.
  std::map<int, int> VezesImpresso() {
    std::map<int, int> vezes;
    for (const std::string& t : Trabalhos()) {
      std::set<int> nesteTrabalho;
      for (size_t p = t.find(kPrefixoPrato); p != std::string::npos;
           p = t.find(kPrefixoPrato, p + 1)) {
        const std::string numero = t.substr(p + std::strlen(kPrefixoPrato), 3);
        if (numero.size() == 3 && std::isdigit(static_cast<unsigned char>(numero[0])) &&
            std::isdigit(static_cast<unsigned char>(numero[1])) &&
            std::isdigit(static_cast<unsigned char>(numero[2]))) {
          nesteTrabalho.insert(std::stoi(numero));
        }
      }
      for (int n : nesteTrabalho) ++vezes[n];
    }
    return vezes;
  }

  // Items (products) with impresso = 1, or = 0. Throws while the database
  // is away.
  std::set<int> Itens(bool impressos) {
    TDbQuery q(FBanco->Admin());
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
    const std::set<int> marcados = Itens(true);
    a.pendentes = static_cast<int>(Itens(false).size());
    std::ostringstream d;
    for (int n : FPedidos) {
      const auto it = vezes.find(n);
      const int v = it == vezes.end() ? 0 : it->second;
      if (v > 0) ++a.impressos;
      if (v > 1) {
        ++a.duasVezes;
        d << NomePrato(n) << " printed " << v << " times; ";
      }
      if (v == 0 && marcados.count(n) != 0) {
        ++a.marcadosSemTrabalho;
        d << NomePrato(n) << " marked without a job; ";
      }
    }
    a.detalhes = d.str();
    return a;
  }

  // The unfinished jobs of the private CUPS daemon, as `lpstat -o` lists
  // them. A job whose document never arrived (created just before cupsd
  // went away) stays listed with size 0 and prints nothing.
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
      std::printf("not settled after %.0f s; CUPS jobs:\n%s\n",
                  std::chrono::duration<double>(limite).count(), EstadoCups().lista.c_str());
    }
    return emDia;
  }

  // Prints the numbers of one scenario and checks them.
  void Relatar(const std::string& falha, int pendentesNaFalha, double segundos) {
    TApuracao a;
    try {
      a = Apurar();
    } catch (const std::exception& e) {
      FAIL() << "the database did not answer after the fault: " << e.what() << "\n" << Saida();
    }
    const TEstadoCups cups = EstadoCups();
    std::printf(
        "FAULT %s: pending at fault %d, printed %d of %zu, marked without a job %d, printed "
        "twice %d, still pending %d (%.1f s after the fault cleared); jobs left in CUPS "
        "without a document: %d\n",
        falha.c_str(), pendentesNaFalha, a.impressos, FPedidos.size(), a.marcadosSemTrabalho,
        a.duasVezes, a.pendentes, segundos, cups.semDocumento);
    std::fflush(stdout);
    EXPECT_EQ(a.marcadosSemTrabalho, 0) << a.detalhes;
    EXPECT_LE(a.duasVezes, 1) << a.detalhes;
    EXPECT_EQ(a.pendentes, 0);
    EXPECT_EQ(a.impressos, static_cast<int>(FPedidos.size()));
    if (HasFailure()) ADD_FAILURE() << "output of the controller:\n" << Saida();
  }

  fs::path FPasta;
  fs::path FSaida;
  std::unique_ptr<TCupsdPrivado> FCups;
  std::unique_ptr<TMariaDbPrivado> FBancoServidor;
  std::unique_ptr<TBancoErpTeste> FBanco;
  std::vector<std::unique_ptr<TFilaCupsTeste>> FFilas;
  std::unique_ptr<TControlador> FControlador;
  Relogio::time_point FInicioControlador;
  std::set<int> FPedidos;  // every item asked for
};

// ---- A server fails under the controller -----------------------------------------

enum class TServidor { Banco, Cups };
enum class TGolpe { Matar, Parar, Congelar };
enum class TMomento {
  MeioDaImpressao,  // some tickets printed, many items pending
  Ocioso,           // everything printed; new items come after the fault
};

struct TFalha {
  const char* nome;
  TServidor servidor;
  TGolpe golpe;
  TMomento momento;
};

std::ostream& operator<<(std::ostream& o, const TFalha& f) { return o << f.nome; }

class ServidorFalha : public CozinhaSobFalhas, public ::testing::WithParamInterface<TFalha> {};

TEST_P(ServidorFalha, EveryItemPrintsOnceAfterTheFaultClears) {
  const TFalha falha = GetParam();
  TServidorPrivado& servidor = falha.servidor == TServidor::Banco
                                   ? static_cast<TServidorPrivado&>(*FBancoServidor)
                                   : static_cast<TServidorPrivado&>(*FCups);
  // An idle controller needs only a connection to lose: a few items first.
  Pedir(Pratos(1, falha.momento == TMomento::Ocioso ? kBalcoes * 2 : kItens));
  Iniciar();

  int pendentesNaFalha = 0;
  if (falha.momento == TMomento::MeioDaImpressao) {
    ASSERT_TRUE(EsperarImpressaoEmCurso()) << "no walk got under way; output of the controller:\n"
                                           << Saida();
    pendentesNaFalha = Pendentes();
  } else {
    ASSERT_TRUE(EsperarCozinhaEmDia(kEsperaInicio + kTresCiclos))
        << "the first items did not print; output of the controller:\n"
        << Saida();
  }

  const size_t saidaAntes = Saida().size();
  const auto inicioFalha = Relogio::now();
  switch (falha.golpe) {
    case TGolpe::Matar:
      servidor.Matar();
      break;
    case TGolpe::Parar:
      servidor.Parar();
      break;
    case TGolpe::Congelar:
      servidor.Congelar();
      break;
  }
  if (falha.golpe == TGolpe::Congelar) {
    // The cycle that meets the frozen server must give up and say so.
    const bool relatada =
        EsperarAte([&] { return Saida().find(kMarcaRelato, saidaAntes) != std::string::npos; },
                   kLimiteFalhaRelatada);
    const double aposSegundos = SegundosDesde(inicioFalha);
    EXPECT_TRUE(relatada) << "nothing reported " << kLimiteFalhaRelatada.count()
                          << " s into the freeze; output of the controller:\n"
                          << Saida();
    std::printf("FAULT %s: reported %.1f s into the freeze\n", falha.nome, aposSegundos);
    std::fflush(stdout);
    std::this_thread::sleep_until(inicioFalha + kCongelamentoMinimo);
    servidor.Descongelar();
  } else {
    std::this_thread::sleep_for(kDuracaoFalha);
    ASSERT_NO_THROW(servidor.Retomar());
  }
  ASSERT_TRUE(FControlador->Rodando()) << Saida();

  const auto fimFalha = Relogio::now();
  if (falha.momento == TMomento::Ocioso) {
    // The first cycle after the fault meets a connection that died with it.
    // The test's own connection died too: the first try may fail.
    ASSERT_TRUE(EsperarAte(
        [&] {
          try {
            Pedir(Pratos(kItens + 1, kItens + kItens / 2));
            return true;
          } catch (const std::exception&) {
            return false;
          }
        },
        10s));
  }
  EsperarCozinhaEmDia(kTresCiclos);
  Relatar(falha.nome, pendentesNaFalha, SegundosDesde(fimFalha));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ServidorFalha,
    ::testing::Values(
        TFalha{"MariaDbKilledMidWalk", TServidor::Banco, TGolpe::Matar, TMomento::MeioDaImpressao},
        TFalha{"MariaDbRestartedWhileIdle", TServidor::Banco, TGolpe::Parar, TMomento::Ocioso},
        TFalha{"MariaDbFrozenMidWalk", TServidor::Banco, TGolpe::Congelar,
               TMomento::MeioDaImpressao},
        TFalha{"CupsdStoppedMidWalk", TServidor::Cups, TGolpe::Parar, TMomento::MeioDaImpressao},
        TFalha{"CupsdFrozenMidWalk", TServidor::Cups, TGolpe::Congelar, TMomento::MeioDaImpressao}),
    [](const ::testing::TestParamInfo<TFalha>& info) { return std::string(info.param.nome); });

// ---- A counter's queue disappears ----------------------------------------------------

// Counter 3's queue is deleted while the other counters print: they go on
// printing, cycle after cycle, while it is gone; once it is back (same name,
// same printer) its items print too.
TEST_F(CozinhaSobFalhas, QueueDeletedOtherCountersKeepPrinting) {
  const std::set<int> outros = {1, 2, 4, 5};
  Pedir(Pratos(1, kItens, outros));
  Iniciar();
  ASSERT_TRUE(EsperarImpressaoEmCurso()) << "no walk got under way; output of the controller:\n"
                                         << Saida();

  // Counter 3 has nothing queued yet, so deleting its queue loses no job.
  TFilaCupsTeste& fila3 = *FFilas.at(2);
  const int pendentesNaFalha = Pendentes();
  ASSERT_EQ(std::system(("lpadmin -x " + fila3.Nome() + " >/dev/null 2>&1").c_str()), 0);

  // New items for every counter while the queue is gone: the others'
  // must print, counter 3's must wait.
  const std::vector<int> doBalcao3 = Pratos(kItens + 1, kItens + 50, {3});
  const std::vector<int> dosOutros = Pratos(kItens + 1, kItens + 50, outros);
  Pedir(doBalcao3);
  Pedir(dosOutros);
  const bool outrosImprimiram = EsperarAte(
      [&] {
        const std::map<int, int> vezes = VezesImpresso();
        for (int n : Pratos(1, kItens + 50, outros)) {
          if (vezes.count(n) == 0) return false;
        }
        return true;
      },
      kTresCiclos);
  EXPECT_TRUE(outrosImprimiram)
      << "the other counters stopped while counter 3's queue was gone; output of the "
         "controller:\n"
      << Saida();
  EXPECT_EQ(TrabalhosDoBalcao(3), 0u);
  {
    const std::set<int> pendentes = Itens(false);
    for (int n : doBalcao3) EXPECT_EQ(pendentes.count(n), 1u) << NomePrato(n) << " not pending";
  }
  ASSERT_TRUE(FControlador->Rodando()) << Saida();

  const std::string readicionar = "lpadmin -p " + fila3.Nome() + " -E -v socket://127.0.0.1:" +
                                  std::to_string(fila3.Impressora().Porta()) +
                                  " -m raw >/dev/null 2>&1";
  ASSERT_EQ(std::system(readicionar.c_str()), 0);
  const auto fimFalha = Relogio::now();
  EsperarCozinhaEmDia(kTresCiclos);
  EXPECT_EQ(TrabalhosDoBalcao(3), doBalcao3.size());
  Relatar("QueueDeletedOtherCountersKeepPrinting", pendentesNaFalha, SegundosDesde(fimFalha));
}

// ---- Start-up ------------------------------------------------------------------------------

// A port that is not a number stops the start-up with a message box; the
// session's SIGTERM must still end the program at once, successfully, and
// free the folder's lock.
TEST(ControleImpressaoFaults, SigtermEndsTheProgramWhileAStartUpBoxIsOpen) {
  char modelo[] = "/tmp/pos-faults.XXXXXX";
  ASSERT_NE(::mkdtemp(modelo), nullptr);
  const fs::path pasta = modelo;
  struct TApagar {
    fs::path p;
    ~TApagar() {
      std::error_code ec;
      fs::remove_all(p, ec);
    }
  } apagar{pasta};
  std::unique_ptr<TCupsdPrivado> cups;
  ASSERT_NO_THROW(cups = std::make_unique<TCupsdPrivado>(pasta));

  TDbConnectionParams banco;
  banco.HostName = "127.0.0.1";
  banco.Database = "erp";
  banco.User = "caixa";
  banco.Password = "segredo";
  GravarConfiguracao(pasta / "ERP.INI", banco, "45132x", {});
  const fs::path saida = pasta / "controlador.log";

  TControlador programa(pasta, saida, cups->CupsServer());
  // The box follows the message on standard error.
  const bool mensagem = EsperarAte(
      [&] {
        const std::string s = LerArquivo(saida);
        return s.find("45132x") != std::string::npos || s.find("PORT") != std::string::npos;
      },
      kEsperaInicio);
  ASSERT_TRUE(mensagem) << "no message about the port; output:\n" << LerArquivo(saida);
  ASSERT_TRUE(programa.Rodando()) << LerArquivo(saida);
  std::this_thread::sleep_for(500ms);

  programa.Sinal(SIGTERM);
  ASSERT_TRUE(programa.Esperar(10s)) << "SIGTERM did not end the program in 10 s; output:\n"
                                     << LerArquivo(saida);
  EXPECT_TRUE(WIFEXITED(programa.Status()) && WEXITSTATUS(programa.Status()) == 0)
      << DescreverStatus(programa.Status()) << "\n"
      << LerArquivo(saida);
  EXPECT_FALSE(fs::exists(pasta / ".controle-impressao.lock"));
}

}  // namespace
