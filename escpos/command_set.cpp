/*
 * Implements the reset of a model's fixed sequences, the clamped QR setters, the case-insensitive
 * Name=Value list, and the base command set's behaviour as the plain-text model. Most base
 * operations return an empty byte string, the barcode and QR ones return the code itself, and line
 * spacing, line feeds and fonts are built from FCmd. The four image helpers turn a file or stream
 * into a raster and hand it to the virtual raster operation, so a model that overrides only the
 * raster versions gets all four. AddInfo normalises a printer's answers before storing them in
 * FInfo.
 */
#include "escpos/command_set.h"

#include <algorithm>
#include <filesystem>
#include <istream>

#include "escpos/raster_image.h"
#include "text/ascii.h"

namespace pos::escpos {

namespace {

}  // namespace

// ---- TPosComandos -----------------------------------------------------------------

void TPosComandos::Clear() {
  // Each sequence is cleared through a pointer to it; a sequence added to the class but not listed
  // here would keep its old bytes after Clear.
  for (AnsiString* s :
       {&Zera, &EspacoEntreLinhas, &EspacoEntreLinhasPadrao, &LigaNegrito, &DesligaNegrito,
        &LigaExpandido, &DesligaExpandido, &LigaAlturaDupla, &DesligaAlturaDupla, &LigaSublinhado,
        &DesligaSublinhado, &LigaItalico, &DesligaItalico, &LigaCondensado, &DesligaCondensado,
        &LigaInvertido, &DesligaInvertido, &FonteNormal, &FonteA, &FonteB, &AlinhadoEsquerda,
        &AlinhadoDireita, &AlinhadoCentro, &Beep, &CorteTotal, &CorteParcial, &LigaModoPagina,
        &DesligaModoPagina, &ImprimePagina})
    s->clear();
  // Built from a count and a byte: gcc 12 wrongly sees an overlapping copy
  // in the assignment of a one-byte literal here.
  PuloDeLinha.assign(1, '\x0A');
  PuloDePagina.assign(1, '\x0C');
}

// ---- TConfigQRCode ----------------------------------------------------------------

void TConfigQRCode::SetErrorLevel(int AValue) { FErrorLevel = std::clamp(AValue, 0, 3); }
// Out-of-range values are pulled to the nearest bound: 20 becomes 16 and 0 becomes 1.
void TConfigQRCode::SetLarguraModulo(int AValue) { FLarguraModulo = std::clamp(AValue, 1, 16); }
// 0 becomes model 1 and 5 becomes model 2.
void TConfigQRCode::SetTipo(int AValue) { FTipo = std::clamp(AValue, 1, 2); }

// ---- TPosInfoList ------------------------------------------------------------------

void TPosInfoList::SetValue(const std::string& AName, const std::string& AValue) {
  // A linear search where the first name matching without regard to ASCII case takes the new
  // value, so SetValue never makes a duplicate and an entry's position never changes.
  for (auto& item : FItems) {
    if (text::SameTextAscii(item.first, AName)) {
      item.second = AValue;
      return;
    }
  }
  // A new name goes at the end, so Text lists entries in the order they were first set.
  FItems.emplace_back(AName, AValue);
}

std::string TPosInfoList::Value(const std::string& AName) const {
  // An absent name and a name with an empty value both give ""; only Contains tells them apart.
  for (const auto& item : FItems)
    if (text::SameTextAscii(item.first, AName)) return item.second;
  return {};
}

bool TPosInfoList::Contains(const std::string& AName) const {
  return std::any_of(FItems.begin(), FItems.end(),
                     [&](const auto& item) { return text::SameTextAscii(item.first, AName); });
}

std::string TPosInfoList::Text() const {
  std::string out;
  // For the entries ("Firmware", "1.0") and ("Bateria", "ok") the text is
  // "Firmware=1.0\nBateria=ok\n"; an empty list gives "".
  for (const auto& item : FItems) out += item.first + "=" + item.second + "\n";
  return out;
}

// ---- TPosPrinterClass ----------------------------------------------------------------

TPosPrinterClass::TPosPrinterClass(TPosPrinterEngine* AOwner) : FModeloStr("Texto"), FPosPrinter(AOwner) {}

void TPosPrinterClass::AntesDecodificar(AnsiString&) {}
void TPosPrinterClass::AdicionarBlocoResposta(const AnsiString&) {}
void TPosPrinterClass::DepoisDecodificar(AnsiString&) {}
bool TPosPrinterClass::TraduzirTag(const std::string&, AnsiString&) { return false; }
bool TPosPrinterClass::TraduzirTagBloco(const std::string&, const AnsiString&, AnsiString&) { return false; }

AnsiString TPosPrinterClass::ComandoCodBarras(const std::string&, const AnsiString& ACodigo) { return ACodigo; }
AnsiString TPosPrinterClass::ComandoQrCode(const AnsiString& ACodigo) { return ACodigo; }

AnsiString TPosPrinterClass::ComandoEspacoEntreLinhas(uint8_t Espacos) {
  // 0 always selects the default sequence, even when the model has no sequence for a set spacing.
  if (Espacos == 0) return FCmd.EspacoEntreLinhasPadrao;
  if (FCmd.EspacoEntreLinhas.empty()) return {};
  // The count goes as one raw byte after the sequence: 30 dots appends byte 0x1E.
  return FCmd.EspacoEntreLinhas + static_cast<char>(Espacos);
}

AnsiString TPosPrinterClass::ComandoPaginaCodigo(TPosPaginaCodigo) { return {}; }
AnsiString TPosPrinterClass::ComandoGaveta(int) { return {}; }

AnsiString TPosPrinterClass::ComandoInicializa() {
  // Reads the engine's spacing and code page at call time; a model with neither command gives "".
  return ComandoEspacoEntreLinhas(FPosPrinter->EspacoEntreLinhas()) +
         ComandoPaginaCodigo(FPosPrinter->PaginaDeCodigo());
}

AnsiString TPosPrinterClass::ComandoPuloLinhas(int NLinhas) {
  AnsiString out;
  // Each line is a blank followed by the model's line feed, so 2 gives " \n \n" with the default
  // LF; zero or a negative count gives "".
  for (int i = 0; i < NLinhas; ++i) out += " " + FCmd.PuloDeLinha;
  return out;
}

AnsiString TPosPrinterClass::ComandoFonte(TPosTipoFonte TipoFonte, bool Ligar) {
  switch (TipoFonte) {
    case ftNormal: return {};
    case ftCondensado: return Ligar ? FCmd.LigaCondensado : FCmd.DesligaCondensado;
    case ftExpandido: return Ligar ? FCmd.LigaExpandido : FCmd.DesligaExpandido;
    case ftNegrito: return Ligar ? FCmd.LigaNegrito : FCmd.DesligaNegrito;
    case ftSublinhado: return Ligar ? FCmd.LigaSublinhado : FCmd.DesligaSublinhado;
    case ftInvertido: return Ligar ? FCmd.LigaInvertido : FCmd.DesligaInvertido;
    case ftItalico: return Ligar ? FCmd.LigaItalico : FCmd.DesligaItalico;
    // Turning font B off selects font A, since there is no separate off sequence.
    case ftFonteB: return Ligar ? FCmd.FonteB : FCmd.FonteA;
    case ftAlturaDupla: return Ligar ? FCmd.LigaAlturaDupla : FCmd.DesligaAlturaDupla;
  }
  // Reached only for a value outside the listed cases.
  return {};
}

AnsiString TPosPrinterClass::ComandoConfiguraModoPagina() { return {}; }
AnsiString TPosPrinterClass::ComandoPosicionaModoPagina(TPoint) { return {}; }
AnsiString TPosPrinterClass::ComandoCarregaCheque(bool, uint8_t) { return {}; }
AnsiString TPosPrinterClass::ComandoEjetarCheque() { return {}; }
void TPosPrinterClass::Configurar() {}
void TPosPrinterClass::LerStatus(TPosPrinterStatus&) {}
std::string TPosPrinterClass::LerInfo() { return {}; }
AnsiString TPosPrinterClass::ComandoLerCMC7(uint8_t) { return {}; }
AnsiString TPosPrinterClass::LeituraCheque() { return {}; }
AnsiString TPosPrinterClass::ComandoImprimirImagemRasterStr(const AnsiString&, int, int) { return {}; }
AnsiString TPosPrinterClass::ComandoLogo() { return {}; }
AnsiString TPosPrinterClass::ComandoGravarLogoRasterStr(const AnsiString&, int, int) { return {}; }
AnsiString TPosPrinterClass::ComandoApagarLogo() { return {}; }

// ---- Image helpers --------------------------------------------------------------------

AnsiString TPosPrinterClass::ComandoImprimirImagemArquivo(const std::string& ArquivoBMP) {
  int w = 0, h = 0;
  AnsiString raster;
  // A blank file name leaves the raster empty at 0 x 0, and the model's raster operation is still
  // called with it.
  ArquivoImagemToRasterStr(ArquivoBMP, w, h, raster);
  return ComandoImprimirImagemRasterStr(raster, w, h);
}

AnsiString TPosPrinterClass::ComandoImprimirImagemStream(std::istream& ABMPStream) {
  int w = 0, h = 0;
  AnsiString raster;
  BMPMonoToRasterStr(ABMPStream, true, w, h, raster);
  return ComandoImprimirImagemRasterStr(raster, w, h);
}

AnsiString TPosPrinterClass::ComandoGravarLogoArquivo(const std::string& ArquivoBMP) {
  int w = 0, h = 0;
  AnsiString raster;
  ArquivoImagemToRasterStr(ArquivoBMP, w, h, raster);
  return ComandoGravarLogoRasterStr(raster, w, h);
}

AnsiString TPosPrinterClass::ComandoGravarLogoStream(std::istream& ABMPStream) {
  int w = 0, h = 0;
  AnsiString raster;
  BMPMonoToRasterStr(ABMPStream, true, w, h, raster);
  return ComandoGravarLogoRasterStr(raster, w, h);
}

void TPosPrinterClass::ArquivoImagemToRasterStr(const std::string& ArquivoImagem, int& AWidth,
                                                int& AHeight, AnsiString& ARasterStr) {
  AWidth = 0;
  AHeight = 0;
  ARasterStr.clear();
  // A name of only blanks or control bytes returns before the file system is touched.
  if (text::TrimView(ArquivoImagem, text::kBlanksAndControls).empty()) return;
  std::error_code ec;
  // With the error_code form, a file-system error counts as a missing file and raises this message
  // rather than a filesystem_error.
  if (!std::filesystem::exists(ArquivoImagem, ec))
    throw EPosPrinterException("Arquivo: " + ArquivoImagem + " não encontrado");
  TPosBitmap bmp;
  bmp.LoadFromFile(ArquivoImagem);
  BitmapToRasterStr(bmp, true, AWidth, AHeight, ARasterStr, 127);
}

// ---- Information ------------------------------------------------------------------------

void TPosPrinterClass::AddInfo(const std::string& ATitulo, const AnsiString& AStr) {
  // Printers pad their answers with blanks or control bytes.
  AnsiString valor = text::Trim(AStr, text::kBlanksAndControls);
  // An answer that trims to nothing is dropped, so an earlier value under the same title stays.
  if (valor.empty()) return;
  // Only one leading mark goes: "  :1.2\r" becomes "1.2", and "::x" becomes ":x".
  if (valor[0] == ':' || valor[0] == '_') valor.erase(0, 1);
  FInfo.SetValue(ATitulo, valor);
}

void TPosPrinterClass::AddInfo(const std::string& ATitulo, bool ABool) {
  // A bool is never empty, so this always sets the entry.
  AddInfo(ATitulo, AnsiString(ABool ? "1" : "0"));
}

}  // namespace pos::escpos
