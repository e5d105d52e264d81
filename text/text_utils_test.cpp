/*
 * Checks the API kept beside the shared helpers: byte search with offsets, path trimming, error
 * codes as hexadecimal, loading and unloading shared libraries through dlopen, the byte-string
 * list, and delimited splitting with quotes.
 */
#include "text/text_utils.h"

#include <gtest/gtest.h>
#include <dlfcn.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/expect_bytes.h"

namespace pos::text {

namespace {

TEST(PosExA, FindsAtOrAfterOffset) {
  EXPECT_EQ(PosExA("b", "abcb"), 2);
  EXPECT_EQ(PosExA("b", "abcb", 3), 4);
  EXPECT_EQ(PosExA("b", "abcb", 4), 4);
  EXPECT_EQ(PosExA("b", "abcb", 5), 0);
  EXPECT_EQ(PosExA("z", "abcb"), 0);
  EXPECT_EQ(PosExA("", "abcb"), 0);
  EXPECT_EQ(PosExA("b", "abcb", 0), 0);
  // Zero bytes are ordinary bytes: the search finds {0, 'x'} at position 2.
  EXPECT_EQ(PosExA(Bytes({0, 'x'}), Bytes({'a', 0, 'x'})), 2);
}

TEST(Paths, PathWithDelimTrimsAndAppendsSlash) {
  EXPECT_EQ(PathWithDelim(" /tmp/x "), "/tmp/x/");
  EXPECT_EQ(PathWithDelim("/tmp/x/"), "/tmp/x/");
  EXPECT_EQ(PathWithDelim("   "), "");
  EXPECT_EQ(PathWithDelim(""), "");
  EXPECT_TRUE(EstaVazio(""));
  EXPECT_TRUE(NaoEstaVazio(" "));
}

// Rebuilding the executable's full path from the result proves both the folder and its trailing
// slash.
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
  // With no argument the current errno is formatted, so ENOENT comes out as 2.
  EXPECT_EQ(GetLastErrorAsHexaStr(), "00000002");
  EXPECT_FALSE(SysErrorMessage(ENOENT).empty());
}

TEST(Modules, FunctionDetectLoadsAndLooksUp) {
  void* fn = nullptr;
  void* handle = nullptr;
  // libm.so.6 is the C math library on glibc systems; cos(0) returning 1 shows the pointer is the
  // real function.
  ASSERT_TRUE(FunctionDetect("libm.so.6", "cos", fn, handle));
  EXPECT_NE(handle, nullptr);
  ASSERT_NE(fn, nullptr);
  EXPECT_DOUBLE_EQ(reinterpret_cast<double (*)(double)>(fn)(0.0), 1.0);

  // A non-null sentinel shows that a failed lookup resets the pointer to nullptr.
  fn = reinterpret_cast<void*>(1);
  EXPECT_FALSE(FunctionDetect("libm.so.6", "no_such_function", fn));
  EXPECT_EQ(fn, nullptr);
  fn = reinterpret_cast<void*>(1);
  EXPECT_FALSE(FunctionDetect("libno_such_library.so", "cos", fn));
  EXPECT_EQ(fn, nullptr);

  EXPECT_TRUE(UnLoadLibrary("libm.so.6"));
  // A second unload finds no entry and reports success.
  EXPECT_TRUE(UnLoadLibrary("libm.so.6"));  // no longer loaded
  EXPECT_TRUE(UnLoadLibrary(""));
  EXPECT_TRUE(UnLoadLibrary("never_loaded.so"));
}

TEST(TAnsiStringList, IndexedItemsAndConcatenatedText) {
  TAnsiStringList list;
  EXPECT_EQ(list.Add("ab"), 0);
  EXPECT_EQ(list.Add("cd"), 1);
  EXPECT_EQ(list.GetCount(), 2);
  EXPECT_EQ(list.GetText(), "abcd");
  list.SetItem(0, Bytes({0, 1}));
  EXPECT_BYTES(list.GetItem(0), Bytes({0, 1}));
  EXPECT_BYTES(list.GetText(), Bytes({0, 1, 'c', 'd'}));
  // Index 2 is one past the end after two Adds.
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
    // The list starts with one item, so each case also shows the pieces are appended after it
    // rather than put in its place.
    std::vector<std::string> list{"antes"};
    // The count returned is the number of pieces added, not the list's size.
    EXPECT_EQ(AddDelimitedTextToList(c.text, ';', list), static_cast<int>(c.expected.size()));
    std::vector<std::string> expected{"antes"};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(list, expected);
  }
  std::vector<std::string> list;
  // Empty text adds nothing, not even one empty piece.
  EXPECT_EQ(AddDelimitedTextToList("", ';', list), 0);
  EXPECT_TRUE(list.empty());
}

}  // namespace

}  // namespace pos::text
