/*
 * Tests the log helpers and TFileDescriptor: the names TranslateUnprintable gives control bytes,
 * the time stamp format, and WriteToTXT and WriteLog on real files in a fresh temporary folder per
 * test. The file tests check appends, truncation, CR LF, the empty-input rules, folder creation,
 * error messages that name the path, the file mode, and that WriteLog does not throw. The
 * descriptor test follows one number through scope exit, moves, Close, Release and a close made
 * behind the owner's back.
 */
#include "text/log.h"

#include "text/file_descriptor.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>

#include "tests/support/expect_bytes.h"

namespace pos::text {

namespace {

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

// Gives each test its own folder under /tmp from mkdtemp, removed in TearDown. Path, Read and Put
// work on files inside it.
class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/pos_text_test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    // Owner permissions are restored first so remove_all can enter the folder even if a test
    // changed its mode. Errors go to ec and are never thrown.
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
    // The temporary stream is flushed and closed at the end of the statement, before any later
    // read of the file.
    std::ofstream(path, std::ios::binary) << content;
  }
  std::string dir_;
};

using WriteToTXTTest = TempDir;

TEST_F(WriteToTXTTest, AppendsOrReplacesAndAddsCrLf) {
  const std::string f = Path("a.txt");
  WriteToTXT(f, "um");
  // The zero byte is written like any other, since WriteToTXT writes by size. The default
  // arguments append and add CR LF.
  WriteToTXT(f, Bytes({'d', 0, 0xE7}));
  EXPECT_BYTES(Read(f), "um\r\n" + Bytes({'d', 0, 0xE7}) + "\r\n");
  // AppendIfExists false truncates the file, and AddLineBreak false adds no CR LF.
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
  // Without ForceDirectory the missing folder makes open fail, and the message must contain the
  // path.
  const std::string f = Path("nao/existe.txt");
  try {
    WriteToTXT(f, "x");
    FAIL() << "no error raised";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(f), std::string::npos) << e.what();
  }
}

TEST_F(WriteToTXTTest, FileBlockingTheFolderErrorNamesThePath) {
  // Even with ForceDirectory, create_directories fails because "plain" is a file.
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
  // A known umask of 022 makes the expected mode 0644 whatever the environment sets. The old umask
  // is restored at once.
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
  // The first line is raw. With Traduz, ESC becomes [ESC] and 0xE7 becomes [231].
  EXPECT_BYTES(Read(f), Bytes({0x1B, '@', '\r', '\n'}) + "[ESC]@[231]\r\n");
}

TEST_F(WriteLogTest, NeverThrows) {
  EXPECT_NO_THROW(WriteLog(Path("sem/pasta.log"), "x"));
  // WriteLog passes ForceDirectory false, so no folder appears. Opening the test folder itself as
  // a file fails too, and that error is swallowed.
  EXPECT_FALSE(std::filesystem::exists(Path("sem")));
  EXPECT_NO_THROW(WriteLog(dir_, "a folder, not a file"));
  EXPECT_NO_THROW(WriteLog("", "x"));
}

TEST(LogTimestamp, DayMonthTimeAndMilliseconds) {
  EXPECT_TRUE(std::regex_match(LogTimestamp(), std::regex(R"(\d\d/\d\d \d\d:\d\d:\d\d:\d{3})")))
      << LogTimestamp();
  EXPECT_TRUE(std::regex_match(LogTimestamp(true), std::regex(R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d:\d{3})")))
      << LogTimestamp(true);
}

// fcntl with F_GETFD fails on a descriptor number that is not open.
bool IsOpenDescriptor(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(TFileDescriptor, ClosesOnceWhateverPathTheOwnerTakes) {
  int raw = -1;
  {
    TFileDescriptor fd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd.IsOpen());
    raw = fd.Get();
    EXPECT_TRUE(IsOpenDescriptor(raw));
  }
  EXPECT_FALSE(IsOpenDescriptor(raw));  // closed with its owner

  TFileDescriptor a(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  raw = a.Get();
  TFileDescriptor b(std::move(a));  // moved: one owner, never two
  // The moved-from owner holds -1, so only b would close the descriptor.
  EXPECT_FALSE(a.IsOpen());
  EXPECT_EQ(b.Get(), raw);
  TFileDescriptor c;
  c = std::move(b);
  EXPECT_EQ(c.Get(), raw);
  EXPECT_EQ(c.Close(), 0);
  EXPECT_FALSE(c.IsOpen());
  EXPECT_FALSE(IsOpenDescriptor(raw));
  // With nothing held, Close returns 0 without calling close.
  EXPECT_EQ(c.Close(), 0);  // nothing held: nothing to close twice

  TFileDescriptor d(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  const int handed = d.Release();
  EXPECT_FALSE(d.IsOpen());
  EXPECT_TRUE(IsOpenDescriptor(handed));
  // A descriptor someone else closed: Close reports why.
  ::close(handed);
  TFileDescriptor stale(handed);
  // The number was already closed outside the wrapper, so close fails and Close returns its errno.
  EXPECT_EQ(stale.Close(), EBADF);
}

}  // namespace

}  // namespace pos::text
