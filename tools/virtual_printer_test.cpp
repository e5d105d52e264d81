/*
 * Tests the receipt preview renderer, the status replies and the name lookups of the virtual
 * printer. Preview tests are tables of TCaso, each rendered through Preview and compared with the
 * expected plain text; a failure names its case and dumps the job in hex. Small builders produce
 * the longer image sequences so that the tables stay readable. Status tests feed request bytes to
 * a fresh TRespostaStatus per case, and the split-read test drives one instance across several
 * calls to exercise its pending-bytes handling.
 */
#include "tools/virtual_printer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "escpos/printer_models.h"
#include "tests/support/expect_bytes.h"

namespace pos::tools {

namespace {

// One preview case: the name traced on failure, the model whose command set decodes the job, the
// job's bytes and the preview expected with ANSI styling off.
struct TCaso {
  const char* Nome;
  escpos::TPosPrinterModelo Modelo;
  std::string Job;
  std::string Preview;
};

// Renders with Ansi off by default, so expectations are the plain text saved to files; tests that
// check terminal styling pass true.
std::string Preview(const std::string& AJob,
                    escpos::TPosPrinterModelo AModelo = escpos::ppEscPosEpson, bool AAnsi = false) {
  TPreviewOptions o;
  o.Modelo = AModelo;
  o.Ansi = AAnsi;
  return RenderPreview(AJob, o);
}

// Each case runs under SCOPED_TRACE, so a failing expectation in a long table still says which
// case broke, and the job bytes are printed in hex because they are mostly control codes.
void Verificar(const std::vector<TCaso>& ACasos) {
  for (const TCaso& c : ACasos) {
    SCOPED_TRACE(c.Nome);
    EXPECT_EQ(Preview(c.Job, c.Modelo), c.Preview) << "bytes: " << ToHex(c.Job);
  }
}

// Blanks for alignment expectations on the 48-column line: centred "abc" starts after (48 - 3) / 2
// = 22 blanks, right-aligned after 48 - 3 = 45.
std::string Sp(int n) { return std::string(static_cast<size_t>(n), ' '); }

// The bytes of a GS ( L raster image of AWidth x AHeight dots, printed.
std::string RasterEpson(int AWidth, int AHeight) {
  // Width and height go low byte first; the data is AWidth / 8 bytes per row times AHeight rows,
  // so 384 x 120 gives 48 * 120 = 5760 bytes and a block of 5770.
  std::string bloco = Bytes({0x30, 0x70, 0x30, 0x01, 0x01, 0x31, AWidth & 0xFF, AWidth >> 8,
                             AHeight & 0xFF, AHeight >> 8});
  bloco += std::string(static_cast<size_t>(AWidth / 8 * AHeight), '\x55');
  const int n = static_cast<int>(bloco.size());
  // The block's two-byte length goes low byte first (5770 is 0x8A, 0x16), and a second, two-byte
  // GS ( L block follows, which is what makes the stored image count as printed.
  return Bytes({0x1D, 0x28, 0x4C, n & 0xFF, n >> 8}) + bloco +
         Bytes({0x1D, 0x28, 0x4C, 0x02, 0x00, 0x30, 0x32});
}

// ESC * 33 slices (24 dots high, 3 bytes per column), each followed by LF,
// between the line-spacing commands the engine puts around them.
std::string ColunasEpson(int AColunas, int AFatias) {
  // The slice data bytes are all 0x0A, the same value as LF, so a preview that took them for line
  // feeds instead of skipping them by count would break the image into blank lines.
  std::string s = Bytes({0x1B, 0x33, 0x10});
  // Three slices of 24 dots make one image 72 dots high, as the "column image slices are one
  // image" case expects for ColunasEpson(16, 3).
  for (int i = 0; i < AFatias; ++i)
    s += Bytes({0x1B, 0x2A, 0x21, AColunas & 0xFF, AColunas >> 8}) +
         std::string(static_cast<size_t>(AColunas * 3), '\x0A') + "\n";
  return s + Bytes({0x1B, 0x32});
}

TEST(VirtualPrinterPreview, EpsonTextLayout) {
  // Worked layout: double width takes two of the 48 columns per character and shows a blank after
  // each, so centred double-width "MESA" uses 8 columns and starts after (48 - 8) / 2 = 20 blanks;
  // a tab after "ab" fills up to column 8 with six blanks.
  Verificar({
      {"plain line", escpos::ppEscPosEpson, "abc\n", "abc\n"},
      {"initialisation leaves no mark", escpos::ppEscPosEpson,
       Bytes({0x1B, 0x40, 0x1B, 0x32, 0x1B, 0x74, 0x02}) + "x\n", "x\n"},
      {"code page 850 decoded", escpos::ppEscPosEpson, "A\x87\xC6o\n", "Ação\n"},
      {"ESC t 0 selects 437", escpos::ppEscPosEpson, Bytes({0x1B, 0x74, 0x00, 0xC6}) + "\n", "╞\n"},
      {"ESC @ restores the power-on page", escpos::ppEscPosEpson,
       Bytes({0x1B, 0x74, 0x00, 0x1B, 0x40, 0xC6}) + "\n", "ã\n"},
      {"double width takes two columns", escpos::ppEscPosEpson,
       Bytes({0x1D, 0x21, 0x10}) + "AB" + Bytes({0x1D, 0x21, 0x00}) + "C\n", "A B C\n"},
      {"ESC ! double width", escpos::ppEscPosEpson, Bytes({0x1B, 0x21, 0x20}) + "AB\n", "A B\n"},
      {"centred", escpos::ppEscPosEpson, Bytes({0x1B, 0x61, 0x01}) + "abc\n", Sp(22) + "abc\n"},
      {"right aligned", escpos::ppEscPosEpson, Bytes({0x1B, 0x61, 0x02}) + "abc\n",
       Sp(45) + "abc\n"},
      {"centred double width", escpos::ppEscPosEpson,
       Bytes({0x1B, 0x61, 0x01, 0x1D, 0x21, 0x11}) + "MESA\n", Sp(20) + "M E S A\n"},
      {"alignment set mid-line waits for the next line", escpos::ppEscPosEpson,
       "ab" + Bytes({0x1B, 0x61, 0x02}) + "c\nd\n", "abc\n" + Sp(47) + "d\n"},
      {"a long line wraps at 48 columns", escpos::ppEscPosEpson, std::string(50, 'x') + "\n",
       std::string(48, 'x') + "\nxx\n"},
      {"64 condensed characters fit a line", escpos::ppEscPosEpson,
       "\x0F" + std::string(65, 'c') + "\x12\n", std::string(64, 'c') + "\nc\n"},
      {"trailing blanks dropped", escpos::ppEscPosEpson, "ab   \n\n", "ab\n\n"},
      {"tab to the next stop of eight", escpos::ppEscPosEpson, "ab\tc\n", "ab      c\n"},
      {"carriage return ignored", escpos::ppEscPosEpson, "a\r\nb\n", "a\nb\n"},
      {"last line without a feed still shows", escpos::ppEscPosEpson, "abc", "abc\n"},
      {"status requests leave no mark", escpos::ppEscPosEpson, Bytes({0x10, 0x04, 0x01}) + "a\n",
       "a\n"},
      {"automatic status back and a process-ID request leave no mark", escpos::ppEscPosEpson,
       Bytes({0x1D, 0x61, 0x0F}) + "a\n" + Bytes({0x1D, 0x28, 0x48, 0x06, 0x00, 0x30, 0x30, '1', '2', '3', '4'}),
       "a\n"},
      {"ESC d feeds lines after the text", escpos::ppEscPosEpson,
       "a" + Bytes({0x1B, 0x64, 0x03}) + "b\n", "a\n\n\nb\n"},
  });
}

TEST(VirtualPrinterPreview, EpsonActionsOnTheirOwnLines) {
  // GS w, GS h and GS H set the bar width, height and digit position before GS k prints 13 digits;
  // none of them shows in the preview, only the symbology and the digits.
  std::string ean = Bytes({0x1D, 0x77, 0x02, 0x1D, 0x68, 0x32, 0x1D, 0x48, 0x02, 0x1D, 0x6B, 0x43, 0x0D}) +
                    "7891000100103";
  // The QR sequence sets the model, module size and error correction, stores "abc" and prints it;
  // the preview reduces all five GS ( k blocks to the stored data.
  std::string qr = Bytes({0x1D, 0x28, 0x6B, 0x04, 0x00, 0x31, 0x41, 0x32, 0x00,  //
                          0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x43, 0x04,        //
                          0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x45, 0x30,        //
                          0x1D, 0x28, 0x6B, 0x06, 0x00, 0x31, 0x50, 0x30, 'a', 'b', 'c',
                          0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x30});
  // Actions end any pending text line first and take a bracketed line of their own, as "partial
  // cut ends the pending line" shows with "abc".
  Verificar({
      {"full cut", escpos::ppEscPosEpson, Bytes({0x1D, 0x56, 0x00}), "[corte total]\n"},
      {"partial cut ends the pending line", escpos::ppEscPosEpson,
       "abc" + Bytes({0x1D, 0x56, 0x01}), "abc\n[corte parcial]\n"},
      {"feed and partial cut", escpos::ppEscPosEpson, Bytes({0x1D, 0x56, 0x42, 0x00}),
       "[corte parcial]\n"},
      {"buzzer", escpos::ppEscPosEpson,
       Bytes({0x1B, 0x28, 0x41, 0x05, 0x00, 0x61, 0x64, 0x01, 0x32, 0x32}), "[beep]\n"},
      {"drawer 1", escpos::ppEscPosEpson, Bytes({0x1B, 0x70, 0x00, 0x32, 0xC8}), "[gaveta 1]\n"},
      {"drawer 2", escpos::ppEscPosEpson, Bytes({0x1B, 0x70, 0x01, 0x32, 0xC8}), "[gaveta 2]\n"},
      {"EAN-13", escpos::ppEscPosEpson, ean, "[código de barras EAN-13 7891000100103]\n"},
      {"EAN-13 check digit added as the printer adds it", escpos::ppEscPosEpson,
       Bytes({0x1D, 0x6B, 0x43, 0x0C}) + "789100010010",
       "[código de barras EAN-13 7891000100103]\n"},
      {"EAN-8 check digit added", escpos::ppEscPosEpson,
       Bytes({0x1D, 0x6B, 0x44, 0x07}) + "1234567", "[código de barras EAN-8 12345670]\n"},
      {"UPC-A check digit added", escpos::ppEscPosEpson,
       Bytes({0x1D, 0x6B, 0x41, 0x0B}) + "03600029145", "[código de barras UPC-A 036000291452]\n"},
      {"Code 128 set B prefix hidden", escpos::ppEscPosEpson,
       Bytes({0x1D, 0x6B, 0x49, 0x05, '{', 'B', 'A', 'B', 'C'}),
       "[código de barras CODE 128 ABC]\n"},
      {"Code 128 set C digit pairs", escpos::ppEscPosEpson,
       Bytes({0x1D, 0x6B, 0x49, 0x05, 0x7B, 0x43, 0x01, 0x17, 0x2D}),
       "[código de barras CODE 128 012345]\n"},
      {"QR code", escpos::ppEscPosEpson, qr, "[QR code: abc]\n"},
      {"raster image", escpos::ppEscPosEpson, RasterEpson(384, 120), "[imagem 384×120]\n"},
      {"column image slices are one image", escpos::ppEscPosEpson, ColunasEpson(16, 3) + "x\n",
       "[imagem 16×72]\nx\n"},
      {"stored logo", escpos::ppEscPosEpson, Bytes({0x1C, 0x70, 0x01, 0x00}), "[logotipo 1]\n"},
      {"NV logo by key codes", escpos::ppEscPosEpson,
       Bytes({0x1D, 0x28, 0x4C, 0x06, 0x00, 0x30, 0x45, 0x20, 0x20, 0x01, 0x01}),
       "[logotipo 32 32]\n"},
      {"page mode", escpos::ppEscPosEpson, Bytes({0x1B, 0x4C, 0x1B, 0x0C, 0x1B, 0x53}),
       "[modo página]\n[imprime página]\n[fim do modo página]\n"},
  });
}

// Bytes the selected model cannot decode appear as bracketed hex on their own line, so nothing
// sent to the printer is silently lost from the preview.
TEST(VirtualPrinterPreview, UnknownBytesShownInHex) {
  Verificar({
      {"unknown ESC sequence", escpos::ppEscPosEpson, Bytes({0x1B, 0x7E}) + "x\n", "[1B 7E]\nx\n"},
      {"lone control byte", escpos::ppEscPosEpson, "a" + Bytes({0x01}) + "b\n", "a\n[01]\nb\n"},
      {"DEL byte", escpos::ppEscPosEpson, Bytes({0x7F}), "[7F]\n"},
      {"sequence cut off by the end of the job", escpos::ppEscPosEpson,
       "ab" + Bytes({0x1D, 0x6B, 0x43}), "ab\n[1D 6B 43]\n"},
      {"length-prefixed block longer than the job", escpos::ppEscPosEpson,
       Bytes({0x1D, 0x28, 0x6B, 0x09, 0x00, 0x31}), "[1D 28 6B 09 00 31]\n"},
      {"unknown symbol function shown whole", escpos::ppEscPosEpson,
       Bytes({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x30, 0x41, 0x00}) + "z",
       "[1D 28 6B 03 00 30 41 00]\nz\n"},
      {"a long cut-off block shows its start and its size", escpos::ppEscPosEpson,
       Bytes({0x1D, 0x28, 0x4C, 0xFF, 0xFF}) + std::string(40, 'a'),
       "[1D 28 4C FF FF" +
           [] {
             // The cut-off block shows its five header bytes and the first 27 of its 40 data
             // bytes, 32 in all, and counts the other 40 - 27 = 13 as "+13 bytes".
             std::string s;
             for (int i = 0; i < 27; ++i) s += " 61";
             return s;
           }() +
           " ... +13 bytes]\n"},
      {"Diebold italic is unknown to Epson", escpos::ppEscPosEpson, Bytes({0x1B, 0x34}),
       "[1B 34]\n"},
      {"Vox status request is unknown to Bematech", escpos::ppEscBematech, Bytes({0x05}), "[05]\n"},
  });
}

TEST(VirtualPrinterPreview, OtherModelsDifferingSequences) {
  // A two-byte command followed by forty characters, the thirty-first of them "1"; the case below
  // expects the whole block to be consumed and leave no mark.
  const std::string darumaConfig = Bytes({0x1B, 0xC6}) + std::string(30, 'X') + "1" + std::string(9, 'X');
  // The same effect often takes different bytes per model, and a sequence from one model reads as
  // unknown on another, so each model is checked with its own command set.
  Verificar({
      // Bematech
      {"Bematech init and code page", escpos::ppEscBematech,
       Bytes({0x1D, 0xF9, 0x20, 0x00, 0x1B, 0x32, 0x1B, 0x74, 0x02, 0xC6}) + "\n", "ã\n"},
      {"Bematech UTF-8 page", escpos::ppEscBematech, Bytes({0x1B, 0x74, 0x08}) + "São\n", "São\n"},
      {"Bematech expanded", escpos::ppEscBematech,
       Bytes({0x1B, 0x57, 0x01}) + "AB" + Bytes({0x1B, 0x57, 0x00}) + "C\n", "A B C\n"},
      {"Bematech condensed on and off", escpos::ppEscBematech,
       Bytes({0x1B, 0x0F}) + std::string(64, 'c') + Bytes({0x1B, 0x48}) + "\n",
       std::string(64, 'c') + "\n"},
      {"Bematech full cut", escpos::ppEscBematech, Bytes({0x1B, 0x77}), "[corte total]\n"},
      {"Bematech partial cut", escpos::ppEscBematech, Bytes({0x1B, 0x6D}), "[corte parcial]\n"},
      {"Bematech buzzer", escpos::ppEscBematech,
       Bytes({0x1B, 0x28, 0x41, 0x04, 0x00, 0x01, 0x02, 0x01, 0x00}), "[beep]\n"},
      {"Bematech drawer 1", escpos::ppEscBematech, Bytes({0x1B, 0x76, 0xC8}), "[gaveta 1]\n"},
      {"Bematech drawer 2", escpos::ppEscBematech, Bytes({0x1B, 0x80, 0xC8}), "[gaveta 2]\n"},
      {"Bematech centred", escpos::ppEscBematech, Bytes({0x1B, 0x61, 0x01}) + "abc\n",
       Sp(22) + "abc\n"},
      {"Bematech QR code", escpos::ppEscBematech,
       Bytes({0x1D, 0x6B, 0x51, 0x00, 0x08, 0x00, 0x01, 0x03, 0x00}) + "abc", "[QR code: abc]\n"},
      {"Bematech Code 128 without prefix", escpos::ppEscBematech,
       Bytes({0x1D, 0x6B, 0x49, 0x03}) + "ABC", "[código de barras CODE 128 ABC]\n"},
      // Vox
      {"Vox drawer", escpos::ppEscVox, Bytes({0x1B, 0x76, 0x6E, 0xC8}) + "x", "[gaveta 1]\nx\n"},
      {"Vox QR code", escpos::ppEscVox,
       Bytes({0x1D, 0x6F, 0x00, 0x04, 0x00, 0x02, 0x1D, 0x6B, 0x0B, 'L', 'A', ','}) + "abc" +
           Bytes({0x00}),
       "[QR code: abc]\n"},
      {"Vox cut as Bematech", escpos::ppEscVox, Bytes({0x1B, 0x6D}), "[corte parcial]\n"},
      // Daruma
      {"Daruma configuration block leaves no mark", escpos::ppEscDaruma, darumaConfig + "x\n",
       "x\n"},
      {"Daruma cut", escpos::ppEscDaruma, Bytes({0x1B, 0x6D}), "[corte]\n"},
      {"Daruma beep", escpos::ppEscDaruma, Bytes({0x07}), "[beep]\n"},
      {"Daruma drawer", escpos::ppEscDaruma, Bytes({0x1B, 0x70}) + "x", "[gaveta 1]\nx\n"},
      {"Daruma centred", escpos::ppEscDaruma, Bytes({0x1B, 0x6A, 0x01}) + "abc\n",
       Sp(22) + "abc\n"},
      {"Daruma expanded", escpos::ppEscDaruma, Bytes({0x1B, 0x57, 0x01}) + "AB\n", "A B\n"},
      {"Daruma condensed off by DC4", escpos::ppEscDaruma,
       Bytes({0x1B, 0x0F}) + std::string(10, 'c') + Bytes({0x14}) + std::string(41, 'n') + "\n",
       std::string(10, 'c') + std::string(40, 'n') + "\nn\n"},
      {"Daruma barcode", escpos::ppEscDaruma,
       Bytes({0x1B, 0x62, 0x01, 0x02, 0x32, 0x00}) + "7891000100103" + Bytes({0x00}),
       "[código de barras EAN-13 7891000100103]\n"},
      {"Daruma QR code", escpos::ppEscDaruma, Bytes({0x1B, 0x81, 0x05, 0x00, 0x05, 0x00}) + "abc",
       "[QR code: abc]\n"},
      {"Daruma logo", escpos::ppEscDaruma, Bytes({0x16, 0x08, 0x16, 0x09}), "[logotipo]\n"},
      // Epson P2
      {"P2 reset switches condensed on", escpos::ppEscEpsonP2,
       Bytes({0x1B, 0x40, 0x0F}) + std::string(64, 'c') + "\n", std::string(64, 'c') + "\n"},
      {"P2 expanded", escpos::ppEscEpsonP2,
       Bytes({0x1B, 0x57, 0x31}) + "AB" + Bytes({0x1B, 0x57, 0x30}) + "C\n", "A B C\n"},
      {"P2 has no cut command", escpos::ppEscEpsonP2, Bytes({0x1D, 0x56, 0x01}), "[1D 56]\n[01]\n"},
      // Epson descendants
      {"Diebold QR code", escpos::ppEscDiebold,
       Bytes({0x1B, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x42, 0x30, 0x1B, 0x28, 0x6B, 0x06, 0x00, 0x31,
              0x50, 0x30, 'a',  'b',  'c',  0x1B, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x30}),
       "[QR code: abc]\n"},
      {"Diebold logo", escpos::ppEscDiebold, Bytes({0x1D, 0x30, 0x39, 0x01}), "[logotipo 1]\n"},
      {"Diebold expanded off by ESC !", escpos::ppEscDiebold,
       Bytes({0x1D, 0x21, 0x10}) + "A" + Bytes({0x1B, 0x21, 0x00}) + "B\n", "A B\n"},
      {"CustomPos full cut", escpos::ppCustomPos, Bytes({0x1B, 0x69}), "[corte total]\n"},
      {"CustomPos partial cut", escpos::ppCustomPos, Bytes({0x1B, 0x6D}), "[corte parcial]\n"},
      {"Star buzzer", escpos::ppEscPosStar, Bytes({0x1B, 0x1D, 0x07, 0x01, 0x02, 0x05}),
       "[beep]\n"},
      {"Star drawer", escpos::ppEscPosStar, Bytes({0x10, 0x14, 0x01, 0x00, 0x06}), "[gaveta 1]\n"},
      {"Star code page", escpos::ppEscPosStar, Bytes({0x1C, 0x2E, 0x1B, 0x74, 0x02, 0xC6}) + "\n",
       "ã\n"},
      {"ZJiang full cut is the partial one", escpos::ppEscZJiang, Bytes({0x1D, 0x56, 0x01}),
       "[corte parcial]\n"},
      {"ZJiang buzzer", escpos::ppEscZJiang, Bytes({0x1B, 0x42, 0x01, 0x03}), "[beep]\n"},
      {"ZJiang QR code", escpos::ppEscZJiang,
       Bytes({0x1B, 0x5A, 0x00, 'L', 0x04, 0x03, 0x00}) + "abc", "[QR code: abc]\n"},
      {"GPrinter buzzer", escpos::ppEscGPrinter, Bytes({0x1B, 0x42, 0x01, 0x03}), "[beep]\n"},
      {"Datecs buzzer", escpos::ppEscDatecs, Bytes({0x07}), "[beep]\n"},
      {"Datecs QR code", escpos::ppEscDatecs,
       Bytes({0x1D, 0x53, 0x00, 0x1D, 0x51, 0x06, 0x04, 0x01, 0x03, 0x00}) + "abc",
       "[QR code: abc]\n"},
      {"Sunmi reset and buzzer", escpos::ppEscSunmi,
       Bytes({0x1B, 0x40, 0x1B, 0x4D, 0x00, 0x1B, 0x1D, 0x07, 0x31, 0x02, 0x05}), "[beep]\n"},
      {"Sunmi font B by ESC !", escpos::ppEscSunmi,
       Bytes({0x1B, 0x21, 0x01}) + std::string(64, 'b') + "\n", std::string(64, 'b') + "\n"},
  });
}

TEST(VirtualPrinterPreview, StylesAreAnsiOnATerminalAndAbsentInFiles) {
  // One job mixes ESC ! styling, reverse printing by GS B and a partial cut, so the plain and ANSI
  // renderings of the same bytes can be compared directly.
  const std::string job = Bytes({0x1B, 0x21, 0x18}) + "MESA" + Bytes({0x1B, 0x21, 0x00}) + " 12 " +
                          Bytes({0x1D, 0x42, 0x01}) + "AB" + Bytes({0x1D, 0x42, 0x00}) + "\n" +
                          Bytes({0x1D, 0x56, 0x01});
  // Without ANSI the styles vanish completely and the text keeps its columns; this is the form
  // written to the job's .txt file.
  EXPECT_EQ(Preview(job), "MESA 12 AB\n[corte parcial]\n");
  EXPECT_EQ(Preview(job, escpos::ppEscPosEpson, true),
            "\x1b[1;33mMESA\x1b[0m 12 \x1b[7mAB\x1b[0m\n\x1b[36m[corte parcial]\x1b[0m\n");
  // Inverted blanks are visible on paper, so they are kept at the end of a line.
  EXPECT_EQ(Preview(Bytes({0x1D, 0x42, 0x01}) + "A  \n", escpos::ppEscPosEpson, true),
            "\x1b[7mA  \x1b[0m\n");
  // Model-specific style commands map to the same terminal attributes: italic for Diebold's ESC 4
  // and CustomPos's ESC ! 0x40, bold for Bematech's ESC E.
  EXPECT_EQ(Preview(Bytes({0x1B, 0x34}) + "i\n", escpos::ppEscDiebold, true), "\x1b[3mi\x1b[0m\n");
  EXPECT_EQ(Preview(Bytes({0x1B, 0x21, 0x40}) + "i\n", escpos::ppCustomPos, true),
            "\x1b[3mi\x1b[0m\n");
  EXPECT_EQ(
      Preview(Bytes({0x1B, 0x45}) + "b" + Bytes({0x1B, 0x46}) + "\n", escpos::ppEscBematech, true),
      "\x1b[1mb\x1b[0m\n");
  EXPECT_EQ(Preview(Bytes({0x1B, 0x77, 0x01}) + "t\n", escpos::ppEscDaruma, true),
            "\x1b[33mt\x1b[0m\n");
  // Unknown bytes are drawn in red on a terminal, so they stand out from action lines drawn in
  // cyan.
  EXPECT_EQ(Preview(Bytes({0x1B, 0x7E}), escpos::ppEscPosEpson, true), "\x1b[31m[1B 7E]\x1b[0m\n");
}

// Walks every prefix of one job, so that every sequence is cut short at every possible byte at
// least once.
TEST(VirtualPrinterPreview, NeverReadsPastTheJob) {
  // Every prefix of a job full of parameterised sequences decodes without
  // reading past its end (the sanitizer build checks the reads).
  const std::string job = RasterEpson(16, 2) + ColunasEpson(8, 1) +
                          Bytes({0x1D, 0x6B, 0x49, 0x05, 0x7B, 0x43, 0x01, 0x17, 0x2D, 0x1C, 0x71, 0x01, 0x01,
                                 0x00, 0x01, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0x1B, 0x5A, 0x00, 'L', 0x04, 0x03,
                                 0x00, 'a', 'b', 'c'});
  // The job is Epson-encoded, but each model decodes it with its own command set, so the same
  // bytes hit different length and parameter paths.
  for (escpos::TPosPrinterModelo m :
       {escpos::ppEscPosEpson, escpos::ppEscBematech, escpos::ppEscDaruma, escpos::ppEscEpsonP2,
        escpos::ppEscVox}) {
    // n runs from 0 up to the full size inclusive, so the empty job and the complete job are both
    // covered.
    for (size_t n = 0; n <= job.size(); ++n) {
      std::string preview = Preview(job.substr(0, n), m);
      // Besides not reading out of bounds, every prefix must give a preview that is empty or ends
      // in a newline, as a cut-off sequence is closed by its hex line.
      EXPECT_TRUE(preview.empty() || preview.back() == '\n') << "model " << m << ", " << n << " bytes";
    }
  }
}

// ---- Status replies --------------------------------------------------------------

struct TCasoStatus {
  // One status case: the condition is reported for the whole run, Pedido is fed in a single
  // Receber call and Resposta is every byte that call must return.
  const char* Nome;
  escpos::TPosPrinterModelo Modelo;
  TCondicaoImpressora Condicao;
  std::string Pedido;
  std::string Resposta;
};

TEST(VirtualPrinterStatus, RepliesPerModelAndCondition) {
  using C = TCondicaoImpressora;
  const std::string eot1 = Bytes({0x10, 0x04, 0x01}), eot2 = Bytes({0x10, 0x04, 0x02}),
                    eot4 = Bytes({0x10, 0x04, 0x04});
  // Worked bits: Epson DLE EOT 1 is 0x16 healthy and 0x16 | 0x08 = 0x1E off line; paper out sets
  // 0x20 in EOT 2 (0x32) and 0x6C in EOT 4 (0x7E); Bematech healthy is 0x10 | 0x80 = 0x90; Vox
  // paper out is 0x08 | 0x12 = 0x1A; Daruma cover open gives ENQ 0x80 and GS ENQ 0x08.
  const std::vector<TCasoStatus> casos = {
      {"Epson healthy DLE EOT 1: drawer closed, on line", escpos::ppEscPosEpson, C::Normal, eot1,
       Bytes({0x16})},
      {"Epson healthy DLE EOT 2", escpos::ppEscPosEpson, C::Normal, eot2, Bytes({0x12})},
      {"Epson healthy DLE EOT 4", escpos::ppEscPosEpson, C::Normal, eot4, Bytes({0x12})},
      {"Epson paper out: off line", escpos::ppEscPosEpson, C::SemPapel, eot1, Bytes({0x1E})},
      {"Epson paper out: stopped for paper", escpos::ppEscPosEpson, C::SemPapel, eot2,
       Bytes({0x32})},
      {"Epson paper out: sensors", escpos::ppEscPosEpson, C::SemPapel, eot4, Bytes({0x7E})},
      {"Epson cover open", escpos::ppEscPosEpson, C::TampaAberta, eot2, Bytes({0x16})},
      {"three requests in one read", escpos::ppEscPosEpson, C::Normal, eot1 + eot2 + eot4,
       Bytes({0x16, 0x12, 0x12})},
      {"request amid print data", escpos::ppEscPosEpson, C::Normal, "abc" + eot1 + "def",
       Bytes({0x16})},
      {"Epson descendants answer as Epson", escpos::ppEscSunmi, C::Normal, eot1, Bytes({0x16})},
      {"Epson manufacturer", escpos::ppEscPosEpson, C::Normal, Bytes({0x1D, 0x49, 0x42}),
       std::string("_POSPRINT\0", 10)},
      {"Star paper sensor", escpos::ppEscPosStar, C::SemPapel, Bytes({0x1D, 0x72, 0x01}),
       Bytes({0x0F})},
      {"Star ignores DLE EOT", escpos::ppEscPosStar, C::Normal, eot1, ""},
      {"Bematech healthy", escpos::ppEscBematech, C::Normal, Bytes({0x1D, 0xF8, 0x31}),
       Bytes({0x00, 0x90, 0x00, 0x00, 0x00})},
      {"Bematech cover open", escpos::ppEscBematech, C::TampaAberta, Bytes({0x1D, 0xF8, 0x31}),
       Bytes({0x08, 0x10, 0x00, 0x00, 0x00})},
      {"Vox healthy", escpos::ppEscVox, C::Normal, Bytes({0x05}), Bytes({0x09})},
      {"Vox paper out", escpos::ppEscVox, C::SemPapel, Bytes({0x05}), Bytes({0x1A})},
      {"Daruma healthy, both requests", escpos::ppEscDaruma, C::Normal, Bytes({0x05, 0x1D, 0x05}),
       Bytes({0x10, 0x10})},
      {"Daruma cover open", escpos::ppEscDaruma, C::TampaAberta, Bytes({0x05, 0x1D, 0x05}),
       Bytes({0x80, 0x08})},
      {"Epson P2 reads no status", escpos::ppEscEpsonP2, C::Normal, eot1, ""},
  };
  for (const TCasoStatus& c : casos) {
    SCOPED_TRACE(c.Nome);
    // A fresh instance per case, so no bytes left pending by an earlier request can join this
    // case's bytes.
    TRespostaStatus r(c.Modelo, c.Condicao);
    EXPECT_BYTES(r.Receber(c.Pedido), c.Resposta);
  }
}

// Requests may arrive split across TCP reads; bytes that could still start a request are held in
// FPendente until the next call decides.
TEST(VirtualPrinterStatus, RequestSplitAcrossReadsIsAnsweredWhenComplete) {
  TRespostaStatus r(escpos::ppEscPosEpson, TCondicaoImpressora::Normal);
  // 'x' is skipped as print data, while 0x10 is the start of the DLE EOT requests and is held
  // back.
  EXPECT_BYTES(r.Receber(Bytes({'x', 0x10})), "");
  EXPECT_BYTES(r.Receber(Bytes({0x04})), "");
  // 0x02 completes DLE EOT 2 and gets 0x12; the 'y' after it is skipped.
  EXPECT_BYTES(r.Receber(Bytes({0x02, 'y'})), Bytes({0x12}));
  // 0x10 followed by 0x41 matches no request's start, so both bytes are dropped and nothing stays
  // pending.
  EXPECT_BYTES(r.Receber(Bytes({0x10, 0x41})), "");  // not a request after all
  EXPECT_EQ(r.Respondidas(), 1);

  TRespostaStatus d(escpos::ppEscDaruma, TCondicaoImpressora::Normal);
  // 0x1D alone is the start of GS ENQ and is held; when 0x05 arrives, the longest-first ordering
  // makes it match GS ENQ rather than the lone ENQ.
  EXPECT_BYTES(d.Receber(Bytes({0x1D})), "");
  EXPECT_BYTES(d.Receber(Bytes({0x05})), Bytes({0x10}));
  EXPECT_EQ(d.Respondidas(), 1);  // GS ENQ, not a lone ENQ
}

// The lookups accept short maker names and the enum's own names, in any letter case, as "bematech"
// and "ppcustompos" show.
TEST(VirtualPrinterNames, ModelAndCodePageNames) {
  struct {
    const char* Nome;
    escpos::TPosPrinterModelo Modelo;
  } modelos[] = {{"EPSON", escpos::ppEscPosEpson},
                 {"EPSON P2", escpos::ppEscEpsonP2},
                 {"bematech", escpos::ppEscBematech},
                 {"DARUMA", escpos::ppEscDaruma},
                 {"VOX", escpos::ppEscVox},
                 {"DIEBOLD", escpos::ppEscDiebold},
                 {"CUSTOM", escpos::ppCustomPos},
                 {"STAR", escpos::ppEscPosStar},
                 {"ZJIANG", escpos::ppEscZJiang},
                 {"GPRINTER", escpos::ppEscGPrinter},
                 {"DATECS", escpos::ppEscDatecs},
                 {"SUNMI", escpos::ppEscSunmi},
                 {"ppEscPosEpson", escpos::ppEscPosEpson},
                 {"ppcustompos", escpos::ppCustomPos},
                 {"ppTexto", escpos::ppTexto}};
  for (const auto& c : modelos) EXPECT_EQ(escpos::ModeloPorArgumento(c.Nome), c.Modelo) << c.Nome;
  // A name with extra characters, and the empty name, are both rejected with nullopt rather than
  // mapped to a default model.
  EXPECT_EQ(escpos::ModeloPorArgumento("EPSONX"), std::nullopt);
  EXPECT_EQ(escpos::ModeloPorArgumento(""), std::nullopt);

  escpos::TPosPaginaCodigo p = escpos::pcNone;
  // Code pages are found by name with or without the "CP" prefix and in any case; the result is
  // written into the out parameter.
  EXPECT_TRUE(PaginaCodigoPorNome("CP860", p));
  EXPECT_EQ(p, escpos::pc860);
  EXPECT_TRUE(PaginaCodigoPorNome("utf8", p));
  // UTF-8 is numbered 65001 for the preview, the Windows code page number for UTF-8.
  EXPECT_EQ(NumeroPaginaPreview(p), 65001);
  // An unknown name returns false; the test does not check what p holds afterwards.
  EXPECT_FALSE(PaginaCodigoPorNome("cp999", p));
}

}  // namespace

}  // namespace pos::tools
