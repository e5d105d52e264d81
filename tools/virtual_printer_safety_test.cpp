// The preview is shown on terminals: whatever a job holds, it must be valid
// UTF-8 with no control character but the line feed (and, on a terminal,
// the styles the preview adds itself), every other byte shown as "\xHH".
// Jobs are made by the engine for every model, so the text, barcode and QR
// code data sit in each model's own framing.
#include <gtest/gtest.h>

#include <string>

#include "escpos/printer_models.h"
#include "posprinter/pos_printer.h"
#include "tests/support/expect_bytes.h"
#include "tools/virtual_printer.h"

namespace pos::tools {

namespace {

// Why AText is not safe to show, or "" when it is. With AAnsi, ESC may only
// start a style "ESC [ digits and semicolons m".
std::string MotivoInseguro(const std::string& AText, bool AAnsi) {
  const auto u = [&](size_t i) { return static_cast<unsigned char>(AText[i]); };
  size_t i = 0;
  while (i < AText.size()) {
    const unsigned char b = u(i);
    if (b == '\n' || (b >= 0x20 && b < 0x7F)) {
      ++i;
      continue;
    }
    if (b == 0x1B && AAnsi && i + 1 < AText.size() && AText[i + 1] == '[') {
      size_t j = i + 2;
      while (j < AText.size() && (std::isdigit(u(j)) || AText[j] == ';')) ++j;
      if (j < AText.size() && AText[j] == 'm') {
        i = j + 1;
        continue;
      }
    }
    size_t n = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    if (n == 0 || i + n > AText.size()) return "byte " + ToHex(AText.substr(i, 1)) + " at " + std::to_string(i);
    uint32_t cp = b & (0xFF >> (n + 1));
    for (size_t k = 1; k < n; ++k) {
      if ((u(i + k) & 0xC0) != 0x80) return "broken sequence at " + std::to_string(i);
      cp = (cp << 6) | (u(i + k) & 0x3F);
    }
    const uint32_t minimo[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < minimo[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      return "ill-formed character at " + std::to_string(i);
    if (cp >= 0x80 && cp < 0xA0) return "C1 control at " + std::to_string(i);
    i += n;
  }
  return "";
}

const escpos::TPosPrinterModelo kModelos[] = {
    escpos::ppTexto,      escpos::ppEscPosEpson, escpos::ppEscBematech, escpos::ppEscDaruma,
    escpos::ppEscVox,     escpos::ppEscDiebold,  escpos::ppEscEpsonP2,  escpos::ppCustomPos,
    escpos::ppEscPosStar, escpos::ppEscZJiang,   escpos::ppEscGPrinter, escpos::ppEscDatecs,
    escpos::ppEscSunmi};
const int kPaginas[] = {437, 850, 852, 860, 1252, text::CP_UTF8_NUMBER};

}  // namespace

TEST(VirtualPrinterSafety, EveryByteInTextBarcodeAndQrDataIsShownSafelyOnEveryModel) {
  for (escpos::TPosPrinterModelo modelo : kModelos) {
    posprinter::TPosPrinter e;
    e.SetModelo(modelo);
    // One job per model holding each byte value in text, in Code 128 and
    // Code 93 data and in QR code data. The tags are translated without the
    // code-page conversion, so every byte reaches the job as it is; a model
    // that refuses a byte in a symbol leaves that symbol out.
    AnsiString job;
    for (int b = 0; b < 256; ++b) {
      const std::string c(1, static_cast<char>(b));
      if (c == "<" || c == ">") continue;  // would be read as tags
      for (const std::string& trecho : {"t" + c + "t\n", "<code128>{B" + c + "</code128>",
                                        "<code93>9" + c + "</code93>", "<qrcode>q" + c + "q</qrcode>"}) {
        try {
          job += e.DecodificarTagsFormatacao(trecho);
        } catch (const std::exception&) {
        }
      }
    }
    for (int pagina : kPaginas) {
      for (bool ansi : {false, true}) {
        TPreviewOptions o;
        o.Modelo = modelo;
        o.PaginaCodigo = pagina;
        o.Ansi = ansi;
        const std::string preview = RenderPreview(job, o);
        EXPECT_EQ(MotivoInseguro(preview, ansi), "")
            << NomeModelo(modelo) << ", code page " << pagina << (ansi ? ", ANSI" : "");
      }
    }
  }
}

TEST(VirtualPrinterSafety, TerminalSequencesAndBrokenUtf8BecomeVisibleEscapes) {
  const std::string esc = "\x1B]0;pwned\x07";
  const struct {
    const char* nome;
    escpos::TPosPrinterModelo modelo;
    int pagina;
    std::string job;
    std::string preview;
  } casos[] = {
      {"Code 128 data", escpos::ppEscPosEpson, 850, Bytes({0x1D, 0x6B, 0x49, 12, '{', 'B'}) + esc,
       "[código de barras CODE 128 \\x1B]0;pwned\\x07]\n"},
      {"EAN-13 data in UTF-8", escpos::ppEscPosEpson, text::CP_UTF8_NUMBER,
       Bytes({0x1D, 0x6B, 0x02}) + "12\x1B[2J" + '\0', "[código de barras EAN-13 12\\x1B[2J]\n"},
      {"QR code data in UTF-8", escpos::ppEscPosEpson, text::CP_UTF8_NUMBER,
       Bytes({0x1D, 0x28, 0x6B, 7, 0, 0x31, 0x50, 0x30}) + "a\x9B" + "b\n" +
           Bytes({0x1D, 0x28, 0x6B, 3, 0, 0x31, 0x51, 0x30}),
       "[QR code: a\\x9Bb\\x0A]\n"},
      {"Daruma barcode data", escpos::ppEscDaruma, 850,
       Bytes({0x1B, 0x62, 5, 2, 50, 0}) + "x\x1B" + '\0', "[código de barras CODE 128 x\\x1B]\n"},
      {"C1 control in UTF-8 text", escpos::ppEscPosEpson, text::CP_UTF8_NUMBER,
       "a\xC2\x9B"
       "2Jb\n",
       "a\\xC2\\x9B2Jb\n"},
      {"bytes F8 to FF in UTF-8 text", escpos::ppEscPosEpson, text::CP_UTF8_NUMBER,
       "a\xF8\x80\x80\x80\xFF"
       "b\n",
       "a\\xF8\\x80\\x80\\x80\\xFFb\n"},
      {"overlong slash and a surrogate", escpos::ppEscPosEpson, text::CP_UTF8_NUMBER,
       "\xC0\xAF\xED\xA0\x80\n", "\\xC0\\xAF\\xED\\xA0\\x80\n"},
      {"well-formed UTF-8 passes", escpos::ppEscPosEpson, text::CP_UTF8_NUMBER, "São João ✓\n",
       "São João ✓\n"},
      {"ESC in text is a command shown in hex", escpos::ppEscBematech, 850, "a\x1B[2Jb\n",
       "a\n[1B 5B]\n2Jb\n"},
  };
  for (const auto& c : casos) {
    TPreviewOptions o;
    o.Modelo = c.modelo;
    o.PaginaCodigo = c.pagina;
    EXPECT_EQ(RenderPreview(c.job, o), c.preview) << c.nome;
  }
}

}  // namespace pos::tools
