/*
 * Turns raw printer bytes into readable log text, stamps log lines with local time, and writes
 * bytes to files through a descriptor that TFileDescriptor closes on every path. WriteLog builds
 * on WriteToTXT with append, CR LF and no folder creation, and it swallows every error. WriteToTXT
 * itself reports failures as std::runtime_error, whose message from ThrowFileError names the path
 * and adds the SysErrorMessage text for the errno.
 */
#include "text/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "text/code_page.h"
#include "text/file_descriptor.h"

namespace pos::text {

std::string TranslateUnprintable(const AnsiString& ABinaryString) {
  std::string out;
  out.reserve(ABinaryString.size() * 2);
  for (char ch : ABinaryString) {
    const auto b = static_cast<unsigned char>(ch);
    const char* name = nullptr;
    // Only these control bytes have names. Any other byte outside 32..126, such as 4, 7, 127 or
    // 128, is written as its decimal value in brackets.
    switch (b) {
      case 0: name = "[NUL]"; break;
      case 1: name = "[SOH]"; break;
      case 2: name = "[STX]"; break;
      case 3: name = "[ETX]"; break;
      case 5: name = "[ENQ]"; break;
      case 6: name = "[ACK]"; break;
      case 8: name = "[BS]"; break;
      case 9: name = "[TAB]"; break;
      case 10: name = "[LF]"; break;
      case 12: name = "[FF]"; break;
      case 13: name = "[CR]"; break;
      case 17: name = "[WAK]"; break;
      case 21: name = "[NAK]"; break;
      case 27: name = "[ESC]"; break;
      case 28: name = "[FS]"; break;
      case 29: name = "[GS]"; break;
      default: break;
    }
    if (name) {
      out += name;
    } else if (b >= 32 && b <= 126) {
      out.push_back(ch);
    } else {
      out += "[" + std::to_string(b) + "]";
    }
  }
  return out;
}

std::string LogTimestamp(bool WithYear) {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  // Milliseconds come from the same instant as the seconds, as the remainder of the epoch count,
  // so they match the printed time.
  const int ms = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm tm{};
  // localtime_r fills this caller-owned tm rather than a shared static one.
  localtime_r(&t, &tm);
  char buf[48];
  // tm_mon counts from 0, hence the +1. tm_year counts years since 1900, and % 100 keeps its last
  // two digits.
  if (WithYear)
    std::snprintf(buf, sizeof buf, "%02d/%02d/%02d %02d:%02d:%02d:%03d", tm.tm_mday, tm.tm_mon + 1,
                  tm.tm_year % 100, tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
  else
    std::snprintf(buf, sizeof buf, "%02d/%02d %02d:%02d:%02d:%03d", tm.tm_mday, tm.tm_mon + 1,
                  tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
  return buf;
}

namespace {

[[noreturn]] void ThrowFileError(const std::string& what, const std::string& path, int err) {
  throw std::runtime_error(what + " \"" + path + "\": " + SysErrorMessage(err));
}

}  // namespace

void WriteToTXT(const std::string& ArqTXT, const AnsiString& ABinaryString, bool AppendIfExists,
                bool AddLineBreak, bool ForceDirectory) {
  if (ArqTXT.empty()) return;
  struct stat st {};
  const bool exists = ::stat(ArqTXT.c_str(), &st) == 0;
  // An existing file with nothing to write is left untouched, even when not appending. A new file
  // goes on, and with AddLineBreak it gets just CR LF.
  if (exists && ABinaryString.empty()) return;

  if (!exists && ForceDirectory) {
    const std::filesystem::path folder = std::filesystem::path(ArqTXT).parent_path();
    std::error_code ec;
    // An error from exists leaves the folder treated as missing. create_directories then reports
    // the real failure, such as a file standing where a folder is needed.
    if (!folder.empty() && !std::filesystem::exists(folder, ec)) {
      std::filesystem::create_directories(folder, ec);
      if (ec) ThrowFileError("Erro ao criar a pasta do arquivo", ArqTXT, ec.value());
    }
  }

  // A plain open: POSIX has no mandatory write-sharing lock, and appends of
  // one write() each keep concurrent log lines whole.
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
  flags |= (AppendIfExists && exists) ? O_APPEND : O_TRUNC;
  TFileDescriptor fd(::open(ArqTXT.c_str(), flags, 0644));
  if (!fd.IsOpen()) {
    // errno is saved before the message is built, since building it may change errno.
    const int err = errno;
    ThrowFileError("Erro ao abrir o arquivo", ArqTXT, err);
  }

  std::string data;
  // Points at the caller's bytes when no line break is added, so only the CR LF case copies.
  const std::string* toWrite = &ABinaryString;
  if (AddLineBreak) {
    data.reserve(ABinaryString.size() + 2);
    data = ABinaryString;
    data += "\r\n";
    toWrite = &data;
  }
  const char* p = toWrite->data();
  size_t left = toWrite->size();
  // write may take fewer bytes than asked or be interrupted. The loop retries on EINTR and
  // continues after a partial write.
  while (left > 0) {
    const ssize_t n = ::write(fd.Get(), p, left);
    if (n < 0) {
      const int err = errno;
      if (err == EINTR) continue;
      ThrowFileError("Erro ao gravar o arquivo", ArqTXT, err);
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  // Close reports errors that a buffered write can raise only here. EINTR is not thrown, as the
  // descriptor is already released.
  const int err = fd.Close();
  if (err != 0 && err != EINTR) ThrowFileError("Erro ao fechar o arquivo", ArqTXT, err);
}

void WriteLog(const std::string& ArqTXT, const AnsiString& ABinaryString, bool Traduz) {
  if (ArqTXT.empty()) return;
  try {
    const AnsiString line =
        Traduz ? NativeStringToAnsi(TranslateUnprintable(ABinaryString)) : ABinaryString;
    WriteToTXT(ArqTXT, line, true, true, false);
  } catch (...) {
    // Logging never fails its caller.
  }
}

std::string SysErrorMessage(int ErrorCode) {
  char buf[256];
  // GNU strerror_r: returns the message, in buf or in static storage.
  const char* msg = strerror_r(ErrorCode, buf, sizeof buf);
  return msg ? std::string(msg) : std::string();
}

}  // namespace pos::text
