// The reference ESC/POS command set, and the helpers other models reuse
// (barcodes, column-slice images, legacy logos).
//
// Every parameter that goes into a fixed-size field of a command is checked:
// data too long for its length field raises EPosPrinterException instead of
// producing a command the printer would misread.
#pragma once

#include <cstdint>
#include <string>

#include "escpos/command_set.h"

namespace pos::escpos {

// Two-byte little-endian field; EPosPrinterException naming AField when
// AValue is outside 0..65535.
AnsiString LE16Campo(int64_t AValue, const char* AField);

// GS w, GS h, GS H, GS k m L data. Tags other than the known symbologies
// return ACodigo itself. Code 128 data is cut so that the code-set prefix
// and the data fit the 255 bytes of the length field (never between the
// two bytes of a "{" sequence); other data longer than 255 bytes raises
// EPosPrinterException.
AnsiString ComandoCodBarrasEscPosEpson(const std::string& ATag, const AnsiString& ACodigo,
                                       bool AMostrarCodigo, int AAltura, int ALarguraLinha);

// As above for printers that take Code 128 without a code-set prefix: every
// Code 128 tag goes out as "<code128>" with ACodigo unpacked, cut to 255
// bytes.
AnsiString ComandoCodBarrasEscPosNo128ABC(const std::string& ATag, const AnsiString& ACodigo,
                                          bool AMostrarCodigo, int AAltura, int ALarguraLinha);

// A raster as ESC * 24-dot column slices, with the line spacing set to 16
// dots around it (and then back to the engine's), using APosPrinter's own
// ComandoEspacoEntreLinhas. AddLF puts a line feed after each slice.
AnsiString ComandoImprimirImagemColumnStr(TPosPrinterClass& APosPrinter, const AnsiString& RasterStr,
                                          int AWidth, int AHeight, bool AddLF);

// Stores a logo with the legacy FS q command; only key 1 exists there.
AnsiString ComandoGravarLogoColumnStr(const AnsiString& RasterStr, int AWidth, int AHeight,
                                      uint8_t KeyCode);

// A key code that is an ASCII digit becomes its value; others unchanged.
uint8_t AjustarKeyCodeUnico(uint8_t AKeyCode);

// Two key codes read as a two-character decimal number ("12" is 12, "05"
// is 5), the way some printers number their logo slots. Leading blanks and a
// sign are accepted; anything else gives ADefault.
int KeyCodesComoNumero(uint8_t AKeyCode1, uint8_t AKeyCode2, int ADefault);

// The QR code error-correction level as the letter L, M, Q or H (levels 0
// to 3; any other level is L).
char LetraNivelQRCode(int AErrorLevel);

// Wraps a graphics block in GS ( L with a 2-byte length, or GS 8 L with a
// 4-byte length when it is longer than 65535 bytes.
AnsiString ComandoBlocoGraficoEscPos(const AnsiString& ABloco);

class TEscPosEpson : public TPosPrinterClass {
 public:
  explicit TEscPosEpson(TPosPrinterEngine* AOwner);

  AnsiString ComandoCodBarras(const std::string& ATag, const AnsiString& ACodigo) override;
  AnsiString ComandoQrCode(const AnsiString& ACodigo) override;
  AnsiString ComandoPaginaCodigo(TPosPaginaCodigo APagCodigo) override;
  AnsiString ComandoGaveta(int NumGaveta = 1) override;
  AnsiString ComandoFonte(TPosTipoFonte TipoFonte, bool Ligar) override;
  AnsiString ComandoConfiguraModoPagina() override;
  AnsiString ComandoPosicionaModoPagina(TPoint APoint) override;
  AnsiString ComandoCarregaCheque(bool LerCMC7, uint8_t SegundosEspera) override;
  AnsiString ComandoEjetarCheque() override;
  // Activates the engine, then asks DLE EOT 1, 2, 4 (and 5, 8 1 when the
  // printer has a cheque unit). An exchange error, or a request that gets
  // no reply within the time-out, adds stErroLeitura and ends the reading;
  // members found before it stay.
  void LerStatus(TPosPrinterStatus& AStatus) override;
  // GS I B, A, C, D and 2. Errors propagate, except on the serial number.
  std::string LerInfo() override;
  AnsiString ComandoLerCMC7(uint8_t SegundosEspera) override;
  // Cheque reading is not built: always empty.
  AnsiString LeituraCheque() override;
  // KeyCode2 = 0: ESC * column slices; otherwise GS ( L raster graphics.
  AnsiString ComandoImprimirImagemRasterStr(const AnsiString& RasterStr, int AWidth,
                                            int AHeight) override;
  AnsiString ComandoLogo() override;
  AnsiString ComandoGravarLogoRasterStr(const AnsiString& RasterStr, int AWidth,
                                        int AHeight) override;
  AnsiString ComandoApagarLogo() override;

  // Two-key logo mode: raises EPosPrinterException unless both key codes
  // are within 32..126.
  virtual void VerificarKeyCodes();

  // ESC = 1, ESC f 0 t (t = seconds x 10), ESC J 0.
  AnsiString ComandoEsperaCheque(uint8_t SegundosEspera);

 protected:
  // For models that set every style at once: ESC ! n with the font set as
  // it is once TipoFonte is turned on or off (bit 0 condensed, and font B
  // too when AFonteBNoBit0; 3 bold; 4 double height; 5 double width; 6
  // italic; 7 underline), then inverted on when the set holds it.
  AnsiString ComandoModoImpressao(TPosTipoFonte TipoFonte, bool Ligar, bool AFonteBNoBit0);
};

}  // namespace pos::escpos
