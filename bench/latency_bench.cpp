// How soon a ticket starts, and what an idle controller costs.
//
// Runs the shipped controle-impressao (the one built beside this program)
// against a private MariaDB server and CUPS daemon, with every counter on one
// raw queue whose loopback printer notes when each job's first byte arrives.
// For the fast lane on (SONDA_MS=1000) and off (SONDA_MS=0), with the regular
// cycle every ten seconds:
//   - latency: items inserted one at a time at random moments spread over a
//     span (20 over 60 s by default) while the controller is otherwise idle;
//     from the moment the insert is sent to the first byte of the item's
//     ticket at the printer; p50, p95 (nearest rank) and max;
//   - idle cost: with nothing pending, the server's Questions and Com_select
//     counters and the controller's CPU time (user + system, from
//     /proc/<pid>/stat) over a window (120 s by default); the program's own
//     reading of the counters is left out.
//
//   latency_bench [--insertions N] [--spread-seconds S] [--idle-seconds S]
//
// It needs what the tests need: mariadb-server and cups installed, and lpadmin
// able to manage the private daemon.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/integration/erp_database.h"
#include "tests/support/controle_impressao.h"
#include "tests/support/private_servers.h"
#include "tests/support/raw_queue.h"

using namespace pos::db;

namespace {

using namespace std::chrono_literals;
using namespace controle;
namespace fs = std::filesystem;

constexpr int kIntervaloMs = 10000;

// The first byte of the first job naming product n, if one came.
bool PrimeiroByte(TImpressoraLoopback& impressora, int n, Relogio::time_point& quando) {
  for (const TImpressoraLoopback::TTrabalho& t : impressora.TrabalhosComHora()) {
    for (int p : PratosDoTrabalho(t.Dados)) {
      if (p == n) {
        quando = t.PrimeiroByte;
        return true;
      }
    }
  }
  return false;
}

struct TOpcoes {
  int insercoes = 20;
  int espalharSegundos = 60;
  int ociosoSegundos = 120;
};

// The server's Com_select and Questions counters, in one statement.
struct TContadores {
  long long selects = 0;
  long long perguntas = 0;
};
TContadores LerContadores(TDbConnection& banco) {
  const std::string v = DbSelectValue(
      banco,
      "select concat(sum(if(variable_name = 'COM_SELECT', variable_value, 0)), ' ', "
      "sum(if(variable_name = 'QUESTIONS', variable_value, 0))) from "
      "information_schema.global_status where variable_name in ('COM_SELECT', 'QUESTIONS')");
  TContadores c;
  if (std::sscanf(v.c_str(), "%lld %lld", &c.selects, &c.perguntas) != 2) {
    throw std::runtime_error("unexpected status counters: " + v);
  }
  return c;
}

double Percentil(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const size_t rank = static_cast<size_t>(std::ceil(p / 100.0 * static_cast<double>(v.size())));
  return v.at(std::max<size_t>(rank, 1) - 1);
}

class TBancada {
 public:
  TBancada(const fs::path& pasta, const TOpcoes& opcoes) : FPasta(pasta), FOpcoes(opcoes) {
    FCups = std::make_unique<TCupsdPrivado>(pasta);
    FMariaDb = std::make_unique<TMariaDbPrivado>(pasta);
    FCups->ExportarAmbiente();
    FMariaDb->ExportarAmbiente();
    FBanco = std::make_unique<TBancoErpTeste>();
    SemearCozinha(FBanco->Admin(), 999);
    // Every counter on one queue whose printer notes when each job's first
    // byte arrives.
    FFila = std::make_unique<TFilaCupsTeste>("lat");
  }

  void Medir(const char* nome, int sondaMs) {
    const fs::path pasta = FPasta / nome;
    fs::create_directories(pasta);
    TSecaoControle ajustes;
    ajustes.IntervaloMs = kIntervaloMs;
    ajustes.TempoLimiteBanco = 10;
    ajustes.TempoLimiteImpressao = 10;
    ajustes.AlertaRetido = 120;
    ajustes.SondaMs = sondaMs;
    GravarConfiguracao(pasta / "ERP.INI", FBanco->Params(), std::to_string(FBanco->Params().Port),
                       std::vector<std::string>(kBalcoes, FFila->Nome()), ajustes);
    TControlador controlador(pasta, FPasta / (std::string(nome) + ".log"), FCups->CupsServer());

    // The first cycle comes one interval after start; a ticket then means
    // the controller is up, connected and active.
    const int aquecimento = ProximoPrato();
    PedirItens(FBanco->Admin(), {aquecimento});
    Relogio::time_point quando;
    if (!EsperarAte([&] { return PrimeiroByte(FFila->Impressora(), aquecimento, quando); }, 90s)) {
      throw std::runtime_error(std::string("no ticket from the controller (") + nome + "):\n" +
                               LerArquivo(FPasta / (std::string(nome) + ".log")));
    }

    // Latency: one insertion at a random moment in each slot of the span.
    std::mt19937 gerador(std::random_device{}());
    const auto fatia = std::chrono::duration<double>(FOpcoes.espalharSegundos) / FOpcoes.insercoes;
    std::uniform_real_distribution<double> dentro(0.0, 1.0);
    const auto inicio = Relogio::now();
    std::map<int, Relogio::time_point> pedidos;
    for (int i = 0; i < FOpcoes.insercoes; ++i) {
      std::this_thread::sleep_until(
          inicio + std::chrono::duration_cast<Relogio::duration>(fatia * (i + dentro(gerador))));
      const int n = ProximoPrato();
      pedidos[n] = Relogio::now();
      PedirItens(FBanco->Admin(), {n});
    }
    std::vector<double> latencias;
    for (const auto& [n, pedido] : pedidos) {
      if (!EsperarAte([&] { return PrimeiroByte(FFila->Impressora(), n, quando); }, 60s, 10ms)) {
        throw std::runtime_error(NomePrato(n) + " never printed");
      }
      latencias.push_back(std::chrono::duration<double>(quando - pedido).count());
    }
    std::printf(
        "latency, fast lane %s (SONDA_MS=%d, INTERVALO_MS=%d): %d insertions over %d s, from "
        "the insert to the ticket's first byte: p50 %.3f s, p95 %.3f s, max %.3f s\n",
        nome, sondaMs, kIntervaloMs, FOpcoes.insercoes, FOpcoes.espalharSegundos,
        Percentil(latencias, 50), Percentil(latencias, 95), Percentil(latencias, 100));
    std::fflush(stdout);

    // Idle: nothing pending; the window starts once the last ticket's
    // cycle is surely over.
    std::this_thread::sleep_for(2s);
    const TContadores antes = LerContadores(FBanco->Admin());
    const double cpuAntes = controlador.TempoCpu();
    const auto inicioOcioso = Relogio::now();
    std::this_thread::sleep_for(std::chrono::seconds(FOpcoes.ociosoSegundos));
    const TContadores depois = LerContadores(FBanco->Admin());
    const double cpuDepois = controlador.TempoCpu();
    const double segundos = SegundosDesde(inicioOcioso);
    // The second reading is one statement of this program's, a select.
    const double perguntas = static_cast<double>(depois.perguntas - antes.perguntas - 1) / segundos;
    const double selects = static_cast<double>(depois.selects - antes.selects - 1) / segundos;
    std::printf(
        "idle, fast lane %s: %.0f s: %.2f statements/s (Questions), %.2f selects/s "
        "(Com_select); controller CPU %.2f s (%.3f %% of one core)\n",
        nome, segundos, perguntas, selects, cpuDepois - cpuAntes,
        100.0 * (cpuDepois - cpuAntes) / segundos);
    std::fflush(stdout);
    controlador.Matar();
  }

 private:
  int ProximoPrato() { return ++FPrato; }

  fs::path FPasta;
  TOpcoes FOpcoes;
  std::unique_ptr<TCupsdPrivado> FCups;
  std::unique_ptr<TMariaDbPrivado> FMariaDb;
  std::unique_ptr<TBancoErpTeste> FBanco;
  std::unique_ptr<TFilaCupsTeste> FFila;
  int FPrato = 0;
};

bool LerOpcao(int& i, int argc, char** argv, const char* nome, int& valor) {
  if (std::strcmp(argv[i], nome) != 0 || i + 1 >= argc) return false;
  valor = std::atoi(argv[++i]);
  return valor > 0;
}

}  // namespace

int main(int argc, char** argv) {
  TOpcoes opcoes;
  for (int i = 1; i < argc; ++i) {
    if (!LerOpcao(i, argc, argv, "--insertions", opcoes.insercoes) &&
        !LerOpcao(i, argc, argv, "--spread-seconds", opcoes.espalharSegundos) &&
        !LerOpcao(i, argc, argv, "--idle-seconds", opcoes.ociosoSegundos)) {
      std::fprintf(stderr,
                   "usage: %s [--insertions N] [--spread-seconds S] [--idle-seconds S]\n",
                   argv[0]);
      return 2;
    }
  }
  char modelo[] = "/tmp/pos-latency.XXXXXX";
  if (::mkdtemp(modelo) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path pasta = modelo;
  // The CUPS backends run as lp and must reach the spool inside.
  ::chmod(pasta.c_str(), 0755);
  int resultado = 0;
  try {
    TBancada bancada(pasta, opcoes);
    bancada.Medir("on", 1000);
    bancada.Medir("off", 0);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "latency_bench: %s\n", e.what());
    resultado = 1;
  }
  std::error_code ec;
  fs::remove_all(pasta, ec);
  return resultado;
}
