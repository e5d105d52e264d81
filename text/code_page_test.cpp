/*
 * Checks the code-page conversions against fixed byte expectations: the "?" mode of
 * TranslateString and TCodePageConverter, the strict mode of TryTranslateString and TryConvert
 * with the exact failure it reports, the Windows-1252 round trip of every byte, the host-page
 * helpers, and accent stripping. Most tests are tables of cases run in a loop. Each row is tagged
 * with SCOPED_TRACE, so a failing row names itself. Results are compared as bytes with
 * EXPECT_BYTES.
 */
#include "text/code_page.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "tests/support/expect_bytes.h"

namespace pos::text {

namespace {

// One row of the "?"-mode table. The why label is what SCOPED_TRACE shows, and destino and atual
// go to TranslateString in its own order, destination first.
struct ConversionCase {
  const char* why;
  std::string input;
  int destino;
  int atual;
  std::string expected;
};

TEST(TranslateString, ConvertsBetweenCodePagesWithQuestionMarkForMissingCharacters) {
  const ConversionCase cases[] = {
      {"c-cedilla in 850", "ç", 850, 0, Bytes({0x87})},
      {"c-cedilla in 437", "ç", 437, 0, Bytes({0x87})},
      {"c-cedilla in 1252", "ç", 1252, 0, Bytes({0xE7})},
      {"c-cedilla in 860", "ç", 860, 0, Bytes({0x87})},
      {"c-cedilla in 852", "ç", 852, 0, Bytes({0x87})},
      {"a-tilde in 850", "ã", 850, 0, Bytes({0xC6})},
      {"a-tilde in 860", "ã", 860, 0, Bytes({0x84})},
      {"437 lacks a-tilde", "ã", 437, 0, "?"},
      {"850 lacks the euro", "€", 850, 0, "?"},
      {"1252 has the euro", "€", 1252, 0, Bytes({0x80})},
      {"one ? per missing character, not per byte", "a€ωb", 850, 0, "a??b"},
      {"65001 keeps UTF-8", "Ação", 65001, 0, "Ação"},
      {"65001 as source too", "Ação", 65001, 65001, "Ação"},
      {"nothing after a zero byte", std::string("ab\0çd", 6), 850, 0, "ab"},
      {"zero byte first", std::string("\0abc", 4), 1252, 0, ""},
      {"malformed UTF-8 byte", "a\xFF" "b", 850, 0, "a?b"},
      {"UTF-8 cut short at the end", "a\xC3", 1252, 0, "a?"},
      {"single-byte source", Bytes({0x87, 0x41}), 1252, 850, Bytes({0xE7, 0x41})},
      {"single-byte source to UTF-8", Bytes({0xE7}), 65001, 1252, "ç"},
      {"empty", "", 850, 0, ""},
      {"plain ASCII copied", "Mesa 12\r\n", 437, 0, "Mesa 12\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_BYTES(TranslateString(c.input, c.destino, c.atual), c.expected);
  }
}

TEST(TranslateString, UnknownCodePageKeepsAsciiAndMarksTheRest) {
  // Page 99999 cannot be opened, so the cached converter is null and AsciiFallback runs: 'a' and
  // 'b' stay, while ç (two bytes) and € (three bytes) become one "?" each.
  EXPECT_BYTES(TranslateString("aç€b", 99999), "a??b");
}

TEST(TCodePageConverter, ConvertsRepeatedlyWithTheSameResult) {
  // Destination 850 with the default source 0, which reads the input as UTF-8.
  TCodePageConverter conv(850);
  EXPECT_EQ(conv.Destino(), 850);
  EXPECT_EQ(conv.Atual(), 0);
  const AnsiString expected = "A" + Bytes({0x87, 0xC6}) + "o";
  EXPECT_BYTES(conv.Convert("Ação"), expected);
  // A sequence cut short: one "?" per byte, and no half-read state left behind.
  EXPECT_BYTES(conv.Convert("x\xE2\x82"), "x??");
  // Run resets the iconv state before each conversion, which is what lets this repeat match the
  // first result. In the cut-short input each malformed byte counts as one character, hence two
  // "?".
  EXPECT_BYTES(conv.Convert("Ação"), expected);
  // Convert stops at the zero byte: five bytes go in and only the first ç (0x87 in 850) comes out.
  EXPECT_BYTES(conv.Convert(std::string("ç\0ç", 5)), Bytes({0x87}));
}

TEST(TCodePageConverter, LongTextNeedingMoreRoomThanTheInput) {
  // 1252 to UTF-8 turns each of the 5000 bytes into two, 10000 in all. Run sizes its buffer at 3 *
  // 5000 + 8 = 15008 bytes when the source is single-byte and the destination UTF-8.
  TCodePageConverter conv(65001, 1252);
  const AnsiString input(5000, '\xE7');
  std::string expected;
  for (int i = 0; i < 5000; ++i) expected += "ç";
  EXPECT_EQ(conv.Convert(input), expected);
}

TEST(TCodePageConverter, UnknownCodePageThrows) {
  // The constructor throws when iconv_open fails. The free functions catch this instead and fall
  // back to ASCII.
  EXPECT_THROW(TCodePageConverter(99999), std::runtime_error);
}

TEST(TryTranslateString, StopsAtTheFirstCharacterThatCannotGoThrough) {
  struct Case {
    const char* why;
    std::string input;
    int destino;
    int atual;
    bool ok;
    std::string expected;  // when ok
    TCodePageFailure failure;  // when not
  };
  // Offsets and lengths count input bytes: in "a€b" the euro starts at byte 1 and takes 3. In
  // "ωa€" ω fails first, at 0 with 2 bytes, so the later € is never reached. "ab\xFF" and the
  // cut-short "a\xC3" fail as malformed with length 1, since OffendingLength falls back to one
  // byte when no well-formed sequence starts there.
  const Case cases[] = {
      {"every character exists", "Ação", 850, 0, true, "A" + Bytes({0x87, 0xC6}) + "o", {}},
      {"zero bytes do not end the text", std::string("a\0ç", 4), 1252, 0, true, Bytes({'a', 0, 0xE7}), {}},
      {"single-byte source", Bytes({0x87, 0x41}), 65001, 850, true, "çA", {}},
      {"the character the page lacks, all its bytes", "a€b", 850, 0, false, "", {1, 3, false}},
      {"the first of two", "ωa€", 1252, 0, false, "", {0, 2, false}},
      {"a byte that is not UTF-8", "ab\xFF", 1252, 0, false, "", {2, 1, true}},
      {"UTF-8 cut short", "a\xC3", 1252, 0, false, "", {1, 1, true}},
      {"unknown page: ASCII goes through", "abc", 99999, 0, true, "abc", {}},
      {"unknown page: nothing else", "aç", 99999, 0, false, "", {1, 2, false}},
      {"empty", "", 850, 0, true, "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    AnsiString out;
    // Offset and Length start at 99, which no case expects, so a failure that leaves them
    // unwritten shows up as a mismatch.
    TCodePageFailure failure{99, 99, true};
    ASSERT_EQ(TryTranslateString(c.input, c.destino, c.atual, out, &failure), c.ok);
    if (c.ok) {
      EXPECT_BYTES(out, c.expected);
    } else {
      EXPECT_EQ(failure.Offset, c.failure.Offset);
      EXPECT_EQ(failure.Length, c.failure.Length);
      EXPECT_EQ(failure.Malformed, c.failure.Malformed);
    }
  }
}

TEST(TryTranslateString, Windows1252KeepsEveryByteBetweenItsPageAndUtf8) {
  // Settings files shared with Windows programs hold any byte; each must
  // come back as it was.
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    AnsiString text;
    // Strict 1252 to UTF-8, then back: each of the 256 bytes must pass both ways. The five
    // undefined ones pass through the windowsC1 branch of Run, which writes the C1 code point
    // instead of failing.
    ASSERT_TRUE(TryTranslateString(std::string(1, AnsiChr(b)), CP_UTF8_NUMBER, CP_HOST, text));
    AnsiString back;
    ASSERT_TRUE(TryTranslateString(text, CP_HOST, CP_UTF8_NUMBER, back));
    EXPECT_BYTES(back, std::string(1, AnsiChr(b)));
  }
  // The five bytes the page leaves undefined are the C1 controls of the same number.
  AnsiString out;
  ASSERT_TRUE(TryTranslateString(Bytes({0x81, 0x9D}), CP_UTF8_NUMBER, CP_HOST, out));
  // 0x81 and 0x9D become U+0081 and U+009D, two UTF-8 bytes each: C2 81 and C2 9D.
  EXPECT_BYTES(out, Bytes({0xC2, 0x81, 0xC2, 0x9D}));
  // Other C1 controls have no byte in the page, and no other page takes the rule.
  EXPECT_FALSE(TryTranslateString("\xC2\x80", CP_HOST, CP_UTF8_NUMBER, out));
  // windowsC1 is set only when one side is 1252 and the other UTF-8, so page 850 takes the failure
  // path.
  EXPECT_FALSE(TryTranslateString("\xC2\x81", 850, CP_UTF8_NUMBER, out));
  // Printing has no glyph for them: the "?" mode keeps its "?".
  EXPECT_BYTES(TranslateString("\xC2\x81", CP_HOST), "?");
  // AnsiToNativeString uses the "?" mode, which never takes the windowsC1 branch and writes the
  // replacement instead.
  EXPECT_EQ(AnsiToNativeString(Bytes({0x81})), "?");
}

TEST(TCodePageConverter, ConvertAllKeepsZeroBytesAndTryConvertIsStrict) {
  TCodePageConverter conv(850);
  // Six input bytes: ç (2), a zero, € (3). The zero is kept, and only the euro, which 850 lacks,
  // becomes "?".
  EXPECT_BYTES(conv.ConvertAll(std::string("ç\0€", 6)), Bytes({0x87, 0, '?'}));
  AnsiString out;
  TCodePageFailure failure;
  EXPECT_FALSE(conv.TryConvert(std::string("ç\0€", 6), out, &failure));
  // Offset 3: the euro starts after the two bytes of ç and the zero byte.
  EXPECT_EQ(failure.Offset, 3u);
  EXPECT_TRUE(conv.TryConvert("ç", out));
  EXPECT_BYTES(out, Bytes({0x87}));
}

TEST(HostCodePage, RoundTripKeepsZeroBytesAndMarksMissingCharacters) {
  EXPECT_BYTES(NativeStringToAnsi(std::string("a\0ç", 4)), Bytes({'a', 0, 0xE7}));
  EXPECT_EQ(AnsiToNativeString(Bytes({0xE7, 0x80})), "ç€");
  // € exists in the host page as 0x80 and comes back. ω does not, so the round trip leaves "?".
  EXPECT_EQ(PosStrToAnsi("a€ω"), "a€?");
  EXPECT_EQ(PosStr("São João"), "São João");
  EXPECT_EQ(AnsiChr(0xE7), '\xE7');
}

TEST(TiraAcento, MapsEveryHostPageLetterByRangeAndLeavesTheRest) {
  // Every byte of each range maps to its letter; every byte below 0xC0 is kept.
  const struct {
    int first, last;
    char expected;
  } ranges[] = {{0xC0, 0xC6, 'A'}, {0xC7, 0xC7, 'C'}, {0xC8, 0xCB, 'E'}, {0xCC, 0xCF, 'I'},
                {0xD0, 0xD0, 'D'}, {0xD1, 0xD1, 'N'}, {0xD2, 0xD6, 'O'}, {0xD7, 0xD7, 'x'},
                {0xD8, 0xD8, '0'}, {0xD9, 0xDC, 'U'}, {0xDD, 0xDD, 'Y'}, {0xDE, 0xDE, 'b'},
                {0xDF, 0xDF, 'B'}, {0xE0, 0xE6, 'a'}, {0xE7, 0xE7, 'c'}, {0xE8, 0xEB, 'e'},
                {0xEC, 0xEF, 'i'}, {0xF0, 0xF0, 'o'}, {0xF1, 0xF1, 'n'}, {0xF2, 0xF6, 'o'},
                {0xF7, 0xF7, '/'}, {0xF8, 0xF8, '0'}, {0xF9, 0xFC, 'u'}, {0xFD, 0xFD, 'y'},
                {0xFE, 0xFE, 'b'}, {0xFF, 0xFF, 'y'}};
  // The ranges must add up to 64 bytes, 0xC0 through 0xFF, the whole table of TiraAcento. The loop
  // afterwards checks that every byte below 0xC0 comes back unchanged.
  int covered = 0;
  for (const auto& r : ranges) {
    for (int b = r.first; b <= r.last; ++b, ++covered) {
      SCOPED_TRACE(b);
      EXPECT_EQ(TiraAcento(AnsiChr(b)), r.expected);
    }
  }
  EXPECT_EQ(covered, 64);
  for (int b = 0; b < 0xC0; ++b) EXPECT_EQ(TiraAcento(AnsiChr(b)), AnsiChr(b)) << b;
}

TEST(TiraAcentos, GivesPlainPrintableAscii) {
  const struct {
    std::string input;
    std::string expected;
  } cases[] = {
      {"Açaí com pão", "Acai com pao"},
      {"a\tb", "a b"},
      {"Øre", "0re"},
      {"ßÿ", "By"},
      {"linha\r\n\b", "linha\r\n\b"},
      {"€5", " 5"},         // in the host page but not a letter: blank
      {"ω", "?"},           // outside the host page: "?" first
      {"x\x7F", "x "},
  };
  // TiraAcentos converts to the host page, strips accents, then blanks every byte other than 8,
  // 10, 13 or 32..126. So a tab becomes a space, 0x7F a space, and € (0x80, below the table) a
  // space. ω is already "?" after the host conversion and stays "?".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_BYTES(TiraAcentos(c.input), c.expected);
  }
}

}  // namespace

}  // namespace pos::text
