// Barcodes, images, logos and page mode: the clean-up of barcode data, the
// content of the <bmp> and <mp_pos> blocks, the region description, the
// height estimates and the direct image and logo operations.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "escpos/raster_image.h"
#include "posprinter/pos_printer.h"
#include "posprinter/pos_printer_internal.h"

namespace pos::posprinter {

using namespace pos_printer_internal;

namespace {

// Characters a symbology can encode, by byte value.
constexpr std::string_view kCode39 = " $%*+-./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::string_view kCodabar = "$+-./0123456789:ABCDabcd";
// Every cleaned barcode is cut to this many bytes: 300 characters of <code128> data come out as
// 255.
constexpr size_t kMaxCodBarras = 255;

// Keeps, in their order, only the bytes found in AConjunto. Nothing is converted, so with kCode39
// lowercase letters are dropped rather than upper-cased: "Ab" gives "A".
AnsiString SoBytes(const AnsiString& S, std::string_view AConjunto) {
  AnsiString r;
  r.reserve(S.size());
  for (char c : S)
    if (AConjunto.find(c) != std::string_view::npos) r.push_back(c);
  return r;
}

// Drops every byte of 128 or more, so a two-byte UTF-8 letter vanishes entirely rather than
// leaving half a character.
AnsiString SoAscii(const AnsiString& S) {
  AnsiString r;
  r.reserve(S.size());
  for (char c : S)
    if (static_cast<unsigned char>(c) < 128) r.push_back(c);
  return r;
}

// Input without any digit gives an empty string, which the padding callers then fill with zeros.
AnsiString SoDigitos(const AnsiString& S) {
  AnsiString r;
  r.reserve(S.size());
  for (char c : S)
    if (c >= '0' && c <= '9') r.push_back(c);
  return r;
}

// Standard Base64 (the text was checked with StrIsBase64 first).
AnsiString DecodificarBase64(std::string_view S) {
  // Any character outside the Base64 alphabet maps to -1, which ends decoding.
  auto valor = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  AnsiString r;
  r.reserve(S.size() / 4 * 3);
  // acc gathers 6 bits per character, and bits counts those not yet emitted. Bits shifted off the
  // top of the 32-bit value are already output, so the overflow is harmless. For example, three
  // characters give 18 bits: two bytes come out and 2 bits wait for the next character.
  uint32_t acc = 0;
  int bits = 0;
  for (char c : S) {
    const int v = valor(c);
    // Not only '=' but any invalid character stops here, and everything after it is ignored.
    if (v < 0) break;  // padding
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      r.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  return r;
}

// Splits on CR, LF or CRLF, treating CRLF as a single break, and a trailing break adds no empty
// line. For example, "10\r\n01\n" gives {"10", "01"}. Two breaks in a row do produce an empty line
// between them.
std::vector<std::string> DividirLinhas(const std::string& S) {
  std::vector<std::string> r;
  size_t ini = 0;
  const size_t n = S.size();
  size_t i = 0;
  while (i < n) {
    if (S[i] == '\r' || S[i] == '\n') {
      r.emplace_back(S, ini, i - ini);
      i += (S[i] == '\r' && i + 1 < n && S[i + 1] == '\n') ? 2 : 1;
      ini = i;
    } else {
      ++i;
    }
  }
  if (ini < n) r.emplace_back(S, ini, n - ini);
  return r;
}

// A drawing starts with ten characters 0 or 1, or is made of lines that
// hold nothing else, however short ("10" over "01" is a 2 x 2 drawing).
bool EhDesenho(const std::string& AConteudo) {
  // Once the first ten characters pass, the rest is not inspected here; AscIIToRasterStr receives
  // the lines as they are.
  if (text::StrIsBinary(AConteudo.substr(0, 10))) return true;
  for (char c : AConteudo)
    if (c != '0' && c != '1' && c != '\r' && c != '\n') return false;
  return true;
}

// Inserts '/' after every '<' of the opening tag, so "<mp_topo>" closes with "</mp_topo>".
std::string MontarTag(const std::string& ATag, const std::string& AConteudo) {
  std::string fecha;
  for (char c : ATag) {
    fecha += c;
    if (c == '<') fecha += '/';
  }
  return ATag + AConteudo + fecha;
}

// Measures the bytes from the current read position to the end, then seeks back so the caller can
// still read them. It returns 0 when the stream reports no position.
int64_t TamanhoStream(std::istream& S) {
  const auto pos = S.tellg();
  if (pos < 0) return 0;
  S.seekg(0, std::ios::end);
  const auto fim = S.tellg();
  S.seekg(pos);
  return fim < 0 ? 0 : static_cast<int64_t>(fim - pos);
}

}  // namespace

// Filters the data down to what each symbology takes. EAN-13, EAN-8 and UPC-A are brought to 12, 7
// and 11 digits with PadLeftA, which also cuts longer input: 14 digits for <ean13> keep their
// first 12. Unknown tags, such as <code128>, pass unchanged apart from the length cap.
AnsiString TPosPrinter::AjustarCodBarras(const AnsiString& ABarCode, const std::string& ABarCodeTag) const {
  AnsiString r;
  if (ABarCodeTag == "<upca>")
    r = text::PadLeftA(SoDigitos(ABarCode), 11, '0');
  else if (ABarCodeTag == "<upce>")
    r = SoDigitos(ABarCode);
  else if (ABarCodeTag == "<ean13>")
    r = text::PadLeftA(SoDigitos(ABarCode), 12, '0');
  else if (ABarCodeTag == "<ean8>")
    r = text::PadLeftA(SoDigitos(ABarCode), 7, '0');
  else if (ABarCodeTag == "<code128c>")
    r = SoDigitos(ABarCode);
  else if (ABarCodeTag == "<code39>")
    r = SoBytes(ABarCode, kCode39);
  else if (ABarCodeTag == "<code93>")
    r = SoAscii(ABarCode);
  else if (ABarCodeTag == "<inter>") {
    r = SoDigitos(ABarCode);
    // Interleaved 2 of 5 encodes digits in pairs, so an odd count gets a leading zero: 12345
    // becomes 012345.
    if (r.size() % 2 != 0) r.insert(r.begin(), '0');
  } else if (ABarCodeTag == "<std>" || ABarCodeTag == "<code11>" || ABarCodeTag == "<msi>")
    r = SoDigitos(ABarCode);
  else if (ABarCodeTag == "<codabar>")
    r = SoBytes(ABarCode, kCodabar);
  else
    r = ABarCode;
  if (r.size() > kMaxCodBarras) r.resize(kMaxCodBarras);
  return r;
}

AnsiString TPosPrinter::ProcessarComandoBMP(const std::string& ConteudoBloco) {
  // Blanks and control characters are trimmed first, so an empty or whitespace-only block prints
  // nothing and its surrounding text stays joined.
  const std::string conteudo = text::Trim(ConteudoBloco, text::kBlanksAndControls);
  if (conteudo.empty()) return AnsiString();

  // Drawing is tested before Base64 because a string of 0s and 1s is also made of Base64
  // characters.
  if (EhDesenho(conteudo)) {
    int largura = 0, altura = 0;
    AnsiString raster;
    // Oversized drawings raise EPosImage before any raster is built.
    escpos::AscIIToRasterStr(DividirLinhas(conteudo), largura, altura, raster);
    // A drawing that yields no raster or no size is dropped silently instead of sending an empty
    // image command.
    if (raster.empty() || largura <= 0 || altura <= 0) return AnsiString();
    return FPosPrinter->ComandoImprimirImagemRasterStr(raster, largura, altura);
  }
  // The decoded bytes go to the model as a stream; data that is not a bitmap raises there.
  if (text::StrIsBase64(conteudo)) {
    std::istringstream stream(DecodificarBase64(conteudo));
    return FPosPrinter->ComandoImprimirImagemStream(stream);
  }
  // Ticket text names the file: only a plain file is read, so that a
  // device or a pipe named there (/dev/stdin, a FIFO) cannot stall printing.
  std::error_code ec;
  // With an error_code, is_regular_file does not throw, so a missing path, a folder or a device
  // all reach the exception below.
  if (!std::filesystem::is_regular_file(conteudo, ec))
    throw escpos::EPosPrinterException("Arquivo: " + conteudo + " não encontrado");
  return FPosPrinter->ComandoImprimirImagemArquivo(conteudo);
}

// Without a comma, only X is read and Y keeps TPoint's initial value. Any part that does not read
// as an integer becomes 0, so ",3" gives X 0 and Y 3.
AnsiString TPosPrinter::ProcessarPosicionaXY(const std::string& ConteudoBloco) {
  const size_t virgula = ConteudoBloco.find(',');
  escpos::TPoint p;
  if (virgula == std::string::npos) {
    p.X = LerInteiroDef(ConteudoBloco, 0);
  } else {
    p.X = LerInteiroDef(std::string_view(ConteudoBloco).substr(0, virgula), 0);
    p.Y = LerInteiroDef(std::string_view(ConteudoBloco).substr(virgula + 1), 0);
  }
  return FPosPrinter->ComandoPosicionaModoPagina(p);
}

std::string TPosPrinter::ConfigurarRegiaoModoPagina(int AEsquerda, int ATopo, int AAltura,
                                                    int ALargura,
                                                    escpos::TPosDirecao ADirecao) const {
  // Describes the region as tags for the tag decoder, one block per value, with the line spacing
  // taken from FEspacoEntreLinhas and </mp_configurar> applying them.
  return MontarTag("<mp_direcao>", std::to_string(static_cast<int>(ADirecao))) +
         MontarTag("<mp_esquerda>", std::to_string(AEsquerda)) +
         MontarTag("<mp_topo>", std::to_string(ATopo)) + MontarTag("<mp_altura>", std::to_string(AAltura)) +
         MontarTag("<mp_largura>", std::to_string(ALargura)) +
         MontarTag("<mp_espaco>", std::to_string(FEspacoEntreLinhas)) + "</mp_configurar>";
}

int TPosPrinter::CalcularAlturaTexto(int ALinhas) const {
  // A spacing of 0 is estimated as 60 dots, and each line adds 2: three lines at spacing 0 give 3
  // * 62 = 186.
  const int espaco = FEspacoEntreLinhas == 0 ? 60 : FEspacoEntreLinhas;
  return ALinhas * (espaco + 2);
}

int TPosPrinter::CalcularLinhasAltura(int AAltura) const {
  // nearbyint rounds halves to the even neighbour in the default mode
  return static_cast<int>(std::nearbyint(static_cast<double>(AAltura) / (FEspacoEntreLinhas + 2)));
}

int TPosPrinter::CalcularAlturaQRCodeAlfaNumM(const std::string& QRCodeData) const {
  // Alphanumeric capacity of QR versions 1 to 15 at level M, and their size.
  static const struct {
    int Limite;
    int Modulos;
  } kVersoes[] = {{20, 21},   {38, 25},   {61, 29},   {90, 33},   {122, 37},
                  {154, 41},  {178, 45},  {221, 49},  {262, 53},  {311, 57},
                  {366, 61},  {419, 65},  {483, 69},  {528, 73},  {600, 77}};
  // The comparison is strict, so text of exactly Limite characters moves to the next version.
  // Nineteen characters give (21 + 10) * 8 = 248, while twenty give (25 + 10) * 8 = 280. Anything
  // of 600 or more raises.
  const int n = text::LengthNativeString(QRCodeData);
  for (const auto& v : kVersoes)
    if (n < v.Limite) return (v.Modulos + 10) * 8;
  throw escpos::EPosPrinterException("QRCode muito grande");
}

// ---- Direct image and logo operations -----------------------------------------------

void TPosPrinter::AjustarKeyCodes(int AKC1, int AKC2) {
  // A negative value keeps the stored key code, and a value above 255 wraps on the uint8_t cast.
  if (AKC1 >= 0) FConfigLogo->KeyCode1 = static_cast<uint8_t>(AKC1);
  if (AKC2 >= 0) FConfigLogo->KeyCode2 = static_cast<uint8_t>(AKC2);
}

void TPosPrinter::ImprimirImagemStream(std::istream& ABMPStream) {
  // The size is measured before the model reads the stream, so the log shows the bytes still
  // unread.
  GravarLog("ImprimirImagemStream( " + std::to_string(TamanhoStream(ABMPStream)) + " bytes )");
  ImprimirCmd(FPosPrinter->ComandoImprimirImagemStream(ABMPStream));
}

void TPosPrinter::ImprimirImagemArquivo(const std::string& ArquivoBMP) {
  // An invalid file is only logged and skipped, without raising, unlike a bad file in a <bmp>
  // block.
  if (!ValidaLogoBmp(ArquivoBMP)) {
    GravarLog("ImprimirImagemArquivo( " + ArquivoBMP + " ) é inválido");
    return;
  }
  GravarLog("ImprimirImagemArquivo( " + ArquivoBMP + " )");
  ImprimirCmd(FPosPrinter->ComandoImprimirImagemArquivo(ArquivoBMP));
}

void TPosPrinter::ImprimirImagemRasterStr(const AnsiString& ARasterStr, int AWidth, int AHeight) {
  GravarLog("ImprimirImagemRasterStr( " + std::to_string(ARasterStr.size()) + " bytes, " +
            std::to_string(AWidth) + ", " + std::to_string(AHeight) + " )");
  ImprimirCmd(FPosPrinter->ComandoImprimirImagemRasterStr(ARasterStr, AWidth, AHeight));
}

void TPosPrinter::ImprimirLogo(int AKC1, int AKC2, int AFatorX, int AFatorY) {
  GravarLog("ImprimirLogo( " + std::to_string(AKC1) + ", " + std::to_string(AKC2) + ", " +
            std::to_string(AFatorX) + ", " + std::to_string(AFatorY) + " )");
  AjustarKeyCodes(AKC1, AKC2);
  // As with key codes, a negative factor leaves the stored one in place.
  if (AFatorX >= 0) FConfigLogo->FatorX = static_cast<uint8_t>(AFatorX);
  if (AFatorY >= 0) FConfigLogo->FatorY = static_cast<uint8_t>(AFatorY);
  ImprimirCmd(FPosPrinter->ComandoLogo());
}

void TPosPrinter::GravarLogoStream(std::istream& ABMPStream, int AKC1, int AKC2) {
  GravarLog("GravarLogoStream( " + std::to_string(TamanhoStream(ABMPStream)) + " bytes, " +
            std::to_string(AKC1) + ", " + std::to_string(AKC2) + " )");
  AjustarKeyCodes(AKC1, AKC2);
  ImprimirCmd(FPosPrinter->ComandoGravarLogoStream(ABMPStream));
}

void TPosPrinter::GravarLogoArquivo(const std::string& ArquivoBMP, int AKC1, int AKC2) {
  GravarLog("GravarLogoArquivo( " + ArquivoBMP + ", " + std::to_string(AKC1) + ", " + std::to_string(AKC2) +
            " )");
  AjustarKeyCodes(AKC1, AKC2);
  ImprimirCmd(FPosPrinter->ComandoGravarLogoArquivo(ArquivoBMP));
}

void TPosPrinter::ApagarLogo(int AKC1, int AKC2) {
  GravarLog("ApagarLogo( " + std::to_string(AKC1) + ", " + std::to_string(AKC2) + " )");
  AjustarKeyCodes(AKC1, AKC2);
  ImprimirCmd(FPosPrinter->ComandoApagarLogo());
}

bool TPosPrinter::ValidaLogoBmp(const std::string& APathLogo) const {
  // Trims the path first, so a name padded with spaces still validates. The regular-file check
  // keeps folders and devices from being opened.
  const std::string caminho = text::Trim(APathLogo, text::kBlanksAndControls);
  if (caminho.empty()) return false;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(caminho, ec)) return false;
  std::ifstream f(caminho, std::ios::binary);
  if (!f) return false;
  try {
    return escpos::IsBMP(f, true);
  } catch (const std::exception&) {
    return false;  // shorter than a bitmap header
  }
}

}  // namespace pos::posprinter
