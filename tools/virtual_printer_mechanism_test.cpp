// The printer's mechanism on a clock the test moves: what reaches the paper
// when, and what the printer says back on the way.
#include "tools/virtual_printer_mechanism.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/expect_bytes.h"

namespace pos::tools {

namespace {

using namespace std::chrono_literals;
using TRelogio = TMecanismo::TRelogio;

std::string PedidoId(const std::string& AId) {
  return Bytes({0x1D, 0x28, 0x48, 0x06, 0x00, 0x30, 0x30}) + AId;
}
std::string RespostaId(const std::string& AId) { return Bytes({0x37, 0x22}) + AId + std::string(1, '\0'); }

TEST(VirtualPrinterMechanism, ProcessIdIsAnsweredOnlyOnceTheBytesBeforeItArePrinted) {
  TMecanismo m({escpos::ppEscPosEpson, 1024, 1000, TCondicaoImpressora::Normal});
  const TRelogio::time_point t0{};
  m.SetSemPapel(true);
  m.Conectou();
  const std::string antes = "MESA 7\n" + std::string(493, 'x');  // 500 bytes
  const std::string pedido = PedidoId("0042");
  // The request arrives in two pieces, as TCP may cut it.
  EXPECT_BYTES(m.Receber(antes + pedido.substr(0, 5)), "");
  EXPECT_BYTES(m.Receber(pedido.substr(5)), "");
  m.Receber(std::string(1024 - 511, 'y'));
  EXPECT_EQ(m.Espaco(), 0u) << "the buffer is full";

  // Without paper nothing prints, however long: no reply.
  for (auto t : {0ms, 1000ms, 5000ms}) m.Imprimir(t0 + t);
  EXPECT_EQ(m.Impressos(), 0u);
  EXPECT_BYTES(m.TirarSaida(), "");

  // Paper back: 1000 bytes a second from now on.
  m.SetSemPapel(false);
  const TRelogio::time_point t1 = t0 + 6000ms;
  m.Imprimir(t1);
  m.Imprimir(t1 + 250ms);
  EXPECT_EQ(m.Impressos(), 250u);
  EXPECT_EQ(m.Espaco(), 250u);
  EXPECT_BYTES(m.TirarSaida(), "") << "half of what came before the request is still in the buffer";
  m.Imprimir(t1 + 505ms);
  EXPECT_EQ(m.Impressos(), 505u);
  EXPECT_BYTES(m.TirarSaida(), "") << "the request itself is not all through the head yet";
  m.Imprimir(t1 + 520ms);
  EXPECT_BYTES(m.TirarSaida(), RespostaId("0042"));

  m.Desconectou();
  m.Imprimir(t1 + 2000ms);
  const std::vector<TJobImpresso> jobs = m.TirarJobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].Bytes, antes + pedido + std::string(1024 - 511, 'y'));
  EXPECT_FALSE(jobs[0].Interrompido);
}

// GS a n: the status at once, then again on each change of what n watches
// (bit 1 on/off line and cover, bit 3 the paper sensors), for as long as the
// connection that asked lasts.
TEST(VirtualPrinterMechanism, AutomaticStatusBackFollowsTheWatchedSwitches) {
  enum TPasso { Papel, SemPapel, Tampa, SemTampa, FimConexao };
  struct {
    const char* Nome;
    int n;
    std::vector<std::pair<TPasso, std::string>> Passos;  // a switch and what it sends
  } casos[] = {
      {"on and off line", 0x02,
       {{SemPapel, Bytes({0x1C, 0x00, 0x0F, 0x00})},
        {Tampa, Bytes({0x3C, 0x00, 0x0F, 0x00})},
        {Papel, ""},  // still off line, cover still open: nothing watched changed
        {SemTampa, Bytes({0x14, 0x00, 0x00, 0x00})}}},
      {"paper sensors only", 0x08,
       {{Tampa, ""},
        {SemPapel, Bytes({0x3C, 0x00, 0x0F, 0x00})},
        {Papel, Bytes({0x3C, 0x00, 0x00, 0x00})},  // off line still: the cover is open
        {SemTampa, ""}}},
      {"told nothing after its connection", 0x0F, {{FimConexao, ""}, {SemPapel, ""}, {Papel, ""}}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Nome);
    TMecanismo m({escpos::ppEscPosEpson, 4096, 0, TCondicaoImpressora::Normal});
    m.Conectou();
    m.Receber(Bytes({0x1D, 0x61, c.n}));
    EXPECT_BYTES(m.TirarSaida(), "") << "carried out by the head, not on arrival";
    m.Imprimir({});
    EXPECT_BYTES(m.TirarSaida(), Bytes({0x14, 0x00, 0x00, 0x00})) << "once on enabling";
    for (const auto& [passo, esperado] : c.Passos) {
      switch (passo) {
        case Papel: m.SetSemPapel(false); break;
        case SemPapel: m.SetSemPapel(true); break;
        case Tampa: m.SetTampaAberta(true); break;
        case SemTampa: m.SetTampaAberta(false); break;
        case FimConexao:
          m.Desconectou();
          m.Conectou();
          break;
      }
      EXPECT_BYTES(m.TirarSaida(), esperado) << "step " << passo;
    }
  }
  // Models outside the Epson family have no automatic status back.
  TMecanismo bematech({escpos::ppEscBematech, 4096, 0, TCondicaoImpressora::Normal});
  bematech.Conectou();
  bematech.Receber(Bytes({0x1D, 0x61, 0x0F}) + PedidoId("0001"));
  bematech.Imprimir({});
  bematech.SetSemPapel(true);
  EXPECT_BYTES(bematech.TirarSaida(), "");
}

// The real-time replies on an open connection follow the switches; a
// condition fixed for the run (--paper-out) adds to them and prints anyway.
TEST(VirtualPrinterMechanism, StatusRequestsAnswerTheStateOfTheMoment) {
  const std::string eot2 = Bytes({0x10, 0x04, 0x02}), eot4 = Bytes({0x10, 0x04, 0x04});
  TMecanismo m({escpos::ppEscPosEpson, 4096, 0, TCondicaoImpressora::Normal});
  m.Conectou();
  EXPECT_BYTES(m.Receber(eot2), Bytes({0x12}));
  m.SetTampaAberta(true);
  EXPECT_BYTES(m.Receber(eot2), Bytes({0x16}));
  m.SetSemPapel(true);
  EXPECT_BYTES(m.Receber(eot2 + eot4), Bytes({0x36, 0x7E}));

  TMecanismo fixa({escpos::ppEscPosEpson, 4096, 0, TCondicaoImpressora::SemPapel});
  fixa.Conectou();
  fixa.SetTampaAberta(true);
  EXPECT_BYTES(fixa.Receber(eot2), Bytes({0x36}));
  fixa.SetTampaAberta(false);
  EXPECT_BYTES(fixa.Receber(eot4 + "a\n"), Bytes({0x7E}));
  fixa.Desconectou();
  fixa.Imprimir({});
  const std::vector<TJobImpresso> jobs = fixa.TirarJobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_BYTES(jobs[0].Bytes, eot2 + eot4 + "a\n") << "real-time requests go through the buffer too";
  EXPECT_EQ(jobs[0].PedidosDeStatus, 2);
}

// Power off loses what the buffer holds; what printed stays on paper as a
// job cut short. Jobs end in the order they came.
TEST(VirtualPrinterMechanism, PowerOffLosesTheBufferAndCutsTheJobsShort) {
  TMecanismo m({escpos::ppEscPosEpson, 4096, 0, TCondicaoImpressora::Normal});
  m.Conectou();
  m.Receber("ANTES\n");
  m.Desconectou();
  m.Conectou();
  m.Receber("IMPRESSO\n");
  m.Imprimir({});
  m.SetSemPapel(true);
  m.Receber("PERDIDO\n");
  std::vector<TJobImpresso> jobs = m.TirarJobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].Bytes, "ANTES\n");

  EXPECT_EQ(m.Desligar(), 8u);
  EXPECT_FALSE(m.Conectada());
  EXPECT_EQ(m.Espaco(), 0u);
  jobs = m.TirarJobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].Bytes, "IMPRESSO\n");
  EXPECT_TRUE(jobs[0].Interrompido);

  m.Conectou();
  EXPECT_FALSE(m.Conectada()) << "no connection while off";
  m.Ligar();
  m.Conectou();
  m.Receber("DEPOIS\n");
  m.Imprimir({});
  EXPECT_TRUE(m.TirarJobs().empty()) << "the paper is still out after the power cycle";
  m.SetSemPapel(false);
  m.Desconectou();
  m.Imprimir({});
  jobs = m.TirarJobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].Bytes, "DEPOIS\n");
  EXPECT_FALSE(jobs[0].Interrompido);
}

}  // namespace

}  // namespace pos::tools
