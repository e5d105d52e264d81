// Log lines and the files they go to: a readable rendering of control bytes,
// the time stamp of log lines, appending to a file, and the system's words
// for an error code.
#pragma once

#include <string>

#include "text/ansi_string.h"

namespace pos::text {

// Each byte in a readable form: "[ESC]", "[LF]", "[200]", printable ASCII as is.
std::string TranslateUnprintable(const AnsiString& ABinaryString);

// The local time as log lines carry it: "dd/mm hh:nn:ss:zzz", or with
// WithYear "dd/mm/yy hh:nn:ss:zzz".
std::string LogTimestamp(bool WithYear = false);

// Writes bytes to a file, then CR LF if AddLineBreak. Nothing happens for an
// empty name, nor for empty bytes to an existing file. AppendIfExists false
// (or a new file) starts the file anew, mode 0644 before the umask;
// ForceDirectory creates the missing folders of a new file. The file is
// opened plainly: Linux has no share modes, so another writer is not kept
// out, but each call is one write() and appended lines stay whole. Throws
// std::runtime_error naming the path when the file system refuses.
void WriteToTXT(const std::string& ArqTXT, const AnsiString& ABinaryString,
                bool AppendIfExists = true, bool AddLineBreak = true,
                bool ForceDirectory = false);

// Appends one line (CR LF) to a log file, never creating folders; with Traduz
// the line is the TranslateUnprintable rendering. Never throws: a line that
// cannot be written is dropped.
void WriteLog(const std::string& ArqTXT, const AnsiString& ABinaryString, bool Traduz = false);

// A readable message for an errno value (strerror, thread-safe).
std::string SysErrorMessage(int ErrorCode);

}  // namespace pos::text
