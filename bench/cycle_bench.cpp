// The polling cycle at rush hour, against the test MariaDB server and a
// CUPS raw queue whose printer swallows every job:
//   BM_Ciclo          one full cycle printing every pending item (one ticket
//                     each) for 50 or 500 tables, 0, 100 or 1000 pending
//                     items, and an item history of 10 thousand or 1 million
//                     printed items spread over a year.
//   BM_CustoPorTicket what one more ticket costs the dispatch (selection,
//                     composition, engine, queue, marking), beside the bare
//                     libcups sequence cupsCreateJob, cupsStartDocument,
//                     cupsWriteRequestData, cupsFinishDocument on a
//                     connection opened once, sending the same bytes; both
//                     measured in the same iterations, one after the other.
//
// Run it by hand on a Release build:
//   eval "$(scripts/servers/mariadb start /tmp/bench-db)"
//   eval "$(scripts/servers/cups start /tmp/bench-cups)"
//   build/<dir>/bench/cycle_bench
//   scripts/servers/cups stop /tmp/bench-cups; scripts/servers/mariadb stop /tmp/bench-db
// Building the 1-million-item history takes a minute or two.
//
// Counters: statements sent and items printed per cycle, ms per printed
// ticket; for BM_CustoPorTicket, ms per ticket of the dispatch and of the
// bare sequence, and their ratio.
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "db/database.h"
#include "device/cups_library.h"
#include "device/device_raw.h"
#include "dispatch/counter_status.h"
#include "dispatch/polling_cycle.h"
#include "dispatch/window_port.h"
#include "posprinter/pos_printer.h"
#include "tests/support/raw_queue.h"

namespace pos::dispatch {

namespace {

using Relogio = std::chrono::steady_clock;

double Ms(Relogio::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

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

class TJanelaBench : public TJanelaControle {
 public:
  std::string impressora;
  std::string erro;
  std::string Empresa() const override { return "1"; }
  std::string Impressora(int) const override { return impressora; }
  std::string Modelo(int) const override { return "EPSON"; }
  bool AgruparMesa(int) const override { return false; }
  bool AgruparDelivery(int) const override { return false; }
  void RelatarCiclo(const TRelatorioCiclo& r) override {
    erro = r.Erro;
    for (const auto& f : r.Falhas()) erro += (erro.empty() ? "" : "; ") + f.Texto;
  }
  void ProcessarEventos() override {}
  void AtivarTimer(bool) override {}
};

// One ERP database: `mesas` tables in the usual statuses, `historico`
// printed items spread over a year, and the pending items of the moment.
class TErpBench {
 public:
  TErpBench(int64_t historico, int mesas) {
    db::TDbConnectionParams p;
    p.HostName = Variavel("POS_TEST_MYSQL_HOST");
    p.Port = std::stoi(Variavel("POS_TEST_MYSQL_PORT"));
    p.User = Variavel("POS_TEST_MYSQL_USER");
    p.Password = Variavel("POS_TEST_MYSQL_PASSWORD");
    FServidor = p;
    FNome = "bench_" + std::to_string(::getpid()) + "_" + std::to_string(historico) + "_" +
            std::to_string(mesas);
    db::TDbConnection raiz(p);
    raiz.Execute("drop database if exists " + FNome);
    raiz.Execute("create database " + FNome + " character set utf8mb4");
    p.Database = FNome;
    FParams = p;
    db::TDbConnectionParams carga = p;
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
    for (const std::string& comando : db::TDbScriptRunner::Split(s.str())) {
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
         "elt(1 + seq % 4, 'L', 'C', 'P', 'F') from seq_1_to_" + std::to_string(mesas));
    // The history: printed items of the last year, most finished, some
    // cancelled; inserted in slices so that no statement runs for minutes.
    for (int64_t ini = 1; ini <= historico; ini += 100000) {
      const int64_t fim = std::min(historico, ini + 99999);
      Exec("insert into items_atendimento (data, mesa, pedido, status, produto, nomeproduto, "
           "quantidade, entregue, hora_pedido, hora_entregue, usuario, cod, tipo, tela, impresso, "
           "tipoatendimento, status_integracao) "
           "select current_date - interval (seq % 365) day, 1 + seq % " + std::to_string(mesas) +
           ", 0, if(seq % 20 = 0, 'C', 'F'), 1 + seq % 200, 'ITEM', 1, 1, '12:00', '12:05', "
           "1 + seq % 2, seq div 3, elt(1 + seq % 4, 'P', 'D', 'B', 'V'), 'GARCOM', 1, 4, 'A' "
           "from seq_" + std::to_string(ini) + "_to_" + std::to_string(fim));
    }
    for (const std::string& comando : indices) FAdmin.Execute(comando);
    Exec("analyze table items_atendimento");
    FMesas = mesas;
  }
  ~TErpBench() {
    FAdmin.Disconnect();
    try {
      db::TDbConnection raiz(FServidor);
      raiz.Execute("drop database if exists " + FNome);
    } catch (const std::exception&) {
    }
  }

  // `n` pending items of today, each its own ticket: table orders of every
  // table and, one in four, a delivery, a counter or a take-away order,
  // spread over the five counters. Replaces the pending items of before.
  void DefinirPendentes(int n) {
    if (FUltimo >= FPrimeiro) {
      Exec("delete from items_atendimento where codigo between " + std::to_string(FPrimeiro) +
           " and " + std::to_string(FUltimo));
    }
    FPrimeiro = 1;
    FUltimo = 0;
    if (n == 0) return;
    Exec("insert into items_atendimento (data, mesa, pedido, status, produto, nomeproduto, "
         "quantidade, entregue, hora_pedido, usuario, cod, tipo, tela, impresso) "
         "select current_date, if(seq % 4 = 0, null, 1 + seq % " + std::to_string(FMesas) +
         "), 0, 'A', 1 + seq % 200, concat('PRATO DO DIA ', seq), 1, 0, '19:00', 1 + seq % 2, "
         "100000 + seq, if(seq % 4 = 0, elt(1 + seq % 3, 'D', 'B', 'V'), 'P'), 'GARCOM', 0 "
         "from seq_1_to_" + std::to_string(n));
    FPrimeiro = static_cast<int64_t>(FAdmin.LastInsertId());
    FUltimo = FPrimeiro + n - 1;
  }
  // Pending items the last cycles printed.
  int64_t Impressos() {
    if (FUltimo < FPrimeiro) return 0;
    return std::stoll(db::DbSelectValue(FAdmin,
                                        "select count(*) from items_atendimento where impresso = 1 "
                                        "and codigo between " +
                                            Faixa()));
  }
  // Makes the pending items pending again.
  void Rearmar() {
    if (FUltimo < FPrimeiro) return;
    Exec("update items_atendimento set impresso = 0, entregue = 0, hora_entregue = null "
         "where codigo between " + Faixa());
  }
  const db::TDbConnectionParams& Params() const { return FParams; }
  void Exec(const std::string& sql) { FAdmin.Execute(sql); }

 private:
  std::string Faixa() const { return std::to_string(FPrimeiro) + " and " + std::to_string(FUltimo); }

  db::TDbConnectionParams FServidor;
  db::TDbConnectionParams FParams;
  std::string FNome;
  db::TDbConnection FAdmin;
  int FMesas = 0;
  int64_t FPrimeiro = 1;
  int64_t FUltimo = 0;
};

// One database per history and number of tables, built at its first use
// and dropped when the program ends.
TErpBench& Erp(int64_t historico, int mesas) {
  static std::map<std::pair<int64_t, int>, std::unique_ptr<TErpBench>> bancos;
  auto& b = bancos[{historico, mesas}];
  if (!b) b = std::make_unique<TErpBench>(historico, mesas);
  return *b;
}

// Waits (up to two minutes) until cupsd has delivered every job of the
// queue: the jobs of one measurement must not slow the next one down.
void EsperarVazia(const TFilaCupsTeste& fila) {
  for (int i = 0; i < 2400; ++i) {
    if (device::TDeviceRaw::EstadoFila(fila.Nome()).TrabalhosRetidos == 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// Arguments: history size, tables, pending items (each printed as a ticket
// of its own through the queue).
void BM_Ciclo(benchmark::State& state) {
  const int64_t historico = state.range(0);
  const int mesas = static_cast<int>(state.range(1));
  const int pendentes = static_cast<int>(state.range(2));
  TErpBench* erp = nullptr;
  std::unique_ptr<TFilaCupsTeste> fila;
  try {
    erp = &Erp(historico, mesas);
    erp->DefinirPendentes(pendentes);
    fila = std::make_unique<TFilaCupsTeste>("bench");
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  TJanelaBench janela;
  janela.impressora = fila->Nome();
  db::TDbConnection conexao(erp->Params());
  posprinter::TPosPrinter PosPrinter1;
  TDespachoCozinha despacho(janela, conexao, PosPrinter1);
  despacho.Timer1Timer();  // takes control, opens the parameters and settles the tables

  uint64_t comandos = 0;
  int64_t impressos = 0;
  for (auto _ : state) {
    state.PauseTiming();
    erp->Rearmar();
    EsperarVazia(*fila);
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
  state.counters["statements"] =
      benchmark::Counter(static_cast<double>(comandos), benchmark::Counter::kAvgIterations);
  state.counters["items_printed"] =
      benchmark::Counter(static_cast<double>(impressos), benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_Ciclo)
    ->ArgNames({"history", "tables", "pending"})
    ->ArgsProduct({{10000}, {50, 500}, {0, 100, 1000}})
    ->ArgsProduct({{1000000}, {50}, {0, 100}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();

// The dispatch's cost of one more ticket: a cycle printing 100 tickets
// less an idle cycle, per ticket; beside it the bare libcups sequence
// sending the same ticket 100 times on a connection opened once.
void BM_CustoPorTicket(benchmark::State& state) {
  constexpr int kTickets = 100;
  TErpBench* erp = nullptr;
  std::unique_ptr<TFilaCupsTeste> fila;
  try {
    erp = &Erp(10000, 50);
    erp->DefinirPendentes(kTickets);
    fila = std::make_unique<TFilaCupsTeste>("bench");
    device::Cups();
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  TJanelaBench janela;
  janela.impressora = fila->Nome();
  db::TDbConnection conexao(erp->Params());
  posprinter::TPosPrinter PosPrinter1;
  TDespachoCozinha despacho(janela, conexao, PosPrinter1);
  despacho.Timer1Timer();  // prints the tickets once: the bytes of one of them
  const std::vector<std::string> trabalhos =
      fila->Impressora().EsperarTrabalhos(1, std::chrono::seconds(10));
  const std::string bytes = trabalhos.empty() ? std::string() : trabalhos.front();
  if (bytes.empty() || !janela.erro.empty()) {
    state.SkipWithError(("no ticket reached the printer: " + janela.erro).c_str());
    return;
  }

  const device::TBibliotecaCups& C = device::Cups();
  http_t* http = C.httpConnect2(C.cupsServer(), C.ippPort(), nullptr, AF_UNSPEC, C.cupsEncryption(),
                                1, 30000, nullptr);
  if (http == nullptr) {
    state.SkipWithError("cannot connect to cupsd");
    return;
  }
  const char* nome = fila->Nome().c_str();

  Relogio::duration cheio{}, ocioso{}, puro{};
  int64_t impressos = 0;
  for (auto _ : state) {
    erp->Rearmar();
    EsperarVazia(*fila);
    auto t0 = Relogio::now();
    despacho.Timer1Timer();
    auto t1 = Relogio::now();
    impressos += erp->Impressos();
    EsperarVazia(*fila);
    auto t2 = Relogio::now();
    despacho.Timer1Timer();  // nothing left to print
    auto t3 = Relogio::now();
    for (int i = 0; i < kTickets; ++i) {
      const int job = C.cupsCreateJob(http, nome, "TDevice", 0, nullptr);
      if (job == 0 ||
          C.cupsStartDocument(http, nome, job, "TDevice", CUPS_FORMAT_RAW, 1) != HTTP_STATUS_CONTINUE ||
          C.cupsWriteRequestData(http, bytes.data(), bytes.size()) != HTTP_STATUS_CONTINUE ||
          C.cupsFinishDocument(http, nome) > IPP_STATUS_OK_EVENTS_COMPLETE) {
        state.SkipWithError(C.cupsLastErrorString());
        break;
      }
    }
    auto t4 = Relogio::now();
    cheio += t1 - t0;
    ocioso += t3 - t2;
    puro += t4 - t3;
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    if (!janela.erro.empty()) {
      state.SkipWithError(janela.erro.c_str());
      break;
    }
  }
  C.httpClose(http);
  const double n = static_cast<double>(state.iterations()) * kTickets;
  const double despachoMs = (Ms(cheio) - Ms(ocioso)) / n;
  const double puroMs = Ms(puro) / n;
  state.counters["dispatch_ms_per_ticket"] = despachoMs;
  state.counters["bare_cups_ms_per_ticket"] = puroMs;
  state.counters["ratio"] = despachoMs / puroMs;
  state.counters["items_printed"] =
      benchmark::Counter(static_cast<double>(impressos), benchmark::Counter::kAvgIterations);
  state.counters["ticket_bytes"] = static_cast<double>(bytes.size());
}

BENCHMARK(BM_CustoPorTicket)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseManualTime();

}  // namespace

}  // namespace pos::dispatch

BENCHMARK_MAIN();
