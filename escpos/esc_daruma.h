// Daruma command set: its own sequence table, ESC b barcodes, ESC 129 QR
// codes, a two-request status and an information read that also tells the
// paper width. The printer must receive a configuration block (ESC 198)
// before printing; Configurar sends it on ports that can be read, and
// ComandoInicializa sends a default one when that has not happened.
#pragma once

#include <cstdint>

#include "escpos/command_set.h"

namespace pos::escpos {

class TEscDaruma : public TPosPrinterClass {
 public:
  explicit TEscDaruma(TPosPrinterEngine* AOwner);

  // ESC b c w h v data NUL. Tags without a Daruma symbology return ACodigo;
  // data holding a zero byte raises EPosPrinterException.
  AnsiString ComandoCodBarras(const std::string& ATag, const AnsiString& ACodigo) override;
  // ESC 129 with a 2-byte length; data above 65533 bytes raises
  // EPosPrinterException. Data above 256 bytes raises the engine's module
  // size to at least 4 for later codes.
  AnsiString ComandoQrCode(const AnsiString& ACodigo) override;
  AnsiString ComandoGaveta(int NumGaveta = 1) override;
  // The default configuration block first while the printer has not been
  // configured, then the base sequence.
  AnsiString ComandoInicializa() override;
  // On serial, TCP and library ports: reads the information, takes the
  // column count and model from it, and sends the configuration block at
  // once. Exchange and send errors propagate; FConfigurado then stays false.
  void Configurar() override;
  // ENQ then GS ENQ, one byte each. An empty or failed answer adds
  // stErroLeitura and ends the reading.
  void LerStatus(TPosPrinterStatus& AStatus) override;
  // Firmware, model and the configuration record (ESC 229), each read up
  // to CR. Exchange errors propagate.
  std::string LerInfo() override;
  AnsiString ComandoLogo() override;

  // ESC 198, 30 x "X", Byte30, 9 x "X": every option kept but the 31st,
  // which selects the character width ("0" narrow, "1" standard).
  AnsiString ComandoConfiguraDaruma(char Byte30);

  bool Configurado() const { return FConfigurado; }

 private:
  bool FConfigurado = false;
};

}  // namespace pos::escpos
