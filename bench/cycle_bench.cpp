// One full polling cycle (twenty setting look-ups, ten selections, the
// table monitor over 50 tables, a handful of tickets printed and marked)
// against an ERP holding 10 thousand and 1 million printed historical items.
//
// Needs the test MariaDB server, and a CUPS daemon for the tickets:
//   eval "$(scripts/servers/mariadb start /tmp/bench-db)"
//   eval "$(scripts/servers/cups start /tmp/bench-cups)"    # optional
//   build/<dir>/bench/cycle_bench
//   scripts/servers/cups stop /tmp/bench-cups; scripts/servers/mariadb stop /tmp/bench-db
// Each history runs twice: without printers (every ticket is refused, so the
// cycle is the database work alone) and printing through a CUPS raw queue.
//
// Counters: "statements" sent per cycle, "items_printed" per cycle.
// Building the 1-million-item history takes a minute or two.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "db/database.h"
#include "dispatch/counter_status.h"
#include "dispatch/polling_cycle.h"
#include "dispatch/window_port.h"
#include "posprinter/pos_printer.h"

namespace {

std::string Variavel(const char* nome) {
  const char* v = std::getenv(nome);
  if (v == nullptr || *v == 0) {
    throw std::runtime_error(std::string(nome) +
                             " is not set: start scripts/servers/mariadb and eval its output");
  }
  return v;
}

// db/erp_schema.sql of the source tree this program was built from.
std::string ArquivoEsquema() {
  std::string fonte = __FILE__;  // .../bench/cycle_bench.cpp
  fonte = fonte.substr(0, fonte.rfind('/'));
  return fonte.substr(0, fonte.rfind('/') + 1) + "db/erp_schema.sql";
}

// A printer that swallows every job: a loopback listener reading each
// connection to its end.
class TImpressoraMuda {
 public:
  TImpressoraMuda() {
    FSocket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (FSocket < 0 || ::bind(FSocket, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(FSocket, 16) != 0 ||
        ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    FPorta = ntohs(a.sin_port);
    FThread = std::thread([this] {
      char buf[8192];
      while (!FParar) {
        pollfd p{FSocket, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const int c = ::accept(FSocket, nullptr, nullptr);
        if (c < 0) continue;
        while (::recv(c, buf, sizeof buf, 0) > 0) {
        }
        ::close(c);
      }
    });
  }
  ~TImpressoraMuda() {
    FParar = true;
    FThread.join();
    ::close(FSocket);
  }
  int Porta() const { return FPorta; }

 private:
  int FSocket = -1;
  int FPorta = 0;
  std::atomic<bool> FParar{false};
  std::thread FThread;
};

class TJanelaBench : public TJanelaControle {
 public:
  std::string impressora;
  std::string erro;
  std::string Empresa() const override { return "1"; }
  std::string Impressora(int) const override { return impressora; }
  std::string Modelo(int) const override { return "EPSON"; }
  bool AgruparMesa(int balcao) const override { return balcao == 2; }
  bool AgruparDelivery(int) const override { return false; }
  void RelatarCiclo(const TRelatorioCiclo& r) override {
    erro = r.Erro;
    for (const auto& f : r.Falhas()) erro += (erro.empty() ? "" : "; ") + f.Texto;
  }
  void ProcessarEventos() override {}
  void AtivarTimer(bool) override {}
};

// One ERP database with `historico` printed items spread over a year and 50
// tables, plus the pending items that every cycle prints.
class TErpBench {
 public:
  explicit TErpBench(int64_t historico) {
    TDbConnectionParams p;
    p.HostName = Variavel("POS_TEST_MYSQL_HOST");
    p.Port = std::stoi(Variavel("POS_TEST_MYSQL_PORT"));
    p.User = Variavel("POS_TEST_MYSQL_USER");
    p.Password = Variavel("POS_TEST_MYSQL_PASSWORD");
    FServidor = p;
    FNome = "bench_" + std::to_string(::getpid()) + "_" + std::to_string(historico);
    TDbConnection raiz(p);
    raiz.Execute("drop database if exists " + FNome);
    raiz.Execute("create database " + FNome + " character set utf8mb4");
    p.Database = FNome;
    FParams = p;
    TDbConnectionParams carga = p;
    carga.ReadTimeout = 0;  // building the history may take minutes
    carga.WriteTimeout = 0;
    FAdmin.Configure(carga);

    std::ifstream f(ArquivoEsquema());
    if (!f) throw std::runtime_error("cannot read " + ArquivoEsquema());
    std::ostringstream s;
    s << f.rdbuf();
    // The tables first, the secondary indexes once the history is in: the
    // same indexes, built much faster over a loaded table.
    std::vector<std::string> indices;
    for (const std::string& comando : TDbScriptRunner::Split(s.str())) {
      if (comando.find("CREATE INDEX") != std::string::npos) {
        indices.push_back(comando);
      } else {
        FAdmin.Execute(comando);
      }
    }

    Exec("insert into parametros values (1, 'Cantina São João', 0, null, 4)");
    Exec("insert into parametros_producao values (1, 'S')");
    Exec("insert into parametrizacao (campo, valor, empresa) values "
         "('IMPRIME_CANCELADOS_BALCAO', 'S', 1), ('IMPRIME_FINALIZADOS', 'N', 1)");
    Exec("insert into subgrupo values (1, 1, 1), (2, 2, 1), (3, 3, 1), (4, 4, 1), (5, 5, 1)");
    Exec("insert into produto (codigo, nome, subgrupo) select seq, concat('PRODUTO ', seq), "
         "1 + seq % 5 from seq_1_to_200");
    Exec("insert into usuario values (1, 'ana'), (2, 'bia')");
    Exec("insert into mesa (codigo, nome, status) select seq, concat('M', seq), "
         "elt(1 + seq % 4, 'L', 'C', 'P', 'F') from seq_1_to_50");
    // The history: printed items of the last year, most finished, some
    // cancelled; inserted in slices so that no statement runs for minutes.
    for (int64_t ini = 1; ini <= historico; ini += 100000) {
      const int64_t fim = std::min(historico, ini + 99999);
      Exec("insert into items_atendimento (data, mesa, pedido, status, produto, nomeproduto, "
           "quantidade, entregue, hora_pedido, hora_entregue, usuario, cod, tipo, tela, impresso, "
           "tipoatendimento, status_integracao) "
           "select current_date - interval (seq % 365) day, 1 + seq % 50, 0, "
           "if(seq % 20 = 0, 'C', 'F'), 1 + seq % 200, 'ITEM', 1, 1, '12:00', '12:05', "
           "1 + seq % 2, seq div 3, elt(1 + seq % 4, 'P', 'D', 'B', 'V'), 'GARCOM', 1, 4, 'A' "
           "from seq_" + std::to_string(ini) + "_to_" + std::to_string(fim));
    }
    for (const std::string& comando : indices) FAdmin.Execute(comando);
    Exec("analyze table items_atendimento");
    // The handful of pending items every cycle prints: table orders on
    // counters 1 and 2 (grouped there), a delivery and a take-away, and an
    // open and an "X" item of today that the monitor counts.
    const char* pendentes[] = {
        "(current_date, 3, 0, 'A', 1, 'PIZZA', 1, 0, '19:00', 1, 700, 'P', 'GARCOM', 0)",
        "(current_date, 3, 0, 'A', 2, 'SUCO', 2, 0, '19:00', 1, 700, 'P', 'GARCOM', 0)",
        "(current_date, 7, 0, 'A', 6, 'PASTEL', 1, 0, '19:01', 2, 701, 'P', 'GARCOM', 0)",
        "(current_date, 8, 0, 'A', 7, 'AGUA', 1, 0, '19:01', 2, 701, 'P', 'GARCOM', 0)",
        "(current_date, null, 0, 'A', 3, 'LANCHE', 1, 0, '19:02', 1, 702, 'D', 'GARCOM', 0)",
        "(current_date, null, 0, 'A', 11, 'SORVETE', 1, 0, '19:03', 1, 703, 'V', 'GARCOM', 0)",
        "(current_date, 9, 0, 'X', 11, 'SORVETE', 1, 0, '19:03', 1, 704, 'P', 'GARCOM', 0)",
    };
    for (const char* v : pendentes) {
      FAdmin.Execute(
          "insert into items_atendimento (data, mesa, pedido, status, produto, nomeproduto, "
          "quantidade, entregue, hora_pedido, usuario, cod, tipo, tela, impresso) values " +
          std::string(v));
      FPendentes += (FPendentes.empty() ? "" : ", ") + std::to_string(FAdmin.LastInsertId());
    }
  }
  ~TErpBench() {
    FAdmin.Disconnect();
    try {
      TDbConnection raiz(FServidor);
      raiz.Execute("drop database if exists " + FNome);
    } catch (const std::exception&) {
    }
  }

  // Items of the handful printed by the last cycle.
  int64_t Impressos() {
    return std::stoll(DbSelectValue(FAdmin, "select count(*) from items_atendimento where impresso = 1 "
                                            "and codigo in (" + FPendentes + ")"));
  }
  // Makes the handful of items pending again.
  void Rearmar() {
    Exec("update items_atendimento set impresso = 0, entregue = 0, hora_entregue = null "
         "where codigo in (" + FPendentes + ")");
  }
  const TDbConnectionParams& Params() const { return FParams; }
  void Exec(const std::string& sql) { FAdmin.Execute(sql); }

 private:
  TDbConnectionParams FServidor;
  TDbConnectionParams FParams;
  std::string FNome;
  TDbConnection FAdmin;
  std::string FPendentes;
};

// One database per history size, built at its first use and dropped when
// the program ends.
TErpBench& Erp(int64_t historico) {
  static std::map<int64_t, std::unique_ptr<TErpBench>> bancos;
  auto& b = bancos[historico];
  if (!b) b = std::make_unique<TErpBench>(historico);
  return *b;
}

// Arguments: the history size; 1 to print the tickets through a CUPS queue,
// 0 to leave the counters without a printer (the database work alone).
void BM_CicloCompleto(benchmark::State& state) {
  const int64_t historico = state.range(0);
  const bool imprimindo = state.range(1) != 0;
  TErpBench* erp = nullptr;
  try {
    erp = &Erp(historico);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }

  TJanelaBench janela;
  std::unique_ptr<TImpressoraMuda> impressora;
  std::string fila;
  if (imprimindo) {
    if (std::getenv("CUPS_SERVER") == nullptr) {
      state.SkipWithError("CUPS_SERVER is not set: start scripts/servers/cups and eval its output");
      return;
    }
    impressora = std::make_unique<TImpressoraMuda>();
    fila = "bench_" + std::to_string(::getpid());
    const std::string cmd = "lpadmin -p " + fila + " -E -v socket://127.0.0.1:" +
                            std::to_string(impressora->Porta()) + " -m raw >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("lpadmin failed");
      return;
    }
    janela.impressora = fila;
  }

  TDbConnection conexao(erp->Params());
  TPosPrinter PosPrinter1;
  TDespachoCozinha despacho(janela, conexao, PosPrinter1);
  despacho.Timer1Timer();  // opens the parameters and settles the tables

  uint64_t comandos = 0;
  int64_t impressos = 0;
  for (auto _ : state) {
    state.PauseTiming();
    erp->Rearmar();
    const uint64_t antes = despacho.ComandosEnviados();
    state.ResumeTiming();
    despacho.Timer1Timer();
    state.PauseTiming();
    comandos += despacho.ComandosEnviados() - antes;
    impressos += erp->Impressos();
    if (!janela.erro.empty()) {
      state.SkipWithError(janela.erro.c_str());
      break;
    }
    state.ResumeTiming();
  }
  if (!fila.empty()) {
    const std::string cmd = "lpadmin -x " + fila + " >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) {
      // Left in the private daemon, which is thrown away.
    }
  }
  state.counters["statements"] =
      benchmark::Counter(static_cast<double>(comandos), benchmark::Counter::kAvgIterations);
  state.counters["items_printed"] =
      benchmark::Counter(static_cast<double>(impressos), benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_CicloCompleto)
    ->ArgNames({"history", "printing"})
    ->ArgsProduct({{10000, 1000000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
