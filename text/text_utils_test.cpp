#include "text/text_utils.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/support/expect_bytes.h"

namespace {

// ---- Code pages ---------------------------------------------------------------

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
  EXPECT_BYTES(TranslateString("aç€b", 99999), "a??b");
}

TEST(TCodePageConverter, ConvertsRepeatedlyWithTheSameResult) {
  TCodePageConverter conv(850);
  EXPECT_EQ(conv.Destino(), 850);
  EXPECT_EQ(conv.Atual(), 0);
  const AnsiString expected = "A" + Bytes({0x87, 0xC6}) + "o";
  EXPECT_BYTES(conv.Convert("Ação"), expected);
  // A sequence cut short: one "?" per byte, and no half-read state left behind.
  EXPECT_BYTES(conv.Convert("x\xE2\x82"), "x??");
  EXPECT_BYTES(conv.Convert("Ação"), expected);
  EXPECT_BYTES(conv.Convert(std::string("ç\0ç", 5)), Bytes({0x87}));
}

TEST(TCodePageConverter, LongTextNeedingMoreRoomThanTheInput) {
  TCodePageConverter conv(65001, 1252);
  const AnsiString input(5000, '\xE7');
  std::string expected;
  for (int i = 0; i < 5000; ++i) expected += "ç";
  EXPECT_EQ(conv.Convert(input), expected);
}

TEST(TCodePageConverter, UnknownCodePageThrows) {
  EXPECT_THROW(TCodePageConverter(99999), std::runtime_error);
}

TEST(HostCodePage, RoundTripKeepsZeroBytesAndMarksMissingCharacters) {
  EXPECT_BYTES(NativeStringToAnsi(std::string("a\0ç", 4)), Bytes({'a', 0, 0xE7}));
  EXPECT_EQ(AnsiToNativeString(Bytes({0xE7, 0x80})), "ç€");
  EXPECT_EQ(PosStrToAnsi("a€ω"), "a€?");
  EXPECT_EQ(PosStr("São João"), "São João");
  EXPECT_EQ(AnsiChr(0xE7), '\xE7');
}

TEST(NativeString, CountsAndCutsUnicodeCharacters) {
  EXPECT_EQ(LengthNativeString("São João"), 8);
  EXPECT_EQ(LengthNativeString(""), 0);
  EXPECT_EQ(LengthNativeString("a\xFF" "b"), 3);  // a malformed byte is one character
  EXPECT_EQ(LeftStrNativeString("São João", 2), "Sã");
  EXPECT_EQ(LeftStrNativeString("São João", 100), "São João");
  EXPECT_EQ(LeftStrNativeString("São João", 0), "");
  EXPECT_EQ(LeftStrNativeString("São João", -3), "");
}

// ---- Accents ------------------------------------------------------------------

TEST(TiraAcento, MapsHostPageBytes) {
  const struct {
    int byte;
    char expected;
  } cases[] = {{0xC3, 'A'}, {0xC6, 'A'}, {0xC7, 'C'}, {0xD7, 'x'}, {0xD8, '0'}, {0xDE, 'b'},
               {0xDF, 'B'}, {0xE3, 'a'}, {0xE7, 'c'}, {0xF0, 'o'}, {0xF7, '/'}, {0xF8, '0'},
               {0xFD, 'y'}, {0xFF, 'y'}, {0xFE, 'b'}, {0xBF, '\xBF'}, {'z', 'z'}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.byte);
    EXPECT_EQ(TiraAcento(AnsiChr(c.byte)), c.expected);
  }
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
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_BYTES(TiraAcentos(c.input), c.expected);
  }
}

// ---- Padding ------------------------------------------------------------------

TEST(PadA, CutsOrFillsBytes) {
  EXPECT_EQ(PadLeftA("abcde", 3), "abc");
  EXPECT_EQ(PadRightA("abcde", 3), "abc");
  EXPECT_EQ(PadCenterA("abcde", 3), "abc");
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

TEST(Zeros, TrimsThenPadsLeftWithZeros) {
  EXPECT_EQ(Poem_Zeros(" 12 ", 5), "00012");
  EXPECT_EQ(Poem_Zeros("123456", 3), "123");
  EXPECT_EQ(Poem_Zeros("", 2), "00");
  EXPECT_EQ(Poem_Zeros(int64_t{42}, 5), "00042");
  EXPECT_EQ(Poem_Zeros(int64_t{9000000000}, 12), "009000000000");
  EXPECT_EQ(IntToStrZero(7, 3), "007");
  EXPECT_EQ(Space(3), "   ");
  EXPECT_EQ(Space(0), "");
  EXPECT_EQ(Space(-2), "");
}

// ---- Character classes --------------------------------------------------------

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
  const std::string set = std::string("a") + AnsiChr(0xE7) + AnsiChr(0xAC);
  EXPECT_EQ(OnlyCharsInSet("açb€ç\xFF" "a", set), "açça");
}

// ---- Bits and bytes -----------------------------------------------------------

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
  EXPECT_EQ(i, 17);
}

TEST(Bits, IntToBinAndBack) {
  EXPECT_EQ(IntToBin(5, 4), "0101");
  EXPECT_EQ(IntToBin(0, 3), "000");
  EXPECT_EQ(IntToBin(-1, 4), "0000");
  EXPECT_EQ(IntToBin(18, 4), "0010");  // low bits only
  EXPECT_EQ(IntToBin(1, 0), "");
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
    EXPECT_BYTES(IntToLEStr(c.value, c.bytes), c.expected);
  }
}

TEST(PosExA, FindsAtOrAfterOffset) {
  EXPECT_EQ(PosExA("b", "abcb"), 2);
  EXPECT_EQ(PosExA("b", "abcb", 3), 4);
  EXPECT_EQ(PosExA("b", "abcb", 4), 4);
  EXPECT_EQ(PosExA("b", "abcb", 5), 0);
  EXPECT_EQ(PosExA("z", "abcb"), 0);
  EXPECT_EQ(PosExA("", "abcb"), 0);
  EXPECT_EQ(PosExA("b", "abcb", 0), 0);
  EXPECT_EQ(PosExA(Bytes({0, 'x'}), Bytes({'a', 0, 'x'})), 2);
}

// ---- Rounding and formatting --------------------------------------------------

TEST(Rounding, SimpleRoundToEXHalvesAwayFromZero) {
  EXPECT_DOUBLE_EQ(SimpleRoundToEX(2.5, 0), 3.0);
  EXPECT_DOUBLE_EQ(SimpleRoundToEX(-2.5, 0), -3.0);
  EXPECT_DOUBLE_EQ(SimpleRoundToEX(1.125), 1.13);
  EXPECT_DOUBLE_EQ(SimpleRoundToEX(-1.125), -1.13);
  EXPECT_DOUBLE_EQ(SimpleRoundToEX(1.124), 1.12);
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
    EXPECT_EQ(FormatFloatBr(c.value, c.mask), c.expected);
  }
}

// ---- Readable bytes -----------------------------------------------------------

TEST(TranslateUnprintable, NamesControlBytes) {
  const struct {
    std::string input;
    std::string expected;
  } cases[] = {
      {Bytes({27, 65}), "[ESC]A"},
      {Bytes({255}), "[255]"},
      {Bytes({0, 1, 2, 3, 5, 6, 8, 9}), "[NUL][SOH][STX][ETX][ENQ][ACK][BS][TAB]"},
      {Bytes({10, 12, 13, 17, 21, 28, 29}), "[LF][FF][CR][WAK][NAK][FS][GS]"},
      {Bytes({4, 7, 11, 30, 31, 127, 128}), "[4][7][11][30][31][127][128]"},
      {" ~", " ~"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(TranslateUnprintable(c.input), c.expected);
  }
}

// ---- Files --------------------------------------------------------------------

class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/pos_text_test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(dir_, ec);
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  static std::string Read(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
  }
  static void Put(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
  }
  std::string dir_;
};

using WriteToTXTTest = TempDir;

TEST_F(WriteToTXTTest, AppendsOrReplacesAndAddsCrLf) {
  const std::string f = Path("a.txt");
  WriteToTXT(f, "um");
  WriteToTXT(f, Bytes({'d', 0, 0xE7}));
  EXPECT_BYTES(Read(f), "um\r\n" + Bytes({'d', 0, 0xE7}) + "\r\n");
  WriteToTXT(f, "novo", false, false);
  EXPECT_BYTES(Read(f), "novo");
}

TEST_F(WriteToTXTTest, EmptyBytesLeaveExistingFileUntouched) {
  const std::string f = Path("a.txt");
  Put(f, "keep");
  WriteToTXT(f, "", true, true);
  WriteToTXT(f, "", false, true);
  EXPECT_EQ(Read(f), "keep");
}

TEST_F(WriteToTXTTest, EmptyBytesToNewFileGiveCrLf) {
  const std::string f = Path("new.txt");
  WriteToTXT(f, "");
  EXPECT_BYTES(Read(f), "\r\n");
  WriteToTXT("", "ignored");  // no name: nothing happens
}

TEST_F(WriteToTXTTest, ForceDirectoryCreatesMissingParents) {
  const std::string f = Path("x/y/z.log");
  WriteToTXT(f, "ok", true, false, true);
  EXPECT_EQ(Read(f), "ok");
}

TEST_F(WriteToTXTTest, MissingFolderErrorNamesThePath) {
  const std::string f = Path("nao/existe.txt");
  try {
    WriteToTXT(f, "x");
    FAIL() << "no error raised";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(f), std::string::npos) << e.what();
  }
}

TEST_F(WriteToTXTTest, FileBlockingTheFolderErrorNamesThePath) {
  Put(Path("plain"), "a file, not a folder");
  const std::string f = Path("plain/sub/z.txt");
  try {
    WriteToTXT(f, "x", true, true, true);
    FAIL() << "no error raised";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(f), std::string::npos) << e.what();
  }
}

TEST_F(WriteToTXTTest, NewFileIsReadableByOthers) {
  const std::string f = Path("perm.txt");
  const mode_t old = umask(022);
  WriteToTXT(f, "x");
  umask(old);
  struct stat st {};
  ASSERT_EQ(stat(f.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

using WriteLogTest = TempDir;

TEST_F(WriteLogTest, AppendsLinesRawOrReadable) {
  const std::string f = Path("pos.log");
  WriteLog(f, Bytes({0x1B, '@'}));
  WriteLog(f, Bytes({0x1B, '@', 0xE7}), true);
  EXPECT_BYTES(Read(f), Bytes({0x1B, '@', '\r', '\n'}) + "[ESC]@[231]\r\n");
}

TEST_F(WriteLogTest, NeverThrows) {
  EXPECT_NO_THROW(WriteLog(Path("sem/pasta.log"), "x"));
  EXPECT_FALSE(std::filesystem::exists(Path("sem")));
  EXPECT_NO_THROW(WriteLog(dir_, "a folder, not a file"));
  EXPECT_NO_THROW(WriteLog("", "x"));
}

// ---- Paths, errors, modules ---------------------------------------------------

TEST(Paths, PathWithDelimTrimsAndAppendsSlash) {
  EXPECT_EQ(PathWithDelim(" /tmp/x "), "/tmp/x/");
  EXPECT_EQ(PathWithDelim("/tmp/x/"), "/tmp/x/");
  EXPECT_EQ(PathWithDelim("   "), "");
  EXPECT_EQ(PathWithDelim(""), "");
  EXPECT_TRUE(EstaVazio(""));
  EXPECT_TRUE(NaoEstaVazio(" "));
}

TEST(Paths, ApplicationPathIsTheFolderOfThisProgram) {
  const std::string path = ApplicationPath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.back(), '/');
  const auto exe = std::filesystem::read_symlink("/proc/self/exe");
  EXPECT_EQ(path + exe.filename().string(), exe.string());
}

TEST(Errors, HexaCodeAndMessage) {
  EXPECT_EQ(GetLastErrorAsHexaStr(5), "00000005");
  EXPECT_EQ(GetLastErrorAsHexaStr(0x1ABC), "00001ABC");
  EXPECT_EQ(GetLastErrorAsHexaStr(-1), "FFFFFFFF");
  errno = ENOENT;
  EXPECT_EQ(GetLastErrorAsHexaStr(), "00000002");
  EXPECT_FALSE(SysErrorMessage(ENOENT).empty());
}

TEST(Modules, FunctionDetectLoadsAndLooksUp) {
  void* fn = nullptr;
  void* handle = nullptr;
  ASSERT_TRUE(FunctionDetect("libm.so.6", "cos", fn, handle));
  EXPECT_NE(handle, nullptr);
  ASSERT_NE(fn, nullptr);
  EXPECT_DOUBLE_EQ(reinterpret_cast<double (*)(double)>(fn)(0.0), 1.0);

  fn = reinterpret_cast<void*>(1);
  EXPECT_FALSE(FunctionDetect("libm.so.6", "no_such_function", fn));
  EXPECT_EQ(fn, nullptr);
  fn = reinterpret_cast<void*>(1);
  EXPECT_FALSE(FunctionDetect("libno_such_library.so", "cos", fn));
  EXPECT_EQ(fn, nullptr);

  EXPECT_TRUE(UnLoadLibrary("libm.so.6"));
  EXPECT_TRUE(UnLoadLibrary("libm.so.6"));  // no longer loaded
  EXPECT_TRUE(UnLoadLibrary(""));
  EXPECT_TRUE(UnLoadLibrary("never_loaded.so"));
}

// ---- Lists --------------------------------------------------------------------

TEST(TAnsiStringList, IndexedItemsAndConcatenatedText) {
  TAnsiStringList list;
  EXPECT_EQ(list.Add("ab"), 0);
  EXPECT_EQ(list.Add("cd"), 1);
  EXPECT_EQ(list.GetCount(), 2);
  EXPECT_EQ(list.GetText(), "abcd");
  list.SetItem(0, Bytes({0, 1}));
  EXPECT_BYTES(list.GetItem(0), Bytes({0, 1}));
  EXPECT_BYTES(list.GetText(), Bytes({0, 1, 'c', 'd'}));
  EXPECT_THROW(list.GetItem(2), std::out_of_range);
  list.Clear();
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.GetText(), "");
}

TEST(AddDelimitedTextToList, SplitsOnlyAtTheDelimiterAndQuotesGroup) {
  const struct {
    std::string text;
    std::vector<std::string> expected;
  } cases[] = {
      {"a;b;c", {"a", "b", "c"}},
      {"a b;c", {"a b", "c"}},
      {"a;;b", {"a", "", "b"}},
      {"a;", {"a", ""}},
      {"\"a;b\";c", {"a;b", "c"}},
      {"\"diz \"\"oi\"\"\";x", {"diz \"oi\"", "x"}},
      {"\"aberta;sem fim", {"aberta;sem fim"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> list{"antes"};
    EXPECT_EQ(AddDelimitedTextToList(c.text, ';', list), static_cast<int>(c.expected.size()));
    std::vector<std::string> expected{"antes"};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(list, expected);
  }
  std::vector<std::string> list;
  EXPECT_EQ(AddDelimitedTextToList("", ';', list), 0);
  EXPECT_TRUE(list.empty());
}

}  // namespace
