#include "tools/paper_picture.h"

#include <gtest/gtest.h>

TEST(PaperPicture, Smoke) {
  const TFiguraPapel f = DesenharJob("ABC\n", TPreviewOptions{});
  EXPECT_EQ(f.Largura, 576 + 2 * kMargemPapel);
}
