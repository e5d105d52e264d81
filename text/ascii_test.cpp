/*
 * Table-driven tests of the ASCII helpers, each case under SCOPED_TRACE so that a failure names
 * it. They pin that only A to Z and a to z fold, and that bytes from 0x80 are neither letters nor
 * blanks. They also fix the empty-string rules of the class checks, the Base64 shape and how
 * OnlyCharsInSet matches by code point.
 */
#include "text/ascii.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/expect_bytes.h"

namespace pos::text {

namespace {

TEST(Case, FoldsAsciiLettersAndNothingElse) {
  EXPECT_EQ(LowerAscii("RAW:Cozinha ÇÃ 1"), "raw:cozinha ÇÃ 1");
  EXPECT_EQ(UpperAscii("com1 çã"), "COM1 çã");
  // A Windows-1252 byte is no letter here, whatever the process locale.
  EXPECT_EQ(UpperAscii("\xE7"), "\xE7");
  EXPECT_EQ(LowerAscii('Z'), 'z');
  EXPECT_EQ(UpperAscii('@'), '@');
  EXPECT_TRUE(SameTextAscii("Epson TM-T20", "EPSON tm-t20"));
  // UTF-8 ç and Ç differ in their second byte (A7 against 87), which is not ASCII, so no folding
  // makes them equal.
  EXPECT_FALSE(SameTextAscii("ç", "Ç"));
  EXPECT_FALSE(SameTextAscii("EPSON", "EPSON "));
  EXPECT_TRUE(StartsWithAscii("raw:Fila", "RAW:"));
  EXPECT_TRUE(StartsWithAscii("LPT", ""));
  EXPECT_FALSE(StartsWithAscii("RA", "RAW:"));
}

TEST(Trim, DropsTheNamedBytesAtBothEndsOnly) {
  struct Case {
    const char* why;
    std::string input;
    std::string_view chars;
    std::string expected;
  };
  // The control case builds its input with an explicit length of 7, because the const char*
  // constructor would stop at the first NUL.
  const Case cases[] = {
      {"ASCII white space by default", " \t a  b \r\n", kAsciiSpaces, "a  b"},
      {"vertical tab and form feed are white space", "\v\f x", kAsciiSpaces, "x"},
      {"nothing left", " \t ", kAsciiSpaces, ""},
      {"empty", "", kAsciiSpaces, ""},
      {"other controls stay by default", "\x01x\x1F", kAsciiSpaces, "\x01x\x1F"},
      {"controls go with kBlanksAndControls", std::string("\0\x01 x \x1F\0", 7), kBlanksAndControls, "x"},
      {"bytes from 0x80 are never blanks", "\xA0x\xA0", kBlanksAndControls, "\xA0x\xA0"},
      {"only the named bytes", "\t 12 ", " ", "\t 12"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(Trim(c.input, c.chars), c.expected);
  }
  EXPECT_EQ(TrimStartView("  5 "), "5 ");
  EXPECT_EQ(TrimStartView(" \t "), "");
  // Only the bytes named in Chars go, so with " " the leading tab stays.
  EXPECT_EQ(TrimStartView("\t5", " "), "\t5");
}

TEST(CharClasses, AsciiOnly) {
  EXPECT_TRUE(CharIsAlpha('q'));
  EXPECT_FALSE(CharIsAlpha('\xE7'));
  EXPECT_FALSE(CharIsAlpha('1'));
  EXPECT_TRUE(CharIsNum('9'));
  EXPECT_TRUE(CharIsAlphaNum('Z'));
  EXPECT_FALSE(CharIsAlphaNum('_'));
  EXPECT_TRUE(CharIsHexa('f'));
  EXPECT_FALSE(CharIsHexa('g'));
  EXPECT_TRUE(CharIsBinary('1'));
  EXPECT_FALSE(CharIsBinary('2'));
  EXPECT_TRUE(CharIsBase64('+'));
  EXPECT_TRUE(CharIsBase64('/'));
  EXPECT_FALSE(CharIsBase64('='));
}

TEST(StrClasses, EmptyStringRules) {
  EXPECT_TRUE(StrIsBinary(""));
  EXPECT_TRUE(StrIsHexa(""));
  EXPECT_TRUE(StrIsAlphaNum(""));
  EXPECT_FALSE(StrIsNumber(""));
  EXPECT_FALSE(StrIsBase64(""));
  EXPECT_TRUE(StrIsNumber("0123"));
  EXPECT_FALSE(StrIsNumber("12a"));
  EXPECT_TRUE(StrIsHexa("0aF9"));
  EXPECT_FALSE(StrIsBinary("0120"));
  EXPECT_FALSE(StrIsAlphaNum("São"));
}

// "ab=c" ends without '=', so nothing is stripped and the inner '=' fails. "abc" fails on length
// alone.
TEST(StrClasses, Base64Shape) {
  const struct {
    const char* s;
    bool expected;
  } cases[] = {{"ab==", true}, {"a===", false}, {"abc=", true}, {"ab+/", true},
               {"abc", false}, {"ab=c", false}, {"abcdabc=", true}, {"ab!=", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.s);
    EXPECT_EQ(StrIsBase64(c.s), c.expected);
  }
}

TEST(Filters, KeepOnlyTheNamedCharacters) {
  EXPECT_EQ(OnlyNumber("R$ 1.234,5ç6"), "123456");
  EXPECT_EQ(OnlyAlphaNum("a-1 çb"), "a1b");
  // Characters up to U+00FF match their byte value; others never do.
  const std::string set = "a\xE7\xAC";
  // 'a' is kept; ç is U+00E7 and is kept as its two bytes; € is U+20AC, above 255, so the 0xAC in
  // the set never matches it; the lone 0xFF is no UTF-8 and drops out. The literal is split so
  // that 'a' is not read as part of the \xFF escape.
  EXPECT_EQ(OnlyCharsInSet("açb€ç\xFF" "a", set), "açça");
}

}  // namespace

}  // namespace pos::text
