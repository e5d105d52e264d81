// The project's byte-string type, named once for every layer.
#pragma once

#include <string>

namespace pos {

// Bytes in a printer's or the host's single-byte code page (or raw command
// bytes), as opposed to std::string holding UTF-8 text.
using AnsiString = std::string;

}  // namespace pos
