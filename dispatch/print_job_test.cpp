#include "dispatch/print_job.h"

#include <gtest/gtest.h>

namespace {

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
