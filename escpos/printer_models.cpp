/*
 * Looks models up in kTabelaModelos by enumeration value, by exact window name or by
 * case-insensitive command-line name. A compile-time check refuses any table that lacks exactly
 * one row per enumeration member.
 */
#include "escpos/printer_models.h"

#include <iterator>

#include "text/ascii.h"

namespace pos::escpos {

namespace {

// Each member of the enumeration has exactly one row, so that no model
// goes unnamed in a log and no name selects two models.
constexpr bool CadaModeloUmaVez() {
  for (int m = ppTexto; m <= ppExterno; ++m) {
    int linhas = 0;
    for (const TNomesModelo& l : kTabelaModelos) linhas += l.Modelo == m ? 1 : 0;
    if (linhas != 1) return false;
  }
  // The per-member count cannot see rows whose Modelo lies outside ppTexto..ppExterno; the size
  // check rejects those extra rows.
  return std::size(kTabelaModelos) == static_cast<size_t>(ppExterno) + 1;
}
static_assert(CadaModeloUmaVez(), "kTabelaModelos needs one row per TPosPrinterModelo member");

}  // namespace

std::string NomeModelo(TPosPrinterModelo AModelo) {
  for (const TNomesModelo& l : kTabelaModelos)
    if (l.Modelo == AModelo) return std::string(l.Enumeracao);
  // A value with no row, such as a cast 99, is written as its number.
  return std::to_string(static_cast<int>(AModelo));
}

std::optional<TPosPrinterModelo> ModeloPorNomeJanela(std::string_view ANome) {
  for (const TNomesModelo& l : kTabelaModelos)
    if (l.NaJanela && l.Nome == ANome) return l.Modelo;
  return std::nullopt;
}

std::optional<TPosPrinterModelo> ModeloPorArgumento(std::string_view ANome) {
  // Returning here keeps the empty name from matching ppExterno's empty Nome.
  if (ANome.empty()) return std::nullopt;
  for (const TNomesModelo& l : kTabelaModelos)
    if (text::SameTextAscii(l.Nome, ANome) || text::SameTextAscii(l.Enumeracao, ANome))
      return l.Modelo;
  return std::nullopt;
}

const std::vector<std::string>& NomesModelosJanela() {
  // Built on the first call from the rows with NaJanela set; every later call returns the same
  // vector.
  static const std::vector<std::string> nomes = [] {
    std::vector<std::string> r;
    for (const TNomesModelo& l : kTabelaModelos)
      if (l.NaJanela) r.emplace_back(l.Nome);
    return r;
  }();
  return nomes;
}

}  // namespace pos::escpos
