#include "dispatch/print_job.h"

#include <gtest/gtest.h>

namespace {

TEST(ModeloPorNome, WindowModelNamesSelectTheirEngineModelExactly) {
  const struct {
    const char* nome;
    std::optional<TPosPrinterModelo> modelo;
  } casos[] = {
      {"EPSON", ppEscPosEpson},    {"EPSON P2", ppEscEpsonP2}, {"BEMATECH", ppEscBematech},
      {"DARUMA", ppEscDaruma},     {"VOX", ppEscVox},          {"DIEBOLD", ppEscDiebold},
      {"CUSTOM", ppCustomPos},     {"STAR", ppEscPosStar},     {"ZJIANG", ppEscZJiang},
      {"GPRINTER", ppEscGPrinter}, {"DATECS", ppEscDatecs},    {"SUNMI", ppEscSunmi},
      {"epson", std::nullopt},     {"", std::nullopt},         {"EPSON ", std::nullopt},
      {"TEXTO", std::nullopt},     {"ppEscPosEpson", std::nullopt},
  };
  for (const auto& c : casos) EXPECT_EQ(ModeloPorNome(c.nome), c.modelo) << "'" << c.nome << "'";
}

TEST(StatusRecusaImpressao, OnlyExactlyAnErrorOrExactlyAReadingErrorRefuses) {
  const struct {
    TPosPrinterStatus status;
    bool recusa;
  } casos[] = {
      {TPosPrinterStatus{stErro}, true},
      {TPosPrinterStatus{stErroLeitura}, true},
      {TPosPrinterStatus{}, false},
      {TPosPrinterStatus{stApenasEscrita}, false},
      {TPosPrinterStatus{stPoucoPapel}, false},
      {TPosPrinterStatus{stErro, stSemPapel}, false},
      {TPosPrinterStatus{stErroLeitura, stOffLine}, false},
      {TPosPrinterStatus{stErro, stErroLeitura}, false},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(StatusRecusaImpressao(c.status), c.recusa) << c.status.Word();
  }
}

}  // namespace
