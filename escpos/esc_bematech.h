// Bematech command set: its own sequence table (not derived from the Epson
// one), GS k barcodes without Code 128 code-set prefixes, its own QR code,
// drawer, code-page and status commands, and logos through the legacy
// FS p / FS q commands only (key 1).
#pragma once

#include "escpos/command_set.h"

namespace pos::escpos {

class TEscBematech : public TPosPrinterClass {
 public:
  explicit TEscBematech(TPosPrinterEngine* AOwner);

  AnsiString ComandoCodBarras(const std::string& ATag, const AnsiString& ACodigo) override;
  // GS k Q: level, module x 2, then the data with a 2-byte length; data
  // longer than 65535 bytes raises EPosPrinterException.
  AnsiString ComandoQrCode(const AnsiString& ACodigo) override;
  AnsiString ComandoPaginaCodigo(TPosPaginaCodigo APagCodigo) override;
  // Drawer 1: ESC v t; drawer 2 and above: ESC 128 t; t = the longer pulse.
  AnsiString ComandoGaveta(int NumGaveta = 1) override;
  // Selects the ESC/POS command mode (GS 249 32 0) before the base sequence.
  AnsiString ComandoInicializa() override;
  // GS 248 1: five status bytes. A short or failed answer adds
  // stErroLeitura; the engine is not activated here.
  void LerStatus(TPosPrinterStatus& AStatus) override;
  // GS 249 39 n for model, serial and firmware, then the status for the
  // cutter. Exchange errors propagate.
  std::string LerInfo() override;
  // ESC * column slices with a line feed after each.
  AnsiString ComandoImprimirImagemRasterStr(const AnsiString& RasterStr, int AWidth,
                                            int AHeight) override;
  AnsiString ComandoLogo() override;
  AnsiString ComandoGravarLogoRasterStr(const AnsiString& RasterStr, int AWidth,
                                        int AHeight) override;
  AnsiString ComandoApagarLogo() override;

 private:
  // The printer keeps a single logo: only KeyCode1 = 1, KeyCode2 = 0.
  void VerificarKeyCodes();
};

}  // namespace pos::escpos
