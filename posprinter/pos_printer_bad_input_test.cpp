// Arbitrary tagged text: every model either prints it or raises an error
// with a message, and an error means nothing of that print was sent.
#include <random>

#include "posprinter/pos_printer.h"
#include "posprinter/pos_printer_encode.h"
#include "tests/support/pos_printer_fixtures.h"

namespace pos::posprinter {

TEST_F(EngineFixture, OddTagsPrintAsTheTagSetSays) {
  UsarEpsonNoArquivo();
  Engine.SetColunasFonteNormal(8);
  struct Caso {
    const char* Texto;
    std::string Esperado;
  } casos[] = {
      {"<blink>x</blink>", "<blink>x</blink>"},           // unknown tags pass as text
      {"<ce>abc", "abc"},                                 // block never closed: its tag vanishes
      {"a < b > c <", "a < b > c <"},                     // not a tag
      {"<<e>x", "<" + epson::Modo(0x20) + "x"},           // the tag starts at the last "<"
      {"<abre_gaveta>9x</abre_gaveta>", Bytes({0x1B, 0x70, 0x00, 0x32, 0xC8})},  // junk number: drawer 1
      {"<barra_altura>99999999999999999999</barra_altura>", ""},
      {"<ean8>ABC</ean8>",
       Bytes({0x1D, 0x77, 0x02, 0x1D, 0x68, 0x32, 0x1D, 0x48, 0x00, 0x1D, 0x6B, 0x44, 0x07}) + "0000000"},
      {"<ce></ce>", std::string(8, ' ')},
      {"</linha_simples></linha_simples>", std::string(16, '-')},
  };
  for (const auto& c : casos) {
    TPosPrinter e;
    e.SetModelo(escpos::ppEscPosEpson);
    e.SetColunasFonteNormal(8);
    EXPECT_BYTES(CodificarParaBytes(e, c.Texto), c.Esperado.empty() ? "" : epson::Init850 + c.Esperado) << c.Texto;
  }
  EXPECT_EQ(Engine.ConfigBarras().Altura, 0);
}

TEST_F(EngineFixture, HugeQrCodeIsRefusedAndNothingIsSent) {
  UsarEpsonNoArquivo();
  Engine.Ativar();
  Engine.Buffer().Add("cabecalho");
  EXPECT_THROW(
      Engine.Imprimir("<qrcode>" + std::string(70000, 'Q') + "</qrcode>", false, true, true, 1),
      escpos::EPosPrinterException);
  EXPECT_EQ(Enviado(), "");
  EXPECT_TRUE(Engine.Buffer().Empty());
  // The engine is still usable.
  Engine.Imprimir("ok", false, true, true, 1);
  EXPECT_BYTES(Enviado(), epson::Init850 + "ok");
}

TEST_F(EngineFixture, BrokenImageBlocksRaiseAndSendNothing) {
  UsarEpsonNoArquivo();
  Engine.Ativar();
  for (const std::string& bloco : {"<bmp>" + Pasta.Arquivo("falta.bmp") + "</bmp>",
                                  std::string("<bmp>Qk0=</bmp>"),  // "BM" and nothing more
                                  std::string("<bmp>/dev/stdin</bmp>"),  // never waits on a device
                                  "<bmp>" + Pasta.Arquivo("") + "</bmp>",  // a folder
                                  std::string("<bmp>Qk1AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA</bmp>")}) {
    EXPECT_ANY_THROW(Engine.Imprimir("texto" + bloco, false, true, true, 1)) << bloco;
  }
  EXPECT_EQ(Enviado(), "");
}

// Random mixtures of registered tags, broken tags, numbers, letters and
// bytes, through every model: the result is bytes or an exception, never a
// crash (the sanitizer build watches memory), and an exception leaves the
// port untouched.
TEST(PosPrinterBadInput, RandomTaggedTextNeverBreaksAnyModel) {
  TPastaTemporaria pasta;
  const std::vector<std::string> pecas = {
      "<e>", "</e>", "<n>", "</n>", "<c>", "</fn>", "</zera>", "</reset>", "<ce>", "</ce>", "<ad>", "</ad>",
      "<ean13>", "</ean13>", "<code128c>", "</code128c>", "<code39>", "</code39>", "<inter>", "</inter>",
      "<qrcode>", "</qrcode>", "<abre_gaveta>", "</abre_gaveta>", "<mp>", "</mp>", "</mp_configurar>",
      "<mp_pos>", "</mp_pos>", "<mp_largura>", "</mp_largura>", "<logo_kc1>", "</logo_kc1>", "</logo>",
      "<logo_kc2>", "</logo_kc2>", "<barra_largura>", "</barra_largura>", "<qrcode_largura>",
      "</qrcode_largura>", "<ignorar_tags>", "</ignorar_tags>", "</linha_dupla>", "</corte>", "</beep>",
      "</pular_linhas>", "<", ">", "</", "12", "-7", "999999", "abc", "\xC3\xA7", "\n", "\r", "\t",
      std::string(1, '\0'), "\x1B", ",", "<xyz>", "</lf>", "</cr>", "<in>", "</in>", "<s>", "<i>",
  };
  std::mt19937 rng(20261213);
  int erros = 0;
  for (int modelo = escpos::ppTexto; modelo <= escpos::ppEscSunmi; ++modelo) {
    for (int rodada = 0; rodada < 60; ++rodada) {
      std::string texto;
      const int n = 1 + static_cast<int>(rng() % 40);
      for (int i = 0; i < n; ++i) texto += pecas[rng() % pecas.size()];

      const std::string saida = pasta.Arquivo("aleatorio.prn");
      TPosPrinter e;
      e.SetModelo(static_cast<escpos::TPosPrinterModelo>(modelo));
      e.SetPorta(saida);
      e.Ativar();
      try {
        e.Imprimir(texto, false, true, true, 1);
      } catch (const std::exception& x) {
        ++erros;
        EXPECT_NE(std::string(x.what()), "");
        EXPECT_EQ(LerArquivo(saida), "") << "model " << modelo << ": " << ToHex(texto);
      }
      e.Desativar();
    }
  }
  // Some mixtures are refused (logo key codes, for one); most print.
  EXPECT_LT(erros, 13 * 60);
}

}  // namespace pos::posprinter
