/*
 * Checks the padding helpers: the A forms count bytes, the others count UTF-8 characters, and each
 * form cuts a longer string to its width or fills a shorter one with the fill character on the
 * left, the right or both sides.
 */
#include "text/padding.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/expect_bytes.h"

namespace pos::text {

namespace {

TEST(PadA, CutsOrFillsBytes) {
  EXPECT_EQ(PadLeftA("abcde", 3), "abc");
  EXPECT_EQ(PadRightA("abcde", 3), "abc");
  EXPECT_EQ(PadCenterA("abcde", 3), "abc");
  // With an odd surplus the extra fill goes to the right: "ab" in 5 leaves 3 to fill, one on the
  // left and two on the right.
  EXPECT_EQ(PadCenterA("ab", 5), " ab  ");
  EXPECT_EQ(PadCenterA("ab", 6, '*'), "**ab**");
  EXPECT_EQ(PadLeftA("7", 3, '0'), "007");
  EXPECT_EQ(PadRightA("7", 3, '-'), "7--");
  EXPECT_EQ(PadRightA("abc", 0), "");
  EXPECT_EQ(PadLeftA("abc", -1), "");
  EXPECT_BYTES(PadRightA(Bytes({0xE7}), 3), Bytes({0xE7, ' ', ' '}));  // bytes, not characters
}

TEST(PadText, CountsUnicodeCharacters) {
  EXPECT_EQ(PadRight("São João", 10, "."), "São João..");
  EXPECT_EQ(PadLeft("São João", 10), "  São João");
  EXPECT_EQ(PadCenter("São João", 11, "-"), "-São João--");
  EXPECT_EQ(PadRight("São João", 3), "São");
  EXPECT_EQ(PadLeft("São João", 3), "São");
  // Centering a string that is too long still keeps its first characters: "São João" cut to 2 is
  // "Sã".
  EXPECT_EQ(PadCenter("São João", 2), "Sã");
  EXPECT_EQ(PadLeft("ab", 4, "·"), "··ab");  // a multi-byte fill character
  EXPECT_EQ(PadRight("ab", 4, "xyz"), "abxx");  // only the first fill character counts
}

TEST(PadText, EmptyFillReturnsTheStringCutButNotFilled) {
  EXPECT_EQ(PadRight("ab", 5, ""), "ab");
  EXPECT_EQ(PadLeft("ab", 5, ""), "ab");
  EXPECT_EQ(PadCenter("ab", 5, ""), "ab");
  EXPECT_EQ(PadRight("abcdef", 3, ""), "abc");
}

TEST(Space, GivesThatManyBlanks) {
  EXPECT_EQ(Space(3), "   ");
  EXPECT_EQ(Space(0), "");
  EXPECT_EQ(Space(-2), "");
}

}  // namespace

}  // namespace pos::text
