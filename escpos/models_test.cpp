// The eleven non-Epson printer models and the model factory: fixed
// sequences, unsupported tags, parameterised commands, status and
// information parsing from scripted printer replies, and refusal of data
// too long for a command's length field.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "escpos/command_set_factory.h"
#include "escpos/esc_bematech.h"
#include "escpos/esc_custom_pos.h"
#include "escpos/esc_daruma.h"
#include "escpos/esc_datecs.h"
#include "escpos/esc_diebold.h"
#include "escpos/esc_epson_p2.h"
#include "escpos/esc_gprinter.h"
#include "escpos/esc_pos_epson.h"
#include "escpos/esc_pos_star.h"
#include "escpos/esc_sunmi.h"
#include "escpos/esc_vox.h"
#include "escpos/esc_zjiang.h"
#include "tests/support/expect_bytes.h"
#include "tests/support/scripted_engine.h"

namespace pos::escpos {

namespace {

using Seq = AnsiString TPosComandos::*;

// Every fixed sequence, by name, so a table row can name the ones it changes.
const std::vector<std::pair<std::string, Seq>>& TodasSequencias() {
  static const std::vector<std::pair<std::string, Seq>> s = {
      {"Zera", &TPosComandos::Zera},
      {"EspacoEntreLinhas", &TPosComandos::EspacoEntreLinhas},
      {"EspacoEntreLinhasPadrao", &TPosComandos::EspacoEntreLinhasPadrao},
      {"LigaNegrito", &TPosComandos::LigaNegrito},
      {"DesligaNegrito", &TPosComandos::DesligaNegrito},
      {"LigaExpandido", &TPosComandos::LigaExpandido},
      {"DesligaExpandido", &TPosComandos::DesligaExpandido},
      {"LigaAlturaDupla", &TPosComandos::LigaAlturaDupla},
      {"DesligaAlturaDupla", &TPosComandos::DesligaAlturaDupla},
      {"LigaSublinhado", &TPosComandos::LigaSublinhado},
      {"DesligaSublinhado", &TPosComandos::DesligaSublinhado},
      {"LigaItalico", &TPosComandos::LigaItalico},
      {"DesligaItalico", &TPosComandos::DesligaItalico},
      {"LigaCondensado", &TPosComandos::LigaCondensado},
      {"DesligaCondensado", &TPosComandos::DesligaCondensado},
      {"LigaInvertido", &TPosComandos::LigaInvertido},
      {"DesligaInvertido", &TPosComandos::DesligaInvertido},
      {"FonteNormal", &TPosComandos::FonteNormal},
      {"FonteA", &TPosComandos::FonteA},
      {"FonteB", &TPosComandos::FonteB},
      {"AlinhadoEsquerda", &TPosComandos::AlinhadoEsquerda},
      {"AlinhadoDireita", &TPosComandos::AlinhadoDireita},
      {"AlinhadoCentro", &TPosComandos::AlinhadoCentro},
      {"Beep", &TPosComandos::Beep},
      {"CorteTotal", &TPosComandos::CorteTotal},
      {"CorteParcial", &TPosComandos::CorteParcial},
      {"PuloDeLinha", &TPosComandos::PuloDeLinha},
      {"PuloDePagina", &TPosComandos::PuloDePagina},
      {"LigaModoPagina", &TPosComandos::LigaModoPagina},
      {"DesligaModoPagina", &TPosComandos::DesligaModoPagina},
      {"ImprimePagina", &TPosComandos::ImprimePagina},
  };
  return s;
}

const AnsiString VAZIO;

struct CasoSequencias {
  TPosPrinterModelo Modelo;
  const char* ModeloStr;
  bool DerivaEpson;  // sequences not listed are Epson's; otherwise as Clear leaves them
  std::map<std::string, AnsiString> Mudadas;
};

std::vector<CasoSequencias> CasosSequencias() {
  const AnsiString bemaDesligaCond = Bytes({0x1B, 0x48});
  return {
      {ppEscEpsonP2, "EscEpsonP2", false,
       {{"Zera", Bytes({0x1B, 0x40, 0x0F})},
        {"EspacoEntreLinhasPadrao", Bytes({0x1B, 0x32})},
        {"EspacoEntreLinhas", Bytes({0x1B, 0x30})},
        {"FonteNormal", Bytes({0x0F})},
        {"FonteA", Bytes({0x12})},
        {"FonteB", Bytes({0x0F})},
        {"LigaNegrito", Bytes({0x1B, 0x47})},
        {"DesligaNegrito", Bytes({0x1B, 0x48})},
        {"LigaExpandido", Bytes({0x1B, 0x57, 0x31})},
        {"DesligaExpandido", Bytes({0x1B, 0x57, 0x30})},
        {"LigaSublinhado", Bytes({0x1B, 0x2D, 0x01})},
        {"DesligaSublinhado", Bytes({0x1B, 0x2D, 0x00})},
        {"LigaItalico", Bytes({0x1B, 0x34})},
        {"DesligaItalico", Bytes({0x1B, 0x35})},
        {"LigaCondensado", Bytes({0x0F})},
        {"DesligaCondensado", Bytes({0x12})}}},
      {ppEscBematech, "EscBematech", false,
       {{"Zera", Bytes({0x1B, 0x40})},
        {"EspacoEntreLinhasPadrao", Bytes({0x1B, 0x32})},
        {"EspacoEntreLinhas", Bytes({0x1B, 0x33})},
        {"FonteNormal", Bytes({0x1B, 0x21, 0x00, 0x1B, 0x48, 0x1B, 0x35})},
        {"FonteA", Bytes({0x1B, 0x48})},
        {"FonteB", Bytes({0x1B, 0x0F})},
        {"LigaNegrito", Bytes({0x1B, 0x45})},
        {"DesligaNegrito", Bytes({0x1B, 0x46})},
        {"LigaExpandido", Bytes({0x1B, 0x57, 0x01})},
        {"DesligaExpandido", Bytes({0x1B, 0x57, 0x00})},
        {"LigaAlturaDupla", Bytes({0x1B, 0x64, 0x01})},
        {"DesligaAlturaDupla", Bytes({0x1B, 0x64, 0x00})},
        {"LigaSublinhado", Bytes({0x1B, 0x2D, 0x01})},
        {"DesligaSublinhado", Bytes({0x1B, 0x2D, 0x00})},
        {"LigaItalico", Bytes({0x1B, 0x34})},
        {"DesligaItalico", Bytes({0x1B, 0x35})},
        {"LigaCondensado", Bytes({0x1B, 0x0F})},
        {"DesligaCondensado", bemaDesligaCond},
        {"AlinhadoEsquerda", Bytes({0x1B, 0x61, 0x00})},
        {"AlinhadoCentro", Bytes({0x1B, 0x61, 0x01})},
        {"AlinhadoDireita", Bytes({0x1B, 0x61, 0x02})},
        {"CorteTotal", Bytes({0x1B, 0x77})},
        {"CorteParcial", Bytes({0x1B, 0x6D})},
        {"Beep", Bytes({0x1B, 0x28, 0x41, 0x04, 0x00, 0x01, 0x02, 0x01, 0x00})}}},
      {ppEscDaruma, "EscDaruma", false,
       {{"Zera", Bytes({0x1B, 0x40})},
        {"EspacoEntreLinhasPadrao", Bytes({0x1B, 0x32})},
        {"EspacoEntreLinhas", Bytes({0x1B, 0x33})},
        {"FonteNormal", Bytes({0x1B, 0x21, 0x00, 0x12})},
        {"FonteA", Bytes({0x14})},
        {"FonteB", Bytes({0x1B, 0x0F})},
        {"LigaNegrito", Bytes({0x1B, 0x45})},
        {"DesligaNegrito", Bytes({0x1B, 0x46})},
        {"LigaExpandido", Bytes({0x1B, 0x57, 0x01})},
        {"DesligaExpandido", Bytes({0x1B, 0x57, 0x00})},
        {"LigaAlturaDupla", Bytes({0x1B, 0x77, 0x01})},
        {"DesligaAlturaDupla", Bytes({0x1B, 0x77, 0x00})},
        {"LigaSublinhado", Bytes({0x1B, 0x2D, 0x01})},
        {"DesligaSublinhado", Bytes({0x1B, 0x2D, 0x00})},
        {"LigaItalico", Bytes({0x1B, 0x34, 0x01})},
        {"DesligaItalico", Bytes({0x1B, 0x34, 0x00})},
        {"LigaCondensado", Bytes({0x1B, 0x0F})},
        {"DesligaCondensado", Bytes({0x12})},
        {"AlinhadoEsquerda", Bytes({0x1B, 0x6A, 0x00})},
        {"AlinhadoCentro", Bytes({0x1B, 0x6A, 0x01})},
        {"AlinhadoDireita", Bytes({0x1B, 0x6A, 0x02})},
        {"CorteTotal", Bytes({0x1B, 0x6D})},
        {"CorteParcial", Bytes({0x1B, 0x6D})},
        {"Beep", Bytes({0x07})}}},
      {ppEscDiebold, "EscDiebold", true,
       {{"DesligaExpandido", Bytes({0x1B, 0x21, 0x00})},
        {"LigaItalico", Bytes({0x1B, 0x34})},
        {"DesligaItalico", Bytes({0x1B, 0x35})}}},
      {ppCustomPos, "EscCustomPos", true,
       {{"CorteTotal", Bytes({0x1B, 0x69})},
        {"CorteParcial", Bytes({0x1B, 0x6D})},
        {"Beep", VAZIO},
        {"ImprimePagina", VAZIO},
        {"LigaModoPagina", VAZIO},
        {"DesligaModoPagina", VAZIO},
        {"LigaItalico", VAZIO},
        {"DesligaItalico", VAZIO},
        {"LigaCondensado", VAZIO},
        {"DesligaCondensado", VAZIO}}},
      {ppEscPosStar, "EscPosStar", true, {{"Beep", Bytes({0x1B, 0x1D, 0x07, 0x01, 0x02, 0x05})}}},
      {ppEscZJiang, "EscZJiang", true,
       {{"CorteTotal", Bytes({0x1D, 0x56, 0x01})},
        {"Beep", Bytes({0x1B, 0x42, 0x01, 0x03})},
        {"LigaModoPagina", VAZIO},
        {"DesligaModoPagina", VAZIO},
        {"ImprimePagina", VAZIO}}},
      {ppEscGPrinter, "EscGPrinter", true, {{"Beep", Bytes({0x1B, 0x42, 0x01, 0x03})}}},
      {ppEscDatecs, "EscDatecs", true, {{"Beep", Bytes({0x07})}}},
      {ppEscSunmi, "EscSunmi", true,
       {{"FonteA", Bytes({0x1B, 0x4D, 0x00})},
        {"Zera", Bytes({0x1B, 0x40, 0x1B, 0x4D, 0x00})},
        {"Beep", Bytes({0x1B, 0x1D, 0x07, 0x31, 0x02, 0x05})},
        {"LigaCondensado", VAZIO},
        {"DesligaCondensado", VAZIO}}},
  };
}

const std::vector<std::string> TAGS_PAGINA = {
    "<mp>",        "</mp>",       "</mp_imprimir>", "<mp_direcao>", "<mp_esquerda>",
    "<mp_topo>",   "<mp_largura>", "<mp_altura>",   "<mp_espaco>",  "</mp_configurar>"};

std::vector<std::string> Juntar(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<std::string> Ordenada(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

class Modelos : public ::testing::Test {
 protected:
  std::unique_ptr<TPosPrinterClass> Criar(TPosPrinterModelo AModelo) {
    return CriarComandosModelo(AModelo, Eng);
  }
  // Byte strings of a given length holding every byte value in turn.
  static AnsiString TodosOsBytes(size_t ATamanho) {
    AnsiString s(ATamanho, '\0');
    for (size_t i = 0; i < ATamanho; ++i) s[i] = static_cast<char>(i * 7 + 3);
    return s;
  }
  TTestEngine Eng;
};

// ---- Factory ------------------------------------------------------------------------

TEST_F(Modelos, FactoryCreatesTheCommandSetOfEveryModel) {
  struct Caso {
    TPosPrinterModelo Modelo;
    const std::type_info& Classe;
    const char* ModeloStr;
  };
  const Caso casos[] = {
      {ppTexto, typeid(TPosPrinterClass), "Texto"},
      {ppEscPosEpson, typeid(TEscPosEpson), "EscPosEpson"},
      {ppEscBematech, typeid(TEscBematech), "EscBematech"},
      {ppEscDaruma, typeid(TEscDaruma), "EscDaruma"},
      {ppEscVox, typeid(TEscVox), "EscVox"},
      {ppEscDiebold, typeid(TEscDiebold), "EscDiebold"},
      {ppEscEpsonP2, typeid(TEscEpsonP2), "EscEpsonP2"},
      {ppCustomPos, typeid(TEscCustomPos), "EscCustomPos"},
      {ppEscPosStar, typeid(TEscPosStar), "EscPosStar"},
      {ppEscZJiang, typeid(TEscZJiang), "EscZJiang"},
      {ppEscGPrinter, typeid(TEscGPrinter), "EscGPrinter"},
      {ppEscDatecs, typeid(TEscDatecs), "EscDatecs"},
      {ppEscSunmi, typeid(TEscSunmi), "EscSunmi"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.ModeloStr);
    auto cs = Criar(c.Modelo);
    ASSERT_NE(cs, nullptr);
    EXPECT_EQ(typeid(*cs), c.Classe);
    EXPECT_EQ(cs->ModeloStr(), c.ModeloStr);
    EXPECT_EQ(cs->PosPrinter(), &Eng);
  }
}

TEST_F(Modelos, FactoryColumnRatiosPerModel) {
  auto texto = Criar(ppTexto);
  EXPECT_EQ(texto->RazaoColunaFonte().Condensada, 1.0);
  EXPECT_EQ(texto->RazaoColunaFonte().Expandida, 1.0);
  auto daruma = Criar(ppEscDaruma);
  EXPECT_EQ(daruma->RazaoColunaFonte().Condensada, 0.8421);
  EXPECT_EQ(daruma->RazaoColunaFonte().Expandida, 2.0);
  auto vox = Criar(ppEscVox);
  EXPECT_EQ(vox->RazaoColunaFonte().Condensada, 0.75);
  EXPECT_EQ(vox->RazaoColunaFonte().Expandida, 2.0);
}

TEST_F(Modelos, FactoryLeavesTheExternalModelToItsOwner) {
  EXPECT_EQ(Criar(ppExterno), nullptr);
}

TEST_F(Modelos, FactoryGivesPlainTextForAValueOutsideTheModelList) {
  auto cs = Criar(static_cast<TPosPrinterModelo>(ppExterno + 1));
  ASSERT_NE(cs, nullptr);
  EXPECT_EQ(typeid(*cs), typeid(TPosPrinterClass));
  EXPECT_EQ(cs->RazaoColunaFonte().Condensada, 1.0);
}

// ---- Fixed sequences and unsupported tags --------------------------------------------

TEST_F(Modelos, FixedSequencesAreTheParentsExceptThoseTheModelChanges) {
  TEscPosEpson epson(&Eng);
  const TPosComandos limpo;
  for (const CasoSequencias& caso : CasosSequencias()) {
    SCOPED_TRACE(caso.ModeloStr);
    auto cs = Criar(caso.Modelo);
    const TPosComandos& pai = caso.DerivaEpson ? epson.Cmd() : limpo;
    for (const auto& [nome, campo] : TodasSequencias()) {
      SCOPED_TRACE(nome);
      const auto mudada = caso.Mudadas.find(nome);
      const AnsiString esperada = mudada != caso.Mudadas.end() ? mudada->second : pai.*campo;
      EXPECT_BYTES(cs->Cmd().*campo, esperada);
    }
  }
}

TEST_F(Modelos, VoxHasTheBematechSequences) {
  auto vox = Criar(ppEscVox);
  auto bema = Criar(ppEscBematech);
  for (const auto& [nome, campo] : TodasSequencias()) {
    SCOPED_TRACE(nome);
    EXPECT_BYTES(vox->Cmd().*campo, bema->Cmd().*campo);
  }
}

TEST_F(Modelos, UnsupportedTagsPerModel) {
  const std::vector<std::string> epson = {"<msi>", "<i>", "</i>"};
  const std::vector<std::string> bema = {"<msi>", "<code128c>", "<mp>"};
  const std::map<TPosPrinterModelo, std::vector<std::string>> esperado = {
      {ppEscEpsonP2,
       {"<ean8>", "<ean13>", "<std>", "<inter>", "<code11>", "<code39>", "<code93>",
        "<code128>", "<upca>", "<upce>", "<codabar>", "<msi>", "<code128a>", "<code128b>",
        "<code128c>", "<qrcode>", "<ad>", "<ae>", "<ce>", "<in>", "</in>", "</corte_parcial>",
        "</corte_total>", "<logo_imprimir>", "</abre_gaveta>", "<abre_gaveta>", "</beep>",
        "<mp>"}},
      {ppEscBematech, bema},
      {ppEscVox, bema},
      {ppEscDaruma, {"<code128c>", "<mp>"}},
      {ppEscDiebold, {"<msi>", "<code128c>"}},
      {ppCustomPos, Juntar({"<msi>", "</beep>"}, TAGS_PAGINA)},
      {ppEscZJiang, Juntar(epson, TAGS_PAGINA)},
      {ppEscSunmi,
       Juntar(epson, {"</logo>", "<logo_kc1>", "<logo_kc2>", "<logo_fatorx>", "<logo_fatory>"})},
      {ppEscPosStar, epson},
      {ppEscGPrinter, epson},
      {ppEscDatecs, epson},
  };
  for (const auto& [modelo, tags] : esperado) {
    auto cs = Criar(modelo);
    SCOPED_TRACE(cs->ModeloStr());
    EXPECT_EQ(Ordenada(cs->TagsNaoSuportadas()), Ordenada(tags));
  }
}

// ---- Parameterised commands: one row per worked example ---------------------------------

struct CasoComando {
  const char* Descricao;
  TPosPrinterModelo Modelo;
  std::function<void(TTestEngine&)> Preparar;
  std::function<AnsiString(TPosPrinterClass&)> Comando;
  AnsiString Esperado;
};

AnsiString Concat(std::initializer_list<AnsiString> partes) {
  AnsiString r;
  for (const AnsiString& p : partes) r += p;
  return r;
}

const auto SEM_PREPARO = [](TTestEngine&) {};

TEST_F(Modelos, CommandBytesPerModel) {
  const AnsiString ean = "7891234567895";
  const CasoComando casos[] = {
      // Bematech and Vox
      {"Bematech drawer 1 uses the longer pulse", ppEscBematech, SEM_PREPARO,
       [](TPosPrinterClass& c) { return c.ComandoGaveta(1); }, Bytes({0x1B, 0x76, 0xC8})},
      {"Bematech drawer 2", ppEscBematech, SEM_PREPARO,
       [](TPosPrinterClass& c) { return c.ComandoGaveta(2); }, Bytes({0x1B, 0x80, 0xC8})},
      {"Bematech drawer with a longer on-time", ppEscBematech,
       [](TTestEngine& e) { e.Gaveta.TempoON = 250; },
       [](TPosPrinterClass& c) { return c.ComandoGaveta(1); }, Bytes({0x1B, 0x76, 0xFA})},
      {"Vox drawer, any number", ppEscVox, SEM_PREPARO,
       [](TPosPrinterClass& c) { return c.ComandoGaveta(2); }, Bytes({0x1B, 0x76, 0x6E, 0xC8})},
      {"Bematech QR: level, module x 2, 2-byte length", ppEscBematech, SEM_PREPARO,
       [](TPosPrinterClass& c) { return c.ComandoQrCode("abc"); },
       Bytes({0x1D, 0x6B, 0x51, 0x00, 0x08, 0x00, 0x01, 0x03, 0x00, 0x61, 0x62, 0x63})},
      {"Vox QR: GS o then GS k 11 ended by NUL", ppEscVox,
       [](TTestEngine& e) { e.QRCode.SetErrorLevel(2); },
       [](TPosPrinterClass& c) { return c.ComandoQrCode("abc"); },
       Bytes({0x1D, 0x6F, 0x00, 0x04, 0x00, 0x02, 0x1D, 0x6B, 0x0B, 'Q', 'A', ',', 0x61, 0x62,
              0x63, 0x00})},
      {"Vox QR level L by default", ppEscVox, SEM_PREPARO,
       [](TPosPrinterClass& c) { return c.ComandoQrCode("x"); },
       Bytes({0x1D, 0x6F, 0x00, 0x04, 0x00, 0x02, 0x1D, 0x6B, 0x0B, 'L', 'A', ',', 'x', 0x00})},
      {"Bematech EAN-13 through GS k", ppEscBematech,
       [](TTestEngine& e) { e.Barras.MostrarCodigo = true; },
       [&](TPosPrinterClass& c) { return c.ComandoCodBarras("<ean13>", ean); },
       Concat({Bytes({0x1D, 0x77, 0x02, 0x1D, 0x68, 0x32, 0x1D, 0x48, 0x02, 0x1D, 0x6B, 0x43,
                      0x0D}),
               ean})},
      {"Vox Code 128 goes out without a code-set prefix", ppEscVox, SEM_PREPARO,
       [](TPosPrinterClass& c) { return c.ComandoCodBarras("<code128b>", "AB"); },
       Bytes({0x1D, 0x77, 0x02, 0x1D, 0x68, 0x32, 0x1D, 0x48, 0x00, 0x1D, 0x6B, 0x49, 0x02, 'A',
              'B'})},
      {"Bematech initialisation selects ESC/POS mode first", ppEscBematech, SEM_PREPARO,
       [](TPosPrinterClass& c) { return c.ComandoInicializa(); },
       Bytes({0x1D, 0xF9, 0x20, 0x00, 0x1B, 0x32, 0x1B, 0x74, 0x02})},
      {"Bematech logo, default keys read as no number: slot 1", ppEscBematech, SEM_PREPARO,
       [](TPosPrinterClass& c) { return c.ComandoLogo(); }, Bytes({0x1C, 0x70, 0x01, 0x00})},
      {"Bematech logo, keys '1' '2' are slot 12, scaled", ppEscBematech,
       [](TTestEngine& e) {
         e.Logo.KeyCode1 = '1';
         e.Logo.KeyCode2 = '2';
         e.Logo.FatorX = 2;
         e.Logo.FatorY = 2;
       },
       [](TPosPrinterClass& c) { return c.ComandoLogo(); }, Bytes({0x1C, 0x70, 0x0C, 0x03})},
      {"Bematech logo, single key digit '3'", ppEscBematech,
       [](TTestEngine& e) {
         e.Logo.KeyCode1 = '3';
         e.Logo.KeyCode2 = 0;
         e.Logo.FatorY = 2;
       },
       [](TPosPrinterClass& c) { return c.ComandoLogo(); }, Bytes({0x1C, 0x70, 0x03, 0x02})},
      {"Bematech erases the logo with a blank FS q image", ppEscBematech,
       [](TTestEngine& e) {
         e.Logo.KeyCode1 = 1;
         e.Logo.KeyCode2 = 0;
       },
       [](TPosPrinterClass& c) { return c.ComandoApagarLogo(); },
       Concat({Bytes({0x1C, 0x71, 0x01, 0x01, 0x00, 0x01, 0x00}), AnsiString(8, '\0')})},
      // Daruma
      {"Daruma width and height are clamped to 2..5 and 50..200", ppEscDaruma,
       [](TTestEngine& e) {
         e.Barras.LarguraLinha = 9;
         e.Barras.Altura = 30;
       },
       [&](TPosPrinterClass& c) { return c.ComandoCodBarras("<ean13>", ean); },
       Concat({Bytes({0x1B, 0x62, 0x01, 0x05, 0x32, 0x00}), ean, Bytes({0x00})})},
      {"Daruma barcode defaults, digits shown", ppEscDaruma,
       [](TTestEngine& e) {
         e.Barras.MostrarCodigo = true;
         e.Barras.Altura = 500;
         e.Barras.LarguraLinha = 1;
       },
       [](TPosPrinterClass& c) { return c.ComandoCodBarras("<code128c>", "1234"); },
       Bytes({0x1B, 0x62, 0x05, 0x02, 0xC8, 0x01, '1', '2', '3', '4', 0x00})},
      {"Daruma barcode of a tag it lacks is the code itself", ppEscDaruma, SEM_PREPARO,
       [](TPosPrinterClass& c) { return c.ComandoCodBarras("<upce>", "123"); }, "123"},
      {"Daruma QR: module clamped, level M", ppEscDaruma,
       [](TTestEngine& e) {
         e.QRCode.SetLarguraModulo(16);
         e.QRCode.SetErrorLevel(1);
       },
       [](TPosPrinterClass& c) { return c.ComandoQrCode("abc"); },
       Bytes({0x1B, 0x81, 0x05, 0x00, 0x07, 'M', 'a', 'b', 'c'})},
      {"Daruma QR level L is a zero byte", ppEscDaruma, SEM_PREPARO,
       [](TPosPrinterClass& c) { return c.ComandoQrCode("abc"); },
       Bytes({0x1B, 0x81, 0x05, 0x00, 0x04, 0x00, 'a', 'b', 'c'})},
      {"Daruma drawer has no parameters", ppEscDaruma, SEM_PREPARO,
       [](TPosPrinterClass& c) { return c.ComandoGaveta(2); }, Bytes({0x1B, 0x70})},
      {"Daruma logo whatever the keys", ppEscDaruma,
       [](TTestEngine& e) { e.Logo.KeyCode2 = 0; },
       [](TPosPrinterClass& c) { return c.ComandoLogo(); }, Bytes({0x16, 0x08, 0x16, 0x09})},
      {"Daruma initialisation sends the default configuration until configured", ppEscDaruma,
       SEM_PREPARO, [](TPosPrinterClass& c) { return c.ComandoInicializa(); },
       Concat({Bytes({0x1B, 0xC6}), AnsiString(30, 'X'), "1", AnsiString(9, 'X'),
               Bytes({0x1B, 0x32})})},
      // Diebold
      {"Diebold QR through ESC ( k, left aligned", ppEscDiebold, SEM_PREPARO,
       [](TPosPrinterClass& c) { return c.ComandoQrCode("abc"); },
       Bytes({0x1B, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x42, 0x30, 0x1B, 0x28, 0x6B, 0x03, 0x00,
              0x31, 0x43, 0x04, 0x1B, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x45, 0x30, 0x1B, 0x28,
              0x6B, 0x06, 0x00, 0x31, 0x50, 0x30, 'a', 'b', 'c', 0x1B, 0x28, 0x6B, 0x03, 0x00,
              0x31, 0x51, 0x30})},
      {"Diebold QR centred, level H", ppEscDiebold,
       [](TTestEngine& e) {
         e.Alinhado = alCentro;
         e.QRCode.SetErrorLevel(3);
       },
       [](TPosPrinterClass& c) { return c.ComandoQrCode("").substr(0, 24); },
       Bytes({0x1B, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x42, 0x31, 0x1B, 0x28, 0x6B, 0x03, 0x00,
              0x31, 0x43, 0x04, 0x1B, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x45, 0x33})},
      {"Diebold logo by default keys: no number, 0", ppEscDiebold, SEM_PREPARO,
       [](TPosPrinterClass& c) { return c.ComandoLogo(); }, Bytes({0x1D, 0x30, 0x39, 0x00})},
      {"Diebold logo '0' '5'", ppEscDiebold,
       [](TTestEngine& e) {
         e.Logo.KeyCode1 = '0';
         e.Logo.KeyCode2 = '5';
       },
       [](TPosPrinterClass& c) { return c.ComandoLogo(); }, Bytes({0x1D, 0x30, 0x39, 0x05})},
      {"Diebold logo number at most 9", ppEscDiebold,
       [](TTestEngine& e) {
         e.Logo.KeyCode1 = '4';
         e.Logo.KeyCode2 = '2';
       },
       [](TPosPrinterClass& c) { return c.ComandoLogo(); }, Bytes({0x1D, 0x30, 0x39, 0x09})},
      {"Diebold Code 128 without code-set prefix", ppEscDiebold, SEM_PREPARO,
       [](TPosPrinterClass& c) { return c.ComandoCodBarras("<code128a>", "AB"); },
       Bytes({0x1D, 0x77, 0x02, 0x1D, 0x68, 0x32, 0x1D, 0x48, 0x00, 0x1D, 0x6B, 0x49, 0x02, 'A',
              'B'})},
      // CustomPos
      {"CustomPos QR with its own function numbers", ppCustomPos, SEM_PREPARO,
       [](TPosPrinterClass& c) { return c.ComandoQrCode("abc"); },
       Bytes({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x41, 0x00, 0x1D, 0x28, 0x6B, 0x03, 0x00,
              0x31, 0x42, 0x04, 0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x45, 0x00, 0x1D, 0x28,
              0x6B, 0x06, 0x00, 0x31, 0x50, 0x31, 'a', 'b', 'c', 0x1D, 0x28, 0x6B, 0x03, 0x00,
              0x31, 0x51, 0x31})},
      {"CustomPos QR model 1, module at least 2, raw level", ppCustomPos,
       [](TTestEngine& e) {
         e.QRCode.SetTipo(1);
         e.QRCode.SetLarguraModulo(1);
         e.QRCode.SetErrorLevel(2);
       },
       [](TPosPrinterClass& c) { return c.ComandoQrCode("").substr(0, 24); },
       Bytes({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x41, 0x01, 0x1D, 0x28, 0x6B, 0x03, 0x00,
              0x31, 0x42, 0x02, 0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x45, 0x02})},
      {"CustomPos single-key logo uses FS p", ppCustomPos,
       [](TTestEngine& e) {
         e.Logo.KeyCode1 = 1;
         e.Logo.KeyCode2 = 0;
       },
       [](TPosPrinterClass& c) { return c.ComandoLogo(); }, Bytes({0x1C, 0x70, 0x01, 0x00})},
      {"CustomPos italic goes into ESC !", ppCustomPos,
       [](TTestEngine& e) { e.Fonte = TPosFonte{ftNegrito}; },
       [](TPosPrinterClass& c) { return c.ComandoFonte(ftItalico, true); },
       Bytes({0x1B, 0x21, 0x48})},
      {"CustomPos ESC ! keeps reverse print on", ppCustomPos,
       [](TTestEngine& e) { e.Fonte = TPosFonte{ftInvertido, ftItalico, ftSublinhado}; },
       [](TPosPrinterClass& c) { return c.ComandoFonte(ftAlturaDupla, true); },
       Bytes({0x1B, 0x21, 0xD0, 0x1D, 0x42, 0x01})},
      {"CustomPos italic off", ppCustomPos,
       [](TTestEngine& e) { e.Fonte = TPosFonte{ftItalico, ftCondensado, ftExpandido}; },
       [](TPosPrinterClass& c) { return c.ComandoFonte(ftItalico, false); },
       Bytes({0x1B, 0x21, 0x21})},
      {"CustomPos font B is Epson's", ppCustomPos, SEM_PREPARO,
       [](TPosPrinterClass& c) { return c.ComandoFonte(ftFonteB, true); },
       Bytes({0x1B, 0x4D, 0x01})},
      {"CustomPos has no page mode", ppCustomPos,
       [](TTestEngine& e) { e.ModoPagina.Largura = 400; },
       [](TPosPrinterClass& c) { return c.ComandoConfiguraModoPagina(); }, VAZIO},
      // Star
      {"Star drawer, off-time 200 is 6 steps", ppEscPosStar, SEM_PREPARO,
       [](TPosPrinterClass& c) { return c.ComandoGaveta(1); },
       Bytes({0x10, 0x14, 0x01, 0x00, 0x06})},
      {"Star drawer, off-time 30 is 0 steps, inverted signal", ppEscPosStar,
       [](TTestEngine& e) {
         e.Gaveta.TempoOFF = 30;
         e.Gaveta.SinalInvertido = true;
       },
       [](TPosPrinterClass& c) { return c.ComandoGaveta(2); },
       Bytes({0x10, 0x14, 0x01, 0x01, 0x00})},
      {"Star code page behind FS .", ppEscPosStar, SEM_PREPARO,
       [](TPosPrinterClass& c) { return c.ComandoPaginaCodigo(pc850); },
       Bytes({0x1C, 0x2E, 0x1B, 0x74, 0x02})},
      {"Star UTF-8 is FS . alone", ppEscPosStar, SEM_PREPARO,
       [](TPosPrinterClass& c) { return c.ComandoPaginaCodigo(pcUTF8); }, Bytes({0x1C, 0x2E})},
      {"Star QR is Epson's", ppEscPosStar, SEM_PREPARO,
       [](TPosPrinterClass& c) { return c.ComandoQrCode("abc"); },
       Bytes({0x1D, 0x28, 0x6B, 0x04, 0x00, 0x31, 0x41, 0x32, 0x00, 0x1D, 0x28, 0x6B, 0x03,
              0x00, 0x31, 0x43, 0x04, 0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x45, 0x30, 0x1D,
              0x28, 0x6B, 0x06, 0x00, 0x31, 0x50, 0x30, 'a', 'b', 'c', 0x1D, 0x28, 0x6B, 0x03,
              0x00, 0x31, 0x51, 0x30})},
      // ZJiang
      {"ZJiang QR through ESC Z", ppEscZJiang, SEM_PREPARO,
       [](TPosPrinterClass& c) { return c.ComandoQrCode("abc"); },
       Bytes({0x1B, 0x5A, 0x00, 'L', 0x04, 0x03, 0x00, 'a', 'b', 'c'})},
      {"ZJiang QR module at most 8, level H", ppEscZJiang,
       [](TTestEngine& e) {
         e.QRCode.SetLarguraModulo(16);
         e.QRCode.SetErrorLevel(3);
       },
       [](TPosPrinterClass& c) { return c.ComandoQrCode("abc"); },
       Bytes({0x1B, 0x5A, 0x00, 'H', 0x08, 0x03, 0x00, 'a', 'b', 'c'})},
      {"ZJiang single-key logo uses FS p", ppEscZJiang,
       [](TTestEngine& e) {
         e.Logo.KeyCode1 = '1';
         e.Logo.KeyCode2 = 0;
       },
       [](TPosPrinterClass& c) { return c.ComandoLogo(); }, Bytes({0x1C, 0x70, 0x01, 0x00})},
      // Datecs
      {"Datecs QR through GS Q 6", ppEscDatecs, SEM_PREPARO,
       [](TPosPrinterClass& c) { return c.ComandoQrCode("abc"); },
       Bytes({0x1D, 0x53, 0x00, 0x1D, 0x51, 0x06, 0x04, 0x01, 0x03, 0x00, 'a', 'b', 'c'})},
      {"Datecs QR module at most 14", ppEscDatecs,
       [](TTestEngine& e) {
         e.QRCode.SetLarguraModulo(16);
         e.QRCode.SetErrorLevel(3);
       },
       [](TPosPrinterClass& c) { return c.ComandoQrCode("a"); },
       Bytes({0x1D, 0x53, 0x00, 0x1D, 0x51, 0x06, 0x0E, 0x04, 0x01, 0x00, 'a'})},
      // Sunmi
      {"Sunmi font B on an otherwise normal status", ppEscSunmi, SEM_PREPARO,
       [](TPosPrinterClass& c) { return c.ComandoFonte(ftFonteB, true); },
       Bytes({0x1B, 0x21, 0x01})},
      {"Sunmi condensed also sets bit 0; bold and reverse kept", ppEscSunmi,
       [](TTestEngine& e) { e.Fonte = TPosFonte{ftNegrito, ftInvertido}; },
       [](TPosPrinterClass& c) { return c.ComandoFonte(ftCondensado, true); },
       Bytes({0x1B, 0x21, 0x09, 0x1D, 0x42, 0x01})},
      {"Sunmi font B off while condensed keeps bit 0", ppEscSunmi,
       [](TTestEngine& e) { e.Fonte = TPosFonte{ftFonteB, ftCondensado}; },
       [](TPosPrinterClass& c) { return c.ComandoFonte(ftFonteB, false); },
       Bytes({0x1B, 0x21, 0x01})},
      {"Sunmi italic and double width", ppEscSunmi,
       [](TTestEngine& e) { e.Fonte = TPosFonte{ftExpandido}; },
       [](TPosPrinterClass& c) { return c.ComandoFonte(ftItalico, true); },
       Bytes({0x1B, 0x21, 0x60})},
      {"Sunmi reverse print is Epson's", ppEscSunmi, SEM_PREPARO,
       [](TPosPrinterClass& c) { return c.ComandoFonte(ftInvertido, true); },
       Bytes({0x1D, 0x42, 0x01})},
      {"Sunmi code page behind FS .", ppEscSunmi, SEM_PREPARO,
       [](TPosPrinterClass& c) { return c.ComandoPaginaCodigo(pc437); },
       Bytes({0x1C, 0x2E, 0x1B, 0x74, 0x00})},
      {"Sunmi QR: fixed model step", ppEscSunmi, SEM_PREPARO,
       [](TPosPrinterClass& c) { return c.ComandoQrCode("abc"); },
       Bytes({0x1D, 0x28, 0x6B, 0x04, 0x00, 0x31, 0x41, 0x00, 0x00, 0x1D, 0x28, 0x6B, 0x03,
              0x00, 0x31, 0x43, 0x04, 0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x45, 0x30, 0x1D,
              0x28, 0x6B, 0x06, 0x00, 0x31, 0x50, 0x30, 'a', 'b', 'c', 0x1D, 0x28, 0x6B, 0x03,
              0x00, 0x31, 0x51, 0x30})},
      {"Sunmi has no stored logos", ppEscSunmi,
       [](TTestEngine& e) {
         e.Logo.KeyCode1 = 1;
         e.Logo.KeyCode2 = 0;
       },
       [](TPosPrinterClass& c) {
         return c.ComandoLogo() + c.ComandoApagarLogo() +
                c.ComandoGravarLogoRasterStr(AnsiString(8, '\xFF'), 8, 8);
       },
       VAZIO},
      // ESC/P 2: plain-text behaviour
      {"EpsonP2 barcode prints as text", ppEscEpsonP2, SEM_PREPARO,
       [&](TPosPrinterClass& c) { return c.ComandoCodBarras("<ean13>", ean); }, ean},
      {"EpsonP2 QR prints as text", ppEscEpsonP2, SEM_PREPARO,
       [](TPosPrinterClass& c) { return c.ComandoQrCode("abc"); }, "abc"},
      {"EpsonP2 has no drawer", ppEscEpsonP2, SEM_PREPARO,
       [](TPosPrinterClass& c) { return c.ComandoGaveta(1); }, VAZIO},
      {"EpsonP2 line spacing with ESC 0 prefix", ppEscEpsonP2, SEM_PREPARO,
       [](TPosPrinterClass& c) { return c.ComandoEspacoEntreLinhas(30); },
       Bytes({0x1B, 0x30, 0x1E})},
  };
  for (const CasoComando& caso : casos) {
    SCOPED_TRACE(caso.Descricao);
    TTestEngine eng;
    caso.Preparar(eng);
    auto cs = CriarComandosModelo(caso.Modelo, eng);
    EXPECT_BYTES(caso.Comando(*cs), caso.Esperado);
  }
}

TEST_F(Modelos, LogoKeyCodeRefusals) {
  struct Caso {
    TPosPrinterModelo Modelo;
    uint8_t KeyCode1, KeyCode2;
    std::function<AnsiString(TPosPrinterClass&)> Comando;
    const char* Mensagem;
  };
  const auto logo = [](TPosPrinterClass& c) { return c.ComandoLogo(); };
  const auto gravar = [](TPosPrinterClass& c) {
    return c.ComandoGravarLogoRasterStr(AnsiString(8, '\xFF'), 8, 8);
  };
  const auto apagar = [](TPosPrinterClass& c) { return c.ComandoApagarLogo(); };
  const char* custom = "Custom apenas aceitas KeyCode1=1, KeyCode2=0";
  const char* bema = "Bematech apenas aceitas KeyCode1=1, KeyCode2=0";
  const char* gravarCustom = "Comando GravarLogoRasterStr ainda não suportado na CustomPos";
  const char* apagarCustom = "Comando ApagarLogo ainda não suportado na CustomPos";
  const Caso casos[] = {
      {ppCustomPos, 32, 32, logo, custom},
      {ppCustomPos, 1, 32, logo, custom},
      {ppCustomPos, 32, 32, gravar, gravarCustom},
      {ppCustomPos, 1, 0, gravar, gravarCustom},
      {ppCustomPos, 32, 32, apagar, apagarCustom},
      {ppCustomPos, 1, 0, apagar, apagarCustom},
      {ppEscZJiang, 32, 32, logo, "EscZJiang apenas aceitas KeyCode1=1, KeyCode2=0"},
      {ppEscZJiang, 32, 32, apagar, "EscZJiang apenas aceitas KeyCode1=1, KeyCode2=0"},
      {ppEscDatecs, 32, 32, logo, "EscDatecs apenas aceitas KeyCode1=1, KeyCode2=0"},
      {ppEscDatecs, 65, 66, gravar, "EscDatecs apenas aceitas KeyCode1=1, KeyCode2=0"},
      {ppEscBematech, 32, 32, gravar, bema},
      {ppEscBematech, '1', 0, gravar, bema},
      {ppEscBematech, 1, 32, apagar, bema},
      {ppEscVox, 32, 32, apagar, bema},
  };
  for (const Caso& c : casos) {
    TTestEngine eng;
    eng.Logo.KeyCode1 = c.KeyCode1;
    eng.Logo.KeyCode2 = c.KeyCode2;
    auto cs = CriarComandosModelo(c.Modelo, eng);
    SCOPED_TRACE(cs->ModeloStr() + " " + std::to_string(c.KeyCode1) + "/" +
                 std::to_string(c.KeyCode2));
    try {
      c.Comando(*cs);
      ADD_FAILURE() << "no exception";
    } catch (const EPosPrinterException& e) {
      EXPECT_EQ(std::string(e.what()), c.Mensagem);
    }
  }
}

TEST_F(Modelos, BematechStoresItsSingleLogoWithFsQ) {
  Eng.Logo.KeyCode1 = 1;
  Eng.Logo.KeyCode2 = 0;
  TEscBematech bema(&Eng);
  const AnsiString raster(8, '\xFF');  // 8 x 8 dots, all black
  EXPECT_BYTES(bema.ComandoGravarLogoRasterStr(raster, 8, 8),
               ComandoGravarLogoColumnStr(raster, 8, 8, 1));
  EXPECT_BYTES(bema.ComandoGravarLogoRasterStr(raster, 8, 8).substr(0, 7),
               Bytes({0x1C, 0x71, 0x01, 0x08, 0x00, 0x01, 0x00}));
}

TEST_F(Modelos, ImagesGoOutAsColumnSlicesWithOrWithoutLineFeeds) {
  const AnsiString raster(8 * 3, '\xAA');  // 8 dots wide, 24 rows: one slice
  const struct {
    TPosPrinterModelo Modelo;
    bool ComLF;
  } casos[] = {{ppEscBematech, true}, {ppEscVox, true}, {ppCustomPos, true},
               {ppEscPosStar, false}, {ppEscSunmi, false}};
  for (const auto& c : casos) {
    auto cs = Criar(c.Modelo);
    SCOPED_TRACE(cs->ModeloStr());
    const AnsiString r = cs->ComandoImprimirImagemRasterStr(raster, 8, 24);
    EXPECT_BYTES(r, ComandoImprimirImagemColumnStr(*cs, raster, 8, 24, c.ComLF));
    // Line spacing 16, one ESC * 33 slice of 8 columns, spacing back to default.
    const AnsiString inicio = Concat({cs->ComandoEspacoEntreLinhas(16), Bytes({0x1B, 0x2A, 0x21, 0x08, 0x00})});
    EXPECT_BYTES(r.substr(0, inicio.size()), inicio);
    EXPECT_EQ(r.find('\x0A', inicio.size() + 24) == inicio.size() + 24, c.ComLF);
  }
  // Star and Sunmi use columns in the legacy logo mode too.
  Eng.Logo.KeyCode2 = 0;
  auto star = Criar(ppEscPosStar);
  EXPECT_BYTES(star->ComandoImprimirImagemRasterStr(raster, 8, 24),
               ComandoImprimirImagemColumnStr(*star, raster, 8, 24, false));
}

// ---- Data of any bytes and length -------------------------------------------------------

TEST_F(Modelos, QrCodeTooLongForTheLengthFieldIsRefused) {
  // The largest data each model's length field can announce.
  const struct {
    TPosPrinterModelo Modelo;
    size_t Maximo;
  } casos[] = {{ppEscBematech, 65535}, {ppEscDaruma, 65533}, {ppEscDiebold, 65532},
               {ppCustomPos, 65532},   {ppEscZJiang, 65535}, {ppEscDatecs, 65535},
               {ppEscSunmi, 65532},    {ppEscPosStar, 65532}};
  for (const auto& c : casos) {
    auto cs = Criar(c.Modelo);
    SCOPED_TRACE(cs->ModeloStr());
    const AnsiString dados = TodosOsBytes(c.Maximo);
    const AnsiString r = cs->ComandoQrCode(dados);
    EXPECT_NE(r.find(dados), AnsiString::npos);
    try {
      cs->ComandoQrCode(TodosOsBytes(c.Maximo + 1));
      ADD_FAILURE() << "no exception";
    } catch (const EPosPrinterException& e) {
      EXPECT_NE(std::string(e.what()).find("Tamanho do QRCode"), std::string::npos) << e.what();
    }
  }
}

TEST_F(Modelos, DarumaLongQrRaisesLevelAndLaterModule) {
  Eng.QRCode.SetLarguraModulo(2);
  TEscDaruma daruma(&Eng);
  const AnsiString dados = TodosOsBytes(300);
  EXPECT_BYTES(daruma.ComandoQrCode(dados),
               Concat({Bytes({0x1B, 0x81, 0x2E, 0x01, 0x03, 'M'}), dados}));
  EXPECT_EQ(Eng.QRCode.LarguraModulo(), 4);
  EXPECT_BYTES(daruma.ComandoQrCode("abc"), Bytes({0x1B, 0x81, 0x05, 0x00, 0x04, 0x00, 'a', 'b', 'c'}));

  // A refused code changes nothing.
  Eng.QRCode.SetLarguraModulo(1);
  EXPECT_THROW(daruma.ComandoQrCode(TodosOsBytes(70000)), EPosPrinterException);
  EXPECT_EQ(Eng.QRCode.LarguraModulo(), 1);
}

TEST_F(Modelos, BarcodeAndQrOfAnyBytesGiveBytesOrAClearError) {
  const char* tags[] = {"<ean8>",    "<ean13>",  "<std>",     "<inter>",  "<code11>",
                        "<code39>",  "<code93>", "<code128>", "<upca>",   "<upce>",
                        "<codabar>", "<msi>",    "<code128a>", "<code128b>", "<code128c>",
                        "<desconhecida>"};
  const size_t tamanhos[] = {0, 1, 2, 255, 256, 1000};
  // A refusal names the limit the data broke, and only data that breaks it
  // is refused: more bytes than the length field carries, or a zero byte
  // the model cannot send.
  auto ConferirRecusa = [](const EPosPrinterException& e, const AnsiString& dados) {
    const std::string m = e.what();
    if (m.find("excede o limite") != std::string::npos)
      EXPECT_GT(dados.size(), 255u) << m;
    else if (m.find("byte 00") != std::string::npos)
      EXPECT_NE(dados.find('\0'), AnsiString::npos) << m;
    else
      ADD_FAILURE() << "refused without saying which limit: " << m;
  };
  for (int m = ppTexto; m <= ppEscSunmi; ++m) {
    auto cs = Criar(static_cast<TPosPrinterModelo>(m));
    SCOPED_TRACE(cs->ModeloStr());
    for (size_t n : tamanhos) {
      const AnsiString dados = TodosOsBytes(n);
      for (const std::string tag : tags) {
        SCOPED_TRACE(tag + " with " + std::to_string(n) + " bytes");
        try {
          const AnsiString r = cs->ComandoCodBarras(tag, dados);
          // Code 128 packs, prefixes or cuts its data; every other
          // symbology, and an unknown tag, carries the bytes unchanged.
          if (tag.starts_with("<code128"))
            EXPECT_TRUE(dados.empty() || !r.empty());
          else
            EXPECT_NE(r.find(dados), AnsiString::npos);
        } catch (const EPosPrinterException& e) {
          ConferirRecusa(e, dados);
        }
      }
      SCOPED_TRACE("QR code with " + std::to_string(n) + " bytes");
      try {
        EXPECT_NE(cs->ComandoQrCode(dados).find(dados), AnsiString::npos);
      } catch (const EPosPrinterException& e) {
        ConferirRecusa(e, dados);
      }
    }
  }
}

TEST_F(Modelos, ZeroByteInsideNulTerminatedDataIsRefused) {
  const AnsiString comZero = Bytes({'1', '2', 0x00, 0x1B, 0x40, '3'});
  TEscVox vox(&Eng);
  EXPECT_THROW(vox.ComandoQrCode(comZero), EPosPrinterException);
  TEscDaruma daruma(&Eng);
  EXPECT_THROW(daruma.ComandoCodBarras("<code39>", comZero), EPosPrinterException);
  // Models with a length field carry the zero byte as data.
  TEscBematech bema(&Eng);
  EXPECT_NE(bema.ComandoQrCode(comZero).find(comZero), AnsiString::npos);
  EXPECT_NE(daruma.ComandoQrCode(comZero).find(comZero), AnsiString::npos);
}

// ---- Status from scripted replies -------------------------------------------------------

struct CasoStatus {
  const char* Descricao;
  TPosPrinterModelo Modelo;
  std::vector<std::pair<bool, AnsiString>> Roteiro;  // (falha, resposta)
  TPosPrinterStatus Esperado;
};

TEST_F(Modelos, StatusFromScriptedReplies) {
  const auto ok = [](AnsiString s) { return std::make_pair(false, s); };
  const auto falha = std::make_pair(true, AnsiString("Timeout"));
  const CasoStatus casos[] = {
      {"Bematech all well", ppEscBematech, {ok(Bytes({0x00, 0x90, 0, 0, 0}))}, {}},
      {"Bematech every flag", ppEscBematech, {ok(Bytes({0x1C, 0x66, 0, 0, 0}))},
       {stImprimindo, stOffLine, stPoucoPapel, stSemPapel, stGavetaAberta, stErro,
        stTampaAberta}},
      {"Bematech one byte is no valid answer", ppEscBematech, {ok(Bytes({0x00}))},
       {stErroLeitura}},
      {"Bematech empty answer", ppEscBematech, {ok("")}, {stErroLeitura}},
      {"Bematech time-out", ppEscBematech, {falha}, {stErroLeitura}},
      {"Vox all well", ppEscVox, {ok(Bytes({0x09}))}, {}},
      {"Vox every flag", ppEscVox, {ok(Bytes({0x16}))},
       {stOffLine, stSemPapel, stGavetaAberta, stTampaAberta, stPoucoPapel}},
      {"Vox empty answer", ppEscVox, {ok("")}, {stErroLeitura}},
      {"Vox time-out", ppEscVox, {falha}, {stErroLeitura}},
      {"Daruma all well", ppEscDaruma, {ok(Bytes({0x10})), ok(Bytes({0x10}))}, {}},
      {"Daruma every flag", ppEscDaruma, {ok(Bytes({0xA9})), ok(Bytes({0xCB}))},
       {stImprimindo, stErro, stOffLine, stSemPapel, stTampaAberta, stPoucoPapel,
        stGavetaAberta}},
      {"Daruma second request fails, first kept", ppEscDaruma, {ok(Bytes({0x30})), falha},
       {stSemPapel, stErroLeitura}},
      {"Daruma empty first answer", ppEscDaruma, {ok("")}, {stErroLeitura}},
      {"Star all well", ppEscPosStar, {ok(Bytes({0x00})), ok(Bytes({0x00}))}, {}},
      {"Star low paper and drawer", ppEscPosStar, {ok(Bytes({0x02})), ok(Bytes({0x01}))},
       {stPoucoPapel, stGavetaAberta}},
      {"Star out of paper", ppEscPosStar, {ok(Bytes({0x0C})), ok(Bytes({0x00}))},
       {stSemPapel}},
      {"Star drawer request fails, paper kept", ppEscPosStar, {ok(Bytes({0x04})), falha},
       {stSemPapel, stErroLeitura}},
      {"Star empty answer", ppEscPosStar, {ok("")}, {stErroLeitura}},
      {"Star time-out", ppEscPosStar, {falha}, {stErroLeitura}},
  };
  for (const CasoStatus& caso : casos) {
    SCOPED_TRACE(caso.Descricao);
    TTestEngine eng;
    for (const auto& [f, r] : caso.Roteiro) f ? eng.Falhar(r) : eng.Responder(r);
    auto cs = CriarComandosModelo(caso.Modelo, eng);
    TPosPrinterStatus st;
    cs->LerStatus(st);
    EXPECT_EQ(st.Word(), caso.Esperado.Word());
    EXPECT_EQ(eng.RespostasPendentes(), 0);
  }
}

TEST_F(Modelos, StatusRequestsSentPerModel) {
  const struct {
    TPosPrinterModelo Modelo;
    std::vector<AnsiString> Pedidos;
    uint8_t Bytes;
    int Ativacoes;
  } casos[] = {
      {ppEscBematech, {Bytes({0x1D, 0xF8, 0x31})}, 5, 0},
      {ppEscVox, {Bytes({0x05})}, 1, 0},
      {ppEscDaruma, {Bytes({0x05}), Bytes({0x1D, 0x05})}, 1, 0},
      {ppEscPosStar, {Bytes({0x1D, 0x72, 0x01}), Bytes({0x1D, 0x72, 0x02})}, 1, 1},
  };
  for (const auto& c : casos) {
    TTestEngine eng;
    for (size_t i = 0; i < c.Pedidos.size(); ++i) eng.Responder(Bytes({0x00, 0x90}));
    auto cs = CriarComandosModelo(c.Modelo, eng);
    SCOPED_TRACE(cs->ModeloStr());
    TPosPrinterStatus st;
    cs->LerStatus(st);
    ASSERT_EQ(eng.Trocas.size(), c.Pedidos.size());
    for (size_t i = 0; i < c.Pedidos.size(); ++i) {
      EXPECT_BYTES(eng.Trocas[i].Cmd, c.Pedidos[i]);
      EXPECT_EQ(eng.Trocas[i].BytesToRead, c.Bytes);
      EXPECT_EQ(eng.Trocas[i].TimeOut, 0);
      EXPECT_FALSE(eng.Trocas[i].WaitForTerminator);
    }
    EXPECT_EQ(eng.AtivacoesPedidas, c.Ativacoes);
  }
}

TEST_F(Modelos, StatusNeverRemovesMembersPassedIn) {
  Eng.Responder(Bytes({0x09}));
  TEscVox vox(&Eng);
  TPosPrinterStatus st{stSlip};
  vox.LerStatus(st);
  EXPECT_EQ(st, TPosPrinterStatus{stSlip});
}

// ---- Information from scripted replies ------------------------------------------------

TEST_F(Modelos, BematechInformation) {
  Eng.Responder("MP-4200 TH");
  Eng.Responder("  123456  ");
  Eng.Responder("1.0");
  Eng.Responder(Bytes({0x00, 0x90, 0x00, 0x00, 0x00}));
  TEscBematech bema(&Eng);
  const std::string texto = bema.LerInfo();
  EXPECT_EQ(texto, "Modelo=MP-4200 TH\nSerial=123456\nFirmware=1.0\nGuilhotina=1\n");
  EXPECT_EQ(texto, bema.Info().Text());

  const std::vector<std::pair<AnsiString, uint8_t>> pedidos = {
      {Bytes({0x1D, 0xF9, 0x27, 0x00}), 10}, {Bytes({0x1D, 0xF9, 0x27, 0x01}), 0},
      {Bytes({0x1D, 0xF9, 0x27, 0x03}), 3},  {Bytes({0x1D, 0xF8, 0x31}), 5}};
  ASSERT_EQ(Eng.Trocas.size(), pedidos.size());
  for (size_t i = 0; i < pedidos.size(); ++i) {
    EXPECT_BYTES(Eng.Trocas[i].Cmd, pedidos[i].first);
    EXPECT_EQ(Eng.Trocas[i].BytesToRead, pedidos[i].second);
    EXPECT_FALSE(Eng.Trocas[i].WaitForTerminator);
  }

  // A cutter bit set, and a short status: no cutter entry at all.
  Eng.Responder("A");
  Eng.Responder("");
  Eng.Responder("");
  Eng.Responder(Bytes({0x00, 0x90, 0x04}));
  bema.LerInfo();
  EXPECT_EQ(bema.Info().Value("Guilhotina"), "0");
  EXPECT_FALSE(bema.Info().Contains("Serial"));
  Eng.Responder("A");
  Eng.Responder("");
  Eng.Responder("");
  Eng.Responder(Bytes({0x00, 0x90}));
  bema.LerInfo();
  EXPECT_FALSE(bema.Info().Contains("Guilhotina"));
}

TEST_F(Modelos, InformationExchangeErrorsPropagate) {
  for (TPosPrinterModelo m : {ppEscBematech, ppEscDaruma, ppCustomPos, ppEscPosStar,
                              ppEscDatecs, ppEscSunmi}) {
    TTestEngine eng;
    eng.Falhar("porta fechada");
    auto cs = CriarComandosModelo(m, eng);
    SCOPED_TRACE(cs->ModeloStr());
    EXPECT_THROW(cs->LerInfo(), std::runtime_error);
  }
}

AnsiString RegistroDaruma(char AGuilhotina, char ALargura, char ACodPage) {
  AnsiString r(45, '0');
  r[8] = AGuilhotina;
  r[11] = ALargura;
  r[39] = ACodPage;
  return r;
}

TEST_F(Modelos, DarumaInformation) {
  Eng.Responder("2.10");
  Eng.Responder(":2100");
  Eng.Responder(RegistroDaruma('1', '2', '8'));
  TEscDaruma daruma(&Eng);
  EXPECT_EQ(daruma.LerInfo(),
            "Fabricante=Daruma\nFirmware=2.10\nModelo=2100\nGuilhotina=1\nColunas=34\nCodPage=8\n");
  const AnsiString pedidos[] = {Bytes({0x1B, 0xC7}), Bytes({0x1B, 0xC3}), Bytes({0x1B, 0xE5})};
  ASSERT_EQ(Eng.Trocas.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_BYTES(Eng.Trocas[i].Cmd, pedidos[i]);
    EXPECT_EQ(Eng.Trocas[i].BytesToRead, 0x0D);
    EXPECT_TRUE(Eng.Trocas[i].WaitForTerminator);
  }

  // A short record: width by default, no cutter or code page.
  Eng.Responder("2.10");
  Eng.Responder("2100");
  Eng.Responder("000");
  daruma.LerInfo();
  EXPECT_EQ(daruma.Info().Value("Colunas"), "48");
  EXPECT_FALSE(daruma.Info().Contains("Guilhotina"));
  EXPECT_FALSE(daruma.Info().Contains("CodPage"));
}

TEST_F(Modelos, DarumaConfiguresOnlyPortsThatAnswer) {
  TEscDaruma daruma(&Eng);
  daruma.Configurar();  // a spooler queue: no exchange at all
  EXPECT_TRUE(Eng.Trocas.empty());
  EXPECT_TRUE(Eng.Enviados.empty());
  EXPECT_FALSE(daruma.Configurado());

  struct Caso {
    const char* Modelo;
    char Largura;
    double Condensada;
    char Byte30;
    int Colunas;
  };
  const Caso casos[] = {{"21000", '1', 0.75, '0', 52}, {"2000", '0', 0.8421, '1', 48},
                        {"MP", '2', 0.8421, '1', 34}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.Modelo);
    TTestEngine eng;
    eng.TCP = true;
    eng.Colunas = 40;
    eng.Responder("1.0");
    eng.Responder(c.Modelo);
    eng.Responder(RegistroDaruma('1', c.Largura, '2'));
    TEscDaruma d(&eng);
    d.Configurar();
    EXPECT_TRUE(d.Configurado());
    EXPECT_EQ(d.RazaoColunaFonte().Condensada, c.Condensada);
    EXPECT_EQ(eng.Colunas, c.Colunas);
    ASSERT_EQ(eng.Enviados.size(), 1u);
    EXPECT_BYTES(eng.Enviados[0], d.ComandoConfiguraDaruma(c.Byte30));
    // Configured: initialisation no longer carries the block.
    EXPECT_BYTES(d.ComandoInicializa(), Bytes({0x1B, 0x32}));
  }

  // A failed exchange leaves the printer unconfigured and passes the error on.
  TTestEngine eng;
  eng.Serial = true;
  eng.Falhar();
  TEscDaruma d(&eng);
  EXPECT_THROW(d.Configurar(), std::runtime_error);
  EXPECT_FALSE(d.Configurado());
  EXPECT_TRUE(eng.Enviados.empty());
}

TEST_F(Modelos, DarumaConfigurationBlock) {
  TEscDaruma daruma(&Eng);
  const AnsiString bloco = daruma.ComandoConfiguraDaruma('0');
  EXPECT_EQ(bloco.size(), 42u);
  EXPECT_BYTES(bloco, Concat({Bytes({0x1B, 0xC6}), AnsiString(30, 'X'), "0", AnsiString(9, 'X')}));
}

TEST_F(Modelos, DieboldInformationNeedsNoExchange) {
  TEscDiebold diebold(&Eng);
  EXPECT_EQ(diebold.LerInfo(), "Fabricante=Diebold\n");
  EXPECT_TRUE(Eng.Trocas.empty());
}

TEST_F(Modelos, CustomPosModelNames) {
  struct Caso {
    const char* Descricao;
    std::vector<AnsiString> Respostas;  // firmware, family, model code (if asked), cutter
    std::vector<AnsiString> Pedidos;
    const char* Modelo;
    const char* Guilhotina;  // nullptr: absent
  };
  const AnsiString fw = Bytes({0x1D, 0x49, 0x03});
  const AnsiString familia = Bytes({0x1D, 0x49, 0x01});
  const AnsiString corte = Bytes({0x1D, 0x49, 0x02});
  const Caso casos[] = {
      {"K3", {"1.00", Bytes({0x8E}), Bytes({0x02, 0x0A}), Bytes({0x02})},
       {fw, familia, Bytes({0x1D, 0x49, 0xFF}), corte}, "K3", "1"},
      {"Q3X", {"1.00", Bytes({0xFF}), Bytes({0x02, 0x29}), Bytes({0x00})},
       {fw, familia, Bytes({0x1D, 0x49, 0xFF}), corte}, "Q3X", "0"},
      {"Q3X ETH", {"1.00", Bytes({0xFF}), Bytes({0x02, 0x4F}), ""},
       {fw, familia, Bytes({0x1D, 0x49, 0xFF}), corte}, "Q3X ETH", nullptr},
      {"KUBE II", {"1.00", "_", Bytes({0xBC}), Bytes({0x02})},
       {fw, familia, Bytes({0x1D, 0x49, 0x05}), corte}, "KUBE II", "1"},
      {"KUBE II ETH", {"1.00", "e", Bytes({0xA6}), Bytes({0x02})},
       {fw, familia, Bytes({0x1D, 0x49, 0x05}), corte}, "KUBE II ETH", "1"},
      {"unknown code: the reply made readable", {"1.00", Bytes({0xFF}), Bytes({0x07, 0x1B}), Bytes({0x02})},
       {fw, familia, Bytes({0x1D, 0x49, 0xFF}), corte}, "[7][ESC]", "1"},
      {"unknown family", {"1.00", "P", Bytes({0x02})}, {fw, familia, corte}, "P", "1"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.Descricao);
    TTestEngine eng;
    for (const AnsiString& r : c.Respostas) eng.Responder(r);
    TEscCustomPos custom(&eng);
    custom.LerInfo();
    EXPECT_EQ(custom.Info().Value("Fabricante"), "CUSTOM");
    EXPECT_EQ(custom.Info().Value("Firmware"), "1.00");
    EXPECT_EQ(custom.Info().Value("Modelo"), c.Modelo);
    if (c.Guilhotina) EXPECT_EQ(custom.Info().Value("Guilhotina"), c.Guilhotina);
    else EXPECT_FALSE(custom.Info().Contains("Guilhotina"));
    ASSERT_EQ(eng.Trocas.size(), c.Pedidos.size());
    for (size_t i = 0; i < c.Pedidos.size(); ++i) EXPECT_BYTES(eng.Trocas[i].Cmd, c.Pedidos[i]);
  }
}

TEST_F(Modelos, StarInformation) {
  Eng.Responder("1.5");
  Eng.Responder("STAR");
  Eng.Responder("TSP143");
  Eng.Responder("SN01");
  Eng.Responder(Bytes({0x0A}));
  TEscPosStar star(&Eng);
  EXPECT_EQ(star.LerInfo(),
            "Firmware=1.5\nFabricante=STAR\nModelo=TSP143\nSerial=SN01\nGuilhotina=1\n"
            "Cheque=1\n MICR=1\n");
  const AnsiString pedidos[] = {Bytes({0x1D, 0x49, 0x41}), Bytes({0x1D, 0x49, 0x42}),
                                Bytes({0x1D, 0x49, 0x43}), Bytes({0x1D, 0x49, 0x44})};
  ASSERT_EQ(Eng.Trocas.size(), 5u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_BYTES(Eng.Trocas[i].Cmd, pedidos[i]);
    EXPECT_EQ(Eng.Trocas[i].BytesToRead, 0);
    EXPECT_TRUE(Eng.Trocas[i].WaitForTerminator);
  }
  EXPECT_BYTES(Eng.Trocas[4].Cmd, Bytes({0x1D, 0x49, 0x32}));
  EXPECT_EQ(Eng.Trocas[4].BytesToRead, 1);
  EXPECT_FALSE(Eng.Trocas[4].WaitForTerminator);
}

TEST_F(Modelos, StarAndSunmiStopWhenTheFirmwareAnswerIsEmpty) {
  for (TPosPrinterModelo m : {ppEscPosStar, ppEscSunmi}) {
    TTestEngine eng;
    eng.Responder("");
    auto cs = CriarComandosModelo(m, eng);
    SCOPED_TRACE(cs->ModeloStr());
    cs->Info().SetValue("Modelo", "antigo");
    EXPECT_EQ(cs->LerInfo(), "");
    EXPECT_EQ(cs->Info().Count(), 0);
    EXPECT_EQ(eng.Trocas.size(), 1u);
  }
}

TEST_F(Modelos, SunmiCutterFromMakerAndModelNames) {
  const struct {
    const char* Fabricante;
    const char* Modelo;
    const char* Guilhotina;
  } casos[] = {{"SUNMI", "NT311", "1"}, {"Sunmi", "V2", "0"}, {"Outra", "NT311", "0"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.Fabricante) + " " + c.Modelo);
    TTestEngine eng;
    eng.Responder("1.0");
    eng.Responder(c.Fabricante);
    eng.Responder(c.Modelo);
    eng.Responder("S1");
    TEscSunmi sunmi(&eng);
    sunmi.LerInfo();
    EXPECT_EQ(sunmi.Info().Value("Guilhotina"), c.Guilhotina);
    EXPECT_EQ(sunmi.Info().Value("Serial"), "S1");
    EXPECT_EQ(eng.Trocas.size(), 4u);  // no GS I 2
  }
}

TEST_F(Modelos, DatecsInformation) {
  Eng.Responder(AnsiString("DP-25") + AnsiString(17, ' ') + "105");
  Eng.Responder(" DT123456 ");
  TEscDatecs datecs(&Eng);
  datecs.LerInfo();
  EXPECT_EQ(datecs.Info().Text(),
            "Fabricante=Datecs\nFirmware=105\nModelo=DP-25\nSerial=DT123456\nGuilhotina=0\n");
  EXPECT_BYTES(Eng.Trocas[0].Cmd, Bytes({0x1B, 0x5A}));
  EXPECT_BYTES(Eng.Trocas[1].Cmd, Bytes({0x1B, 0x4E}));

  // The serial-number request may fail; a short identification is tolerated.
  Eng.Responder("DP");
  Eng.Falhar();
  EXPECT_NO_THROW(datecs.LerInfo());
  EXPECT_EQ(datecs.Info().Text(), "Fabricante=Datecs\nModelo=DP\nGuilhotina=0\n");
}

}  // namespace

}  // namespace pos::escpos
