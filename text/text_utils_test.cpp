#include "text/text_utils.h"

#include <gtest/gtest.h>

#include "tests/support/expect_bytes.h"

TEST(TAnsiStringList, GetTextConcatenatesItems) {
  TAnsiStringList list;
  list.Add("ab");
  list.Add("cd");
  EXPECT_EQ(list.GetText(), "abcd");
}
