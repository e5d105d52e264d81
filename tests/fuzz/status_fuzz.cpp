// Status and information replies: the first byte chooses the model, the
// rest is everything the printer answers, handed out request by request as
// a port would: a fixed count of bytes, bytes up to a terminator, or (for a
// request that reads whatever comes) a count taken from the input. When
// the input runs out the printer has gone silent: the answer is what
// arrived so far, as after a time-out.
#include <exception>
#include <memory>

#include "escpos/command_set.h"
#include "escpos/command_set_factory.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/scripted_engine.h"

using pos::AnsiString;
using namespace pos::escpos;

namespace {

const TPosPrinterModelo kModelos[] = {ppTexto,      ppEscPosEpson, ppEscBematech, ppEscDaruma,  ppEscVox,
                                      ppEscDiebold, ppEscEpsonP2,  ppCustomPos,   ppEscPosStar, ppEscZJiang,
                                      ppEscGPrinter, ppEscDatecs,  ppEscSunmi};

class TImpressoraFuzz : public TTestEngine {
 public:
  explicit TImpressoraFuzz(TEntradaFuzz& AEntrada) : FEntrada(AEntrada) {}

  AnsiString TxRx(const AnsiString&, uint8_t BytesToRead, int, bool WaitForTerminator) override {
    if (WaitForTerminator) {
      AnsiString r;
      while (!FEntrada.Vazia()) {
        r += FEntrada.Bytes(1);
        if (static_cast<uint8_t>(r.back()) == BytesToRead) break;
      }
      return r;
    }
    const size_t n = BytesToRead != 0 ? BytesToRead : FEntrada.Byte();
    return FEntrada.Bytes(n);
  }

 private:
  TEntradaFuzz& FEntrada;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  TEntradaFuzz entrada(AData, ASize);
  const uint8_t escolha = entrada.Byte();
  TImpressoraFuzz impressora(entrada);
  impressora.Serial = (escolha & 0x40) != 0;
  impressora.TCP = (escolha & 0x80) != 0;
  try {
    std::unique_ptr<TPosPrinterClass> comandos = CriarComandosModelo(kModelos[escolha % 13], impressora);
    TPosPrinterStatus status;
    comandos->LerStatus(status);
    comandos->LerInfo();
  } catch (const std::exception&) {
  }
  return 0;
}
