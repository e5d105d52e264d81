// Text that is safe to show on a terminal, internal to the virtual printer.
// The preview is shown on terminals: a job's bytes must never reach them as
// control characters (ESC [2J clears the screen, ESC ] sets the window
// title) or as malformed UTF-8. Every byte that would is shown as "\xHH".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pos::tools {

namespace virtual_printer_internal {

// Appends AByte's escape, "\xHH", to AOut.
void Escapar(std::string& AOut, unsigned char AByte);

// Length of the well-formed UTF-8 character at S[i] that is not a control
// character (C0, DEL, C1); 0 when there is none. Overlong forms,
// surrogates and code points beyond U+10FFFF are not well-formed.
size_t CaractereSeguro(std::string_view S, size_t i);

// S with every byte outside a safe character escaped.
std::string TextoSeguro(std::string_view S);

}  // namespace virtual_printer_internal

}  // namespace pos::tools
