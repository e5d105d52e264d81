// The printer models by name, in one table: the name the logs write (the
// enumeration name) and the name a counter's settings hold, which the
// window offers, ERP.INI stores and the dispatch hands to the engine. The
// window, the dispatch, the engine and the tools all read this table, so a
// model added here is offered, printed and logged alike.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "escpos/pos_types.h"

namespace pos::escpos {

struct TNomesModelo {
  TPosPrinterModelo Modelo;
  // As the logs and listings write it: "ppEscPosEpson".
  std::string_view Enumeracao;
  // As a counter's settings hold it: "EPSON", "EPSON P2". Empty for a model
  // that has no such name (a command set supplied from outside).
  std::string_view Nome;
  // Whether the window offers Nome and a counter may print with it. The
  // plain-text model has a name for the command line only: a kitchen ticket
  // always goes to a real printer model.
  bool NaJanela;
};

// One row per member of TPosPrinterModelo, in the order the window lists
// the names it offers.
inline constexpr TNomesModelo kTabelaModelos[] = {
    {ppEscPosEpson, "ppEscPosEpson", "EPSON", true},
    {ppEscEpsonP2, "ppEscEpsonP2", "EPSON P2", true},
    {ppEscBematech, "ppEscBematech", "BEMATECH", true},
    {ppEscDaruma, "ppEscDaruma", "DARUMA", true},
    {ppEscVox, "ppEscVox", "VOX", true},
    {ppEscDiebold, "ppEscDiebold", "DIEBOLD", true},
    {ppCustomPos, "ppCustomPos", "CUSTOM", true},
    {ppEscPosStar, "ppEscPosStar", "STAR", true},
    {ppEscZJiang, "ppEscZJiang", "ZJIANG", true},
    {ppEscGPrinter, "ppEscGPrinter", "GPRINTER", true},
    {ppEscDatecs, "ppEscDatecs", "DATECS", true},
    {ppEscSunmi, "ppEscSunmi", "SUNMI", true},
    {ppTexto, "ppTexto", "TEXTO", false},
    {ppExterno, "ppExterno", "", false},
};

// The enumeration name of AModelo ("ppEscPosEpson"); a value outside the
// enumeration gives its number ("99").
std::string NomeModelo(TPosPrinterModelo AModelo);

// The model a counter's setting names, compared exactly, case included, and
// only among the names the window offers: nothing for "epson", "EPSON ",
// "TEXTO", "ppEscPosEpson" or the empty name.
std::optional<TPosPrinterModelo> ModeloPorNomeJanela(std::string_view ANome);

// The model a name typed on a command line names: a counter's name
// ("EPSON P2"), "TEXTO" or an enumeration name ("ppEscPosEpson"), ASCII
// letters in any case. Nothing for the empty name or an unknown one.
std::optional<TPosPrinterModelo> ModeloPorArgumento(std::string_view ANome);

// The names the window offers, in its order: "EPSON", "EPSON P2", ...
const std::vector<std::string>& NomesModelosJanela();

}  // namespace pos::escpos
