/*
 * Checks the model table through its four lookups. It covers the names the window lists and their
 * order, and that each offered name selects a distinct printer model that both lookups and the log
 * name lead back to. It also covers exact matching for a counter's setting, case-blind matching
 * for the command line, and the numeric log name for values outside the enumeration.
 */
#include "escpos/printer_models.h"

#include <gtest/gtest.h>

#include <set>

namespace pos::escpos {

namespace {

TEST(PrinterModels, WindowOffersTheTwelvePrinterModelsInItsOrder) {
  const std::vector<std::string> esperado = {"EPSON",  "EPSON P2", "BEMATECH", "DARUMA",
                                             "VOX",    "DIEBOLD",  "CUSTOM",   "STAR",
                                             "ZJIANG", "GPRINTER", "DATECS",   "SUNMI"};
  // A model added to the table with NaJanela set must be added here too, in its table position.
  EXPECT_EQ(NomesModelosJanela(), esperado);
}

// What the window offers, the dispatch prints with and the command line
// accepts must be one model per name, whichever way it is looked up.
TEST(PrinterModels, EveryWindowNameSelectsOneModelThatRoundTrips) {
  // Models already reached through an earlier name.
  std::set<TPosPrinterModelo> vistos;
  for (const std::string& nome : NomesModelosJanela()) {
    SCOPED_TRACE(nome);
    const std::optional<TPosPrinterModelo> modelo = ModeloPorNomeJanela(nome);
    ASSERT_TRUE(modelo.has_value());
    // insert reports false when the model was already in the set, so two names for one model fail
    // here.
    EXPECT_TRUE(vistos.insert(*modelo).second) << "two names select " << NomeModelo(*modelo);
    // No offered name may lead to the plain-text model or to a command set supplied from outside.
    EXPECT_NE(*modelo, ppTexto);
    EXPECT_NE(*modelo, ppExterno);
    EXPECT_EQ(ModeloPorArgumento(nome), modelo);
    // The log name fed back as a command-line argument must give the same model, so what a log
    // shows can be typed back.
    EXPECT_EQ(ModeloPorArgumento(NomeModelo(*modelo)), modelo);
  }
}

TEST(PrinterModels, WindowNamesAreComparedExactly) {
  const struct {
    const char* nome;
    std::optional<TPosPrinterModelo> modelo;
  } casos[] = {
      {"EPSON", ppEscPosEpson},    {"EPSON P2", ppEscEpsonP2}, {"BEMATECH", ppEscBematech},
      {"DARUMA", ppEscDaruma},     {"VOX", ppEscVox},          {"DIEBOLD", ppEscDiebold},
      {"CUSTOM", ppCustomPos},     {"STAR", ppEscPosStar},     {"ZJIANG", ppEscZJiang},
      {"GPRINTER", ppEscGPrinter}, {"DATECS", ppEscDatecs},    {"SUNMI", ppEscSunmi},
      // Case, blanks, the command-line-only name and enumeration names do
      // not select a model for a counter.
      {"epson", std::nullopt},     {"", std::nullopt},         {"EPSON ", std::nullopt},
      {"TEXTO", std::nullopt},     {"ppEscPosEpson", std::nullopt},
  };
  // The quotes in the message make trailing blanks and the empty name visible in a failure.
  for (const auto& c : casos) EXPECT_EQ(ModeloPorNomeJanela(c.nome), c.modelo) << "'" << c.nome << "'";
}

TEST(PrinterModels, CommandLineTakesEitherNameInAnyCase) {
  const struct {
    const char* nome;
    std::optional<TPosPrinterModelo> modelo;
  } casos[] = {
      {"EPSON", ppEscPosEpson},       {"epson p2", ppEscEpsonP2},    {"Bematech", ppEscBematech},
      {"texto", ppTexto},             {"TEXTO", ppTexto},            {"ppEscPosEpson", ppEscPosEpson},
      {"PPESCSUNMI", ppEscSunmi},     {"ppTexto", ppTexto},          {"ppexterno", ppExterno},
      {"", std::nullopt},             {"EPSONX", std::nullopt},      {"EPSON ", std::nullopt},
      {"EPSONP2", std::nullopt},      {"pp", std::nullopt},
  };
  // Only letter case is ignored: "EPSONP2" fails because the blank in "EPSON P2" counts, and "pp"
  // fails because a prefix is not a match.
  for (const auto& c : casos) EXPECT_EQ(ModeloPorArgumento(c.nome), c.modelo) << "'" << c.nome << "'";
}

TEST(PrinterModels, LogNameIsTheEnumerationNameOrTheNumber) {
  EXPECT_EQ(NomeModelo(ppTexto), "ppTexto");
  EXPECT_EQ(NomeModelo(ppEscEpsonP2), "ppEscEpsonP2");
  EXPECT_EQ(NomeModelo(ppCustomPos), "ppCustomPos");
  EXPECT_EQ(NomeModelo(ppExterno), "ppExterno");
  // 99 has no row, so the number itself is the name.
  EXPECT_EQ(NomeModelo(static_cast<TPosPrinterModelo>(99)), "99");
  // A negative value keeps its sign.
  EXPECT_EQ(NomeModelo(static_cast<TPosPrinterModelo>(-1)), "-1");
}

}  // namespace

}  // namespace pos::escpos
