// The pieces of posprint's --help texts that are built rather than written
// out: an option wrapped under its column, and the model names.
#pragma once

#include <string>
#include <string_view>

namespace pos::tools {

// One option of a --help: "  --model NAME" in a column of its own and
// ADescricao wrapped to 79 columns under it. Words are never split; a
// quoted name with a blank ("EPSON P2") stays on one line.
std::string AjudaOpcao(std::string_view AOpcao, std::string_view ADescricao);

// The model names a counter's settings hold, as a help lists them:
// EPSON, "EPSON P2", BEMATECH, ... (from the shared model table).
std::string NomesModelosAjuda();

}  // namespace pos::tools
