/*
 * Checks that StatusRecusaImpressao refuses a status that holds exactly stErro or exactly
 * stErroLeitura, and lets through an empty status, other single members, and either error joined
 * with any other member, the two errors together included.
 */
#include "dispatch/print_job.h"

#include <gtest/gtest.h>

namespace pos::dispatch {

namespace {

TEST(StatusRecusaImpressao, OnlyExactlyAnErrorOrExactlyAReadingErrorRefuses) {
  const struct {
    escpos::TPosPrinterStatus status;
    bool recusa;
  } casos[] = {
      {escpos::TPosPrinterStatus{escpos::stErro}, true},
      {escpos::TPosPrinterStatus{escpos::stErroLeitura}, true},
      {escpos::TPosPrinterStatus{}, false},
      {escpos::TPosPrinterStatus{escpos::stApenasEscrita}, false},
      {escpos::TPosPrinterStatus{escpos::stPoucoPapel}, false},
      {escpos::TPosPrinterStatus{escpos::stErro, escpos::stSemPapel}, false},
      {escpos::TPosPrinterStatus{escpos::stErroLeitura, escpos::stOffLine}, false},
      {escpos::TPosPrinterStatus{escpos::stErro, escpos::stErroLeitura}, false},
  };
  // Streaming the status word names the failing case in the test output.
  for (const auto& c : casos) {
    EXPECT_EQ(StatusRecusaImpressao(c.status), c.recusa) << c.status.Word();
  }
}

}  // namespace

}  // namespace pos::dispatch
