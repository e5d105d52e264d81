// The engine's configuration, lifecycle, logging, columns and buffer.
#include "posprinter/pos_printer.h"

#include "posprinter/pos_printer_test_support.h"

TEST_F(EngineFixture, EpsonTicketReachesTheFilePortWithInitialisationFirst) {
  UsarEpsonNoArquivo();
  Engine.Ativar();
  Engine.Buffer().Add("<e>Mesa</e>");
  Engine.Buffer().Add("Ol\xC3\xA1");  // "Olá"
  Engine.Imprimir("", false, true, true, 1);
  Engine.Desativar();
  EXPECT_BYTES(Enviado(), epson::Init850 + epson::Modo(0x20) + "Mesa" + epson::Modo(0x00) + "\n" +
                              "Ol" + Bytes({0xA0}));
  EXPECT_TRUE(Engine.Buffer().Empty());
}
