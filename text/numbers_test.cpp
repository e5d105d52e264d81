/*
 * Checks the number helpers against tables of cases and single expectations. Parsing must refuse
 * anything but one whole number and leave the output untouched on failure. Formatting must match
 * the C-locale printf forms. A pt_BR process locale must change neither parsing, formatting nor
 * rounding. The bit, byte, zero-filling and rounding helpers must give the values traced in each
 * row.
 */
#include "text/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "tests/support/expect_bytes.h"
#include "tests/support/process_locale.h"

namespace pos::text {

namespace {

TEST(ParseInt64, ReadsTheWholeTextAsOneNumber) {
  struct Case {
    const char* input;
    bool allowHex;
    bool ok;
    int64_t value;
  };
  // The extremes sit on either side of the overflow check: 2^63 is accepted only with a "-", and
  // "0x8000000000000000" is 2^63 without one, so it fails.
  const Case cases[] = {
      {"0", false, true, 0},
      {"42", false, true, 42},
      {"+7", false, true, 7},
      {"-7", false, true, -7},
      {"007", false, true, 7},
      {"9223372036854775807", false, true, INT64_MAX},
      {"-9223372036854775808", false, true, INT64_MIN},
      {"9223372036854775808", false, false, 0},
      {"-9223372036854775809", false, false, 0},
      {"99999999999999999999999", false, false, 0},
      {"", false, false, 0},
      {"+", false, false, 0},
      {"-", false, false, 0},
      {" 1", false, false, 0},
      {"1 ", false, false, 0},
      {"1a", false, false, 0},
      {"1.0", false, false, 0},
      {"--1", false, false, 0},
      {"0x1F", false, false, 0},
      {"$1F", false, false, 0},
      {"0x1F", true, true, 31},
      {"0X1f", true, true, 31},
      {"$ff", true, true, 255},
      {"-$10", true, true, -16},
      {"0x", true, false, 0},
      {"$", true, false, 0},
      {"$-1", true, false, 0},
      {"0x7FFFFFFFFFFFFFFF", true, true, INT64_MAX},
      {"0x8000000000000000", true, false, 0},
      {"12", true, true, 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.input) + (c.allowHex ? " (hex allowed)" : ""));
    // 12345 is a sentinel: a failed parse must leave it in place, which the second expectation
    // verifies.
    int64_t v = 12345;
    EXPECT_EQ(ParseInt64(c.input, v, c.allowHex), c.ok);
    EXPECT_EQ(v, c.ok ? c.value : 12345);  // untouched on failure
  }
}

TEST(ParseDouble, ReadsTheWholeTextAsOneFiniteNumber) {
  const struct {
    const char* input;
    bool ok;
    double value;
  } cases[] = {
      {"0.5", true, 0.5},      {"12.250", true, 12.25}, {"-1.5", true, -1.5},
      {"+2", true, 2.0},       {".5", true, 0.5},       {"1e3", true, 1000.0},
      {"0.125", true, 0.125},  {"", false, 0},          {"0,5", false, 0},
      {" 1", false, 0},        {"1 ", false, 0},        {"+-1", false, 0},
      {"inf", false, 0},       {"-nan", false, 0},      {"1e999", false, 0},
      {"0x10", false, 0},      {"-", false, 0},         {"1.2.3", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    // 7 plays the same sentinel role for doubles.
    double v = 7;
    EXPECT_EQ(ParseDouble(c.input, v), c.ok);
    EXPECT_DOUBLE_EQ(v, c.ok ? c.value : 7);  // untouched on failure
  }
}

TEST(FormatDouble, WritesWhatPrintfWritesInTheCLocale) {
  EXPECT_EQ(FormatDouble(0.5, 'f', 9), "0.500000000");
  // This is the form DecimalParts reads, and 1.005 comes out as 1.005 at 15 significant digits.
  EXPECT_EQ(FormatDouble(1.005, 'e', 14), "1.00500000000000e+00");
  EXPECT_EQ(FormatDouble(1.5e20, 'G', 15), "1.5E+20");
  EXPECT_EQ(FormatDouble(12.25, 'g', 15), "12.25");
  // The general form switches to an exponent below 1e-4, and 'G' upper-cases its "E".
  EXPECT_EQ(FormatDouble(-0.00001, 'G', 15), "-1E-05");
  // 1e300 has 301 integer digits, so with "." and two decimals it takes 304 characters, which fits
  // the 340-plus-precision buffer.
  EXPECT_EQ(FormatDouble(1e300, 'f', 2).size(), 304u);
}

// Creating the window sets the C library's locale from the environment: a
// Brazilian workstation's comma must change none of these.
TEST(ParseDouble, TheProcesssLocaleChangesNothing) {
  TLocaleDoProcesso ptBr("pt_BR.UTF-8");
  // ASSERT ends the test when ptBr.Ativo() is false, so the checks below run only when it reports
  // true.
  ASSERT_TRUE(ptBr.Ativo());
  double v = 0;
  EXPECT_TRUE(ParseDouble("12.25", v));
  EXPECT_DOUBLE_EQ(v, 12.25);
  EXPECT_FALSE(ParseDouble("12,25", v));
  EXPECT_EQ(FormatDouble(0.5, 'f', 9), "0.500000000");
  // RoundABNT and FormatFloatBr read their digits through FormatDouble and ParseDouble, so a
  // locale comma would break these results too.
  EXPECT_DOUBLE_EQ(RoundABNT(1.135, 2), 1.14);
  EXPECT_DOUBLE_EQ(RoundABNT(2.675, 2), 2.68);
  EXPECT_EQ(FormatFloatBr(1234567.891), "1.234.567,89");
  EXPECT_EQ(FormatFloatBr(1.005), "1,01");
}

TEST(Hex, UpperCaseDigitsSeparatedByBlanks) {
  EXPECT_EQ(HexByte(0x1B), "1B");
  EXPECT_EQ(HexByte(0), "00");
  EXPECT_EQ(HexByte(0xFF), "FF");
  // The explicit length keeps the embedded zero byte, where a plain C string would end.
  EXPECT_EQ(HexBytes(std::string("\x1B@\0\xE7", 4)), "1B 40 00 E7");
  EXPECT_EQ(HexBytes(""), "");
}

TEST(ParseInt, RefusesWhatAnIntCannotHold) {
  int v = 0;
  EXPECT_TRUE(ParseInt("2147483647", v));
  EXPECT_EQ(v, INT32_MAX);
  EXPECT_TRUE(ParseInt("-2147483648", v));
  EXPECT_EQ(v, INT32_MIN);
  EXPECT_FALSE(ParseInt("2147483648", v));
  EXPECT_FALSE(ParseInt("-2147483649", v));
  // The failed parse left v at the value of the previous success.
  EXPECT_EQ(v, INT32_MIN);
  EXPECT_TRUE(ParseInt("$7FFFFFFF", v, true));
  EXPECT_EQ(v, INT32_MAX);
}

TEST(Zeros, TrimsThenPadsLeftWithZeros) {
  EXPECT_EQ(Poem_Zeros(" 12 ", 5), "00012");
  // The longer text keeps its first three characters.
  EXPECT_EQ(Poem_Zeros("123456", 3), "123");
  EXPECT_EQ(Poem_Zeros("", 2), "00");
  EXPECT_EQ(Poem_Zeros(int64_t{42}, 5), "00042");
  // 9000000000 is beyond an int, so this goes through the int64_t overload.
  EXPECT_EQ(Poem_Zeros(int64_t{9000000000}, 12), "009000000000");
  EXPECT_EQ(IntToStrZero(7, 3), "007");
}

TEST(Bits, TestAndSet) {
  EXPECT_TRUE(TestBit(5, 0));
  EXPECT_FALSE(TestBit(5, 1));
  EXPECT_TRUE(TestBit(INT64_MIN, 63));
  EXPECT_FALSE(TestBit(-1, 64));
  int64_t v = 0;
  SetBit(v, 3);
  SetBit(v, 63);
  EXPECT_EQ(static_cast<uint64_t>(v), (uint64_t{1} << 63) | 8u);
  int i = 1;
  SetBit(i, 4);
  SetBit(i, 40);  // beyond an int: ignored
  // 1 with bit 4 set is 17, and index 40 changed nothing.
  EXPECT_EQ(i, 17);
}

TEST(Bits, IntToBinAndBack) {
  EXPECT_EQ(IntToBin(5, 4), "0101");
  EXPECT_EQ(IntToBin(0, 3), "000");
  EXPECT_EQ(IntToBin(-1, 4), "0000");
  // 18 is 10010 in binary, and four digits keep 0010.
  EXPECT_EQ(IntToBin(18, 4), "0010");  // low bits only
  EXPECT_EQ(IntToBin(1, 0), "");
  // Only the last 64 positions can carry bits, and 3 sets the last two.
  EXPECT_EQ(IntToBin(3, 70).substr(60), "0000000011");
  EXPECT_EQ(BinToInt("0101"), 5);
  EXPECT_EQ(BinToInt(""), 0);
  EXPECT_EQ(BinToInt("0000"), 0);
  EXPECT_EQ(BinToInt("1x1"), 5);
  EXPECT_EQ(BinToInt(IntToBin(200, 8)), 200);
}

TEST(Bytes, IntToLEStrLeastSignificantFirst) {
  const struct {
    int64_t value;
    int bytes;
    std::string expected;
  } cases[] = {
      {1, 2, Bytes({1, 0})},
      {258, 2, Bytes({2, 1})},
      {300, 2, Bytes({44, 1})},
      {0x01020304, 4, Bytes({4, 3, 2, 1})},
      {65536 + 3, 2, Bytes({3, 0})},           // too big: low bytes
      {-1, 2, Bytes({0xFF, 0xFF})},            // negative: two's complement
      {-2, 10, Bytes({0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
      {5, 10, Bytes({5, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
      {7, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // 300 is 0x012C, giving 44 then 1. 65539 keeps 3 and 0. -2 gets bytes nine and ten as 0xFF
    // from the sign fill.
    EXPECT_BYTES(IntToLEStr(c.value, c.bytes), c.expected);
  }
}

TEST(Rounding, SimpleRoundToEXHalvesAwayFromZero) {
  EXPECT_DOUBLE_EQ(SimpleRoundToEX(2.5, 0), 3.0);
  EXPECT_DOUBLE_EQ(SimpleRoundToEX(-2.5, 0), -3.0);
  // 1.125 is exact in binary, so these rows test the half rule alone.
  EXPECT_DOUBLE_EQ(SimpleRoundToEX(1.125), 1.13);
  EXPECT_DOUBLE_EQ(SimpleRoundToEX(-1.125), -1.13);
  EXPECT_DOUBLE_EQ(SimpleRoundToEX(1.124), 1.12);
  // A positive ADigit rounds to hundreds: 12.5 becomes 13, that is 1300.
  EXPECT_DOUBLE_EQ(SimpleRoundToEX(1250, 2), 1300.0);
  EXPECT_DOUBLE_EQ(SimpleRoundToEX(1249, 2), 1200.0);
}

TEST(Rounding, RoundABNTHalfGoesToTheEvenDigitUnlessMoreFollows) {
  const struct {
    double value;
    int digits;
    double expected;
  } cases[] = {
      {1.125, 2, 1.12},        // 50 after an even digit: down
      {1.135, 2, 1.14},        // 50 after an odd digit: up
      {2.675, 2, 2.68},        // binary 2.67499...; read as 2.675 after 9 decimals
      {1.1251, 2, 1.13},       // above 50
      {1.1249, 2, 1.12},       // below 50
      {1.12500001, 2, 1.13},   // 50 and then more than Delta
      {1.125000001, 2, 1.12},  // 50 and then no more than Delta
      {-1.135, 2, -1.14},      // sign restored
      {2.5, 0, 2.0},
      {3.5, 0, 4.0},
      {9.995, 2, 10.0},        // carry into the integer part
      {0.0, 2, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // Delta stays at its default 0.00001; the 1.12500001 and 1.125000001 rows fall on either side
    // of it.
    EXPECT_DOUBLE_EQ(RoundABNT(c.value, c.digits), c.expected);
  }
}

TEST(Formatting, FloatMaskAndBrazilianSeparators) {
  EXPECT_EQ(FloatMask(), ",0.00");
  EXPECT_EQ(FloatMask(0, true), "0");
  EXPECT_EQ(FloatMask(3, false), "0.000");
  const struct {
    double value;
    std::string mask;
    std::string expected;
  } cases[] = {
      {1234567.891, "", "1.234.567,89"},
      {0.5, "", "0,50"},
      {-1234.5, "0.00", "-1234,50"},
      {1.005, "", "1,01"},       // decimal reading, not the binary 1.00499...
      {999.995, "", "1.000,00"},
      {12.5, "0", "13"},
      {-0.001, "", "0,00"},      // no "-0,00"
      {1234.5, ",0.000", "1.234,500"},
      {123.0, ",0.00", "123,00"},
      {1e15, ",0.00", "1.000.000.000.000.000,00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    // With mask "0" there are no decimals, so 12.5 rounds on its own "5" to 13. 1e15 checks an
    // integer part longer than the 15-digit mantissa.
    EXPECT_EQ(FormatFloatBr(c.value, c.mask), c.expected);
  }
}

}  // namespace

}  // namespace pos::text
