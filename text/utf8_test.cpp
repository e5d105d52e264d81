/*
 * Checks the UTF-8 decoder against each boundary of the well-formed ranges and each kind of
 * malformed input, checks that the encoder writes what the decoder reads back, and checks that
 * counting and cutting treat a malformed byte as one character.
 */
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/support/expect_bytes.h"

namespace pos::text {

namespace {

TEST(DecodeUtf8, TakesOnlyWellFormedCharacters) {
  struct Case {
    const char* why;
    std::string input;
    size_t length;
    char32_t code;
  };
  // Each malformed case sits just past a valid boundary; for example, E0 9F BF is U+7FF written in
  // three bytes where two suffice.
  const Case cases[] = {
      {"ASCII", "A", 1, U'A'},
      {"zero byte is a character", std::string("\0x", 2), 1, 0},
      {"two bytes", "ç", 2, U'ç'},
      {"lowest two-byte", "\xC2\x80", 2, 0x80},
      {"three bytes", "€", 3, U'€'},
      {"lowest three-byte", "\xE0\xA0\x80", 3, 0x800},
      {"last before the surrogates", "\xED\x9F\xBF", 3, 0xD7FF},
      {"four bytes", "\xF0\x9F\x8D\x95", 4, 0x1F355},
      {"highest code point", "\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
      {"only the first character", "çã", 2, U'ç'},
      {"empty", "", 0, 0},
      {"stray continuation byte", "\x80", 0, 0},
      {"overlong two-byte", "\xC1\xBF", 0, 0},
      {"overlong three-byte", "\xE0\x9F\xBF", 0, 0},
      {"overlong four-byte", "\xF0\x8F\xBF\xBF", 0, 0},
      {"surrogate", "\xED\xA0\x80", 0, 0},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", 0, 0},
      {"no such lead byte", "\xF5\x80\x80\x80", 0, 0},
      {"cut short", "\xE2\x82", 0, 0},
      {"continuation missing inside", "\xE2" "A\xAC", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    char32_t code = 0;
    const size_t length = DecodeUtf8(c.input, code);
    EXPECT_EQ(length, c.length);
    // The code is compared only on success, since DecodeUtf8 leaves it unspecified when it returns
    // 0.
    if (length != 0) {
      EXPECT_EQ(static_cast<uint32_t>(code), static_cast<uint32_t>(c.code));
    }
    EXPECT_EQ(Utf8CharLength(c.input), c.length);
  }
}

TEST(AppendUtf8, EncodesWhatDecodeUtf8Reads) {
  // Each value is the first or last code point of a byte length, so every branch of AppendUtf8 is
  // tested at both of its ends.
  for (char32_t code : {0x0u, 0x41u, 0x7Fu, 0x80u, 0xE7u, 0x7FFu, 0x800u, 0x20ACu, 0xFFFFu, 0x10000u, 0x10FFFFu}) {
    SCOPED_TRACE(static_cast<uint32_t>(code));
    std::string bytes;
    AppendUtf8(bytes, code);
    char32_t back = 0;
    EXPECT_EQ(DecodeUtf8(bytes, back), bytes.size());
    EXPECT_EQ(static_cast<uint32_t>(back), static_cast<uint32_t>(code));
  }
  std::string s = "a";
  AppendUtf8(s, U'ç');
  EXPECT_EQ(s, "aç");
}

TEST(NativeString, CountsAndCutsUnicodeCharacters) {
  EXPECT_EQ(LengthNativeString("São João"), 8);
  EXPECT_EQ(LengthNativeString(""), 0);
  EXPECT_EQ(LengthNativeString("a\xFF" "b"), 3);  // a malformed byte is one character
  EXPECT_EQ(LeftStrNativeString("São João", 2), "Sã");
  EXPECT_EQ(LeftStrNativeString("São João", 100), "São João");
  EXPECT_EQ(LeftStrNativeString("São João", 0), "");
  EXPECT_EQ(LeftStrNativeString("São João", -3), "");
  EXPECT_EQ(Utf8PrefixBytes("São João", 3), 4u);
  // The malformed byte counts as one character of one byte, so "a" and "\xFF" together take 2
  // bytes.
  EXPECT_EQ(Utf8PrefixBytes("a\xFF" "b", 2), 2u);
  EXPECT_EQ(Utf8PrefixBytes("ab", 9), 2u);
}

}  // namespace

}  // namespace pos::text
