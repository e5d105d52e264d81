// The preview decoder: the first byte chooses the model, the second the code
// page the printer starts in and whether ANSI styles are on, the third the
// paper width; the rest is the job. The preview must always be safe to show
// on a terminal: valid UTF-8, no control character but the line feed, and
// ESC only to start one of the preview's own styles. The job's first bytes
// also go through the status-reply watcher, cut into pieces the fourth byte
// sizes (its state is at most one request long, so more bytes would only
// repeat what these exercise, at a cost that would slow the whole target).
#include <algorithm>
#include <cctype>

#include "tests/fuzz/fuzz_support.h"
#include "tools/virtual_printer.h"

using pos::AnsiString;
using namespace pos::text;
using namespace pos::escpos;
using namespace pos::tools;

namespace {

const TPosPrinterModelo kModelos[] = {ppTexto,       ppEscPosEpson, ppEscBematech, ppEscDaruma, ppEscVox,
                                      ppEscDiebold,  ppEscEpsonP2,  ppCustomPos,   ppEscPosStar, ppEscZJiang,
                                      ppEscGPrinter, ppEscDatecs,   ppEscSunmi,    ppExterno};
const int kPaginas[] = {437, 850, 852, 860, 1252, CP_UTF8_NUMBER};

void VerificarSegura(const std::string& S, bool AAnsi) {
  const auto u = [&](size_t i) { return static_cast<unsigned char>(S[i]); };
  FUZZ_CHECK(S.empty() || S.back() == '\n', "every preview line ends with a line feed");
  size_t i = 0;
  while (i < S.size()) {
    const unsigned char b = u(i);
    if (b == '\n' || (b >= 0x20 && b < 0x7F)) {
      ++i;
      continue;
    }
    if (b == 0x1B) {
      FUZZ_CHECK(AAnsi && i + 1 < S.size() && S[i + 1] == '[', "ESC only in the preview's own styles");
      size_t j = i + 2;
      while (j < S.size() && (std::isdigit(u(j)) || S[j] == ';')) ++j;
      FUZZ_CHECK(j < S.size() && S[j] == 'm', "a style ends with m");
      i = j + 1;
      continue;
    }
    const size_t n = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    FUZZ_CHECK(n != 0 && i + n <= S.size(), "no control byte and no stray UTF-8 byte");
    uint32_t cp = b & (0xFF >> (n + 1));
    for (size_t k = 1; k < n; ++k) {
      FUZZ_CHECK((u(i + k) & 0xC0) == 0x80, "UTF-8 continuation bytes");
      cp = (cp << 6) | (u(i + k) & 0x3F);
    }
    const uint32_t minimo[] = {0, 0, 0xA0, 0x800, 0x10000};  // 0x80..0x9F: C1 controls
    FUZZ_CHECK(cp >= minimo[n] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF),
               "well-formed UTF-8 without C1 controls");
    i += n;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  TEntradaFuzz entrada(AData, ASize);
  TPreviewOptions o;
  o.Modelo = kModelos[entrada.Byte() % 14];
  const uint8_t pagina = entrada.Byte();
  o.PaginaCodigo = kPaginas[pagina % 6];
  o.Ansi = (pagina & 0x80) != 0;
  o.Colunas = entrada.Byte() % 100;  // 0 included: the decoder takes at least one
  const uint8_t pedaco = entrada.Byte();
  const AnsiString job = entrada.Resto();

  VerificarSegura(RenderPreview(job, o), o.Ansi);

  TRespostaStatus respostas(o.Modelo, static_cast<TCondicaoImpressora>(pedaco % 3));
  const size_t tamanho = 1 + pedaco / 3;
  const size_t fim = std::min<size_t>(job.size(), 256);
  for (size_t i = 0; i < fim; i += tamanho) respostas.Receber(job.substr(i, std::min(tamanho, fim - i)));
  return 0;
}
