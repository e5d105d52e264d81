// The tag language through each model: the first byte chooses the model,
// the second the code page, the line spacing and whether the text goes
// through the line buffer with an automatic flush; the rest is ticket text
// printed through the whole pipeline (code page, line breaks, tags, the
// model's command set) to a port whose transmissions are captured.
#include <exception>

#include "posprinter/pos_printer.h"
#include "posprinter/pos_printer_encode.h"
#include "tests/fuzz/fuzz_support.h"

using pos::AnsiString;
using namespace pos::escpos;
using namespace pos::posprinter;

namespace {

const TPosPrinterModelo kModelos[] = {ppTexto,      ppEscPosEpson, ppEscBematech, ppEscDaruma,  ppEscVox,
                                      ppEscDiebold, ppEscEpsonP2,  ppCustomPos,   ppEscPosStar, ppEscZJiang,
                                      ppEscGPrinter, ppEscDatecs,  ppEscSunmi};
const TPosPaginaCodigo kPaginas[] = {pcNone, pc437, pc850, pc852, pc860, pcUTF8, pc1252};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  TEntradaFuzz entrada(AData, ASize);
  const TPosPrinterModelo modelo = kModelos[entrada.Byte() % 13];
  const uint8_t ajustes = entrada.Byte();
  const std::string texto = entrada.Resto();
  TPosPrinter motor;
  try {
    motor.SetModelo(modelo);
    motor.SetPaginaDeCodigo(kPaginas[ajustes % 7]);
    if (ajustes & 0x08) motor.SetEspacoEntreLinhas(static_cast<uint8_t>(ajustes));
    if (ajustes & 0x10) {
      // The lines go through the buffer, flushed every few lines.
      motor.LinhasBuffer = 1 + (ajustes >> 5);
      TPosLinhas linhas;
      linhas.SetText(texto);
      AnsiString bytes;
      motor.OnEnviarStringDevice = [&bytes](const std::string& s, bool& Tratado) {
        bytes += s;
        Tratado = true;
      };
      motor.SetPorta("NULL");
      motor.Ativar();
      for (const std::string& l : linhas.Linhas()) motor.Buffer().Add(l);
      motor.Imprimir("", false, true, true, 1);
      motor.Desativar();
    } else {
      CodificarParaBytes(motor, texto);
    }
  } catch (const std::exception&) {
    // Refusals (bad images, oversized symbols) are answers, not findings.
  }
  return 0;
}
