// Cost of one kitchen ticket through the printer engine: EPSON model, code
// page 850, 48 columns, "NULL" port, no log. Run by hand:
//   build/<dir>/bench/engine_bench
// Counters: bytes per ticket (what the printer would receive).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "posprinter/pos_printer.h"
#include "posprinter/pos_printer_encode.h"
#include "text/utf8.h"

namespace pos::posprinter {

namespace {

// A table order for a half-and-half pizza with a crust, as the kitchen
// counter prints it.
std::vector<std::string> LinhasDoTicket() {
  std::string fantasia = "Cantina S\xC3\xA3o Jo\xC3\xA3o \xE2\x80\x93 Pizzaria e Lanchonete";  // "Cantina São João – ..."
  // padded to 48 characters (the dash and the two ã are one character each)
  fantasia.append(static_cast<size_t>(48 - text::LengthNativeString(fantasia)), ' ');
  return {
      "</zera>",
      "BALCAO: 2",
      fantasia,
      "ATENDENTE: JOS\xC3\x89 DATA: 12/12/2026 19:42 HORA IMP: 19:43",
      "<e><a><n>MESA    : ## 12 ##</e></a></n>",
      "<e><n>COMANDA : 57</e></n>",
      "<e><n>C\xC3\xB3" "digo  : 184467</e></n>",
      "",
      "<e><a><n>",
      "1 - PIZZA GRANDE",
      "1/2 : CALABRESA ACEBOLADA",
      "1/2 : FRANGO COM CATUPIRY",
      "",
      "BORDA : CHEDDAR",
      "</e></a></n>",
      "<e><n>OBS: SEM AZEITONA, BEM ASSADA</e></n>",
      "",
      "<in><a>              SENHA: 0412</in></a>",
      "",
      "",
      "</corte_parcial>",
      "</beep>",
  };
}

std::string TextoDoTicket() {
  std::string t;
  for (const auto& l : LinhasDoTicket()) t += l + "\r\n";
  return t;
}

void Configurar(TPosPrinter& e) {
  e.SetModelo(escpos::ppEscPosEpson);
  e.SetPaginaDeCodigo(escpos::pc850);
  e.SetColunasFonteNormal(48);
  e.LinhasEntreCupons = 1;
}

// (a) Imprimir of the whole ticket into the "NULL" port.
void BM_ImprimirTicket(benchmark::State& state) {
  const std::string texto = TextoDoTicket();
  TPosPrinter medida;
  Configurar(medida);
  const size_t bytes = CodificarParaBytes(medida, texto).size();

  TPosPrinter e;
  Configurar(e);
  e.SetPorta("NULL");
  e.Ativar();
  for (auto _ : state) e.Imprimir(texto, false, true, true, 1);
  state.counters["bytes_por_ticket"] = static_cast<double>(bytes);
  state.counters["tickets_por_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                       benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ImprimirTicket);

// (a'') A new engine for the ticket, as a program that makes one per
// ticket uses it: construction, settings, activation and the ticket. Read
// it against (a).
void BM_CriarMotorEImprimirTicket(benchmark::State& state) {
  const std::string texto = TextoDoTicket();
  for (auto _ : state) {
    TPosPrinter e;
    Configurar(e);
    e.SetPorta("NULL");
    e.Ativar();
    e.Imprimir(texto, false, true, true, 1);
  }
}
BENCHMARK(BM_CriarMotorEImprimirTicket);

// Construction alone.
void BM_CriarMotor(benchmark::State& state) {
  for (auto _ : state) {
    TPosPrinter e;
    benchmark::DoNotOptimize(&e);
  }
}
BENCHMARK(BM_CriarMotor);

// (a') The same ticket handed over line by line through Buffer, as the
// dispatch does.
void BM_ImprimirTicketPeloBuffer(benchmark::State& state) {
  const std::vector<std::string> linhas = LinhasDoTicket();
  TPosPrinter e;
  Configurar(e);
  e.SetPorta("NULL");
  e.Ativar();
  for (auto _ : state) {
    e.Buffer().Assign(linhas);
    e.Imprimir("", false, true, true, 1);
  }
}
BENCHMARK(BM_ImprimirTicketPeloBuffer);

// (b) Tag decoding alone, on text already in code page 850.
void BM_DecodificarTags(benchmark::State& state) {
  TPosPrinter e;
  Configurar(e);
  std::string texto = e.CodificarPaginaDeCodigo(TextoDoTicket());
  std::string lf;
  for (char c : texto)
    if (c != '\r') lf.push_back(c);
  for (auto _ : state) benchmark::DoNotOptimize(e.DecodificarTagsFormatacao(lf));
}
BENCHMARK(BM_DecodificarTags);

// Code-page conversion alone.
void BM_CodificarPagina850(benchmark::State& state) {
  TPosPrinter e;
  Configurar(e);
  const std::string texto = TextoDoTicket();
  for (auto _ : state) benchmark::DoNotOptimize(e.CodificarPaginaDeCodigo(texto));
}
BENCHMARK(BM_CodificarPagina850);

}  // namespace

}  // namespace pos::posprinter

BENCHMARK_MAIN();
