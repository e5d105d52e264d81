// Cost of <bmp> drawings and image files through the engine: EPSON model,
// a drawing of 576-dot lines (a full receipt width) of 100 and 10 000
// lines, and the shape a hostile ticket would use (one long first line
// over thousands of one-dot lines), which is refused before anything is
// built. Run by hand:
//   build/<dir>/bench/image_bench
// Counters: dots per second of drawing, ticket bytes per second.
#include <benchmark/benchmark.h>

#include <string>

#include "escpos/raster_image.h"
#include "posprinter/pos_printer.h"

namespace pos::posprinter {

namespace {

std::string Desenho(int ALinhas) {
  std::string d = "<bmp>\n";
  for (int l = 0; l < ALinhas; ++l) {
    for (int c = 0; c < 576; ++c) d.push_back(((l / 8 + c / 8) % 2) ? '1' : '0');
    d.push_back('\n');
  }
  return d + "</bmp>";
}

void BM_Desenho(benchmark::State& state) {
  const int linhas = static_cast<int>(state.range(0));
  const std::string texto = Desenho(linhas);
  TPosPrinter e;
  e.SetModelo(escpos::ppEscPosEpson);
  for (auto _ : state) benchmark::DoNotOptimize(e.DecodificarTagsFormatacao(texto));
  state.counters["pontos/s"] = benchmark::Counter(576.0 * linhas, benchmark::Counter::kIsIterationInvariantRate);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(texto.size()));
}
BENCHMARK(BM_Desenho)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

// 32 000 dots over 16 000 one-dot lines: 64 KB of ticket that would make a
// 512-million-dot raster if it were built.
void BM_DesenhoRecusado(benchmark::State& state) {
  std::string texto = "<bmp>" + std::string(32000, '1');
  for (int i = 0; i < 16000; ++i) texto += "\n1";
  texto += "</bmp>";
  TPosPrinter e;
  e.SetModelo(escpos::ppEscPosEpson);
  for (auto _ : state) {
    try {
      e.DecodificarTagsFormatacao(texto);
    } catch (const escpos::EPosImage&) {
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(texto.size()));
}
BENCHMARK(BM_DesenhoRecusado)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace pos::posprinter

BENCHMARK_MAIN();
