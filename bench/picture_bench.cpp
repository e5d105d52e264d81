// The picture of the paper: drawing a kitchen ticket (the pizza ticket of
// tests/fixtures, encoded for the EPSON model) and the peak memory of
// "posprint preview --png" writing its PNG.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/paper_picture.h"

namespace pos::tools {

namespace {

std::string Ler(const std::string& AArquivo) {
  std::ifstream f(AArquivo, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The ticket's bytes, as posprint encode writes them.
const AnsiString& Ticket() {
  static const AnsiString bytes = [] {
    const std::string bin = "/tmp/picture_bench_" + std::to_string(getpid()) + ".bin";
    const std::string cmd = std::string(POSPRINT_BIN) + " encode --model EPSON " + POS_SOURCE_DIR +
                            "/tests/fixtures/kitchen_ticket_pizza.txt > " + bin;
    if (std::system(cmd.c_str()) != 0) return AnsiString();
    AnsiString b = Ler(bin);
    std::remove(bin.c_str());
    return b;
  }();
  return bytes;
}

void BM_DesenharTicket(benchmark::State& state) {
  const AnsiString& job = Ticket();
  if (job.empty()) {
    state.SkipWithError("posprint encode failed");
    return;
  }
  TPreviewOptions o;
  for (auto _ : state) benchmark::DoNotOptimize(DesenharJob(job, o));
  state.counters["bytes_do_job"] = static_cast<double>(job.size());
}
BENCHMARK(BM_DesenharTicket)->Unit(benchmark::kMillisecond);

// One run of "posprint preview --png" on the ticket; its peak resident
// memory as the kernel counts it.
void BM_PicoMemoriaPreviewPng(benchmark::State& state) {
  const std::string bin = "/tmp/picture_bench_pico.bin";
  const std::string png = "/tmp/picture_bench_pico.png";
  { std::ofstream(bin, std::ios::binary) << Ticket(); }
  long pico = 0;
  for (auto _ : state) {
    const pid_t pid = fork();
    if (pid == 0) {
      execl(POSPRINT_BIN, "posprint", "preview", "--png", png.c_str(), bin.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int st = 0;
    struct rusage ru {};
    wait4(pid, &st, 0, &ru);
    if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) state.SkipWithError("posprint preview --png failed");
    pico = std::max(pico, ru.ru_maxrss);
  }
  state.counters["pico_kB"] = static_cast<double>(pico);
  std::remove(bin.c_str());
  std::remove(png.c_str());
}
BENCHMARK(BM_PicoMemoriaPreviewPng)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace pos::tools

BENCHMARK_MAIN();
