// ERP.INI: the input is the file. It is read (settings and [CONTROLE]),
// its connection settings converted, and what was read written to a new
// file; a file that could be written must read back to the same settings.
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "db/erp_config.h"
#include "tests/fuzz/fuzz_support.h"
#include "text/ascii.h"

using namespace pos::text;
using namespace pos::db;

namespace {

std::string gPasta;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A folder of this process's own, in memory when the machine has one.
  const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : nullptr;
  std::string modelo = std::string(base ? base : std::filesystem::temp_directory_path().c_str()) + "/pos-fuzz-ini.XXXXXX";
  if (mkdtemp(modelo.data()) == nullptr) std::abort();
  gPasta = modelo;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(gPasta, ec);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  const std::string lido = gPasta + "/ERP.INI";
  const std::string escrito = gPasta + "/ERP-GRAVADO.INI";
  {
    std::ofstream f(lido, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(AData), static_cast<std::streamsize>(ASize));
  }
  const TErpConfig config = LerErpIni(lido);
  LerAjustesControle(lido);
  try {
    ParametrosConexao(config);
  } catch (const EErpConfig&) {
  }
  MotivoSenhaNaoArmazenavel(config.Password);

  std::filesystem::remove(escrito);
  bool gravou = false;
  try {
    GravarErpIni(config, escrito);
    gravou = true;
  } catch (const EErpConfig&) {
    // A value the file cannot hold faithfully is refused before writing.
  }
  if (gravou) {
    TErpConfig relido = LerErpIni(escrito);
    // Models are written in upper case.
    TErpConfig esperado = config;
    for (auto& b : esperado.Balcoes) b.Modelo = UpperAscii(b.Modelo);
    FUZZ_CHECK(relido == esperado, "settings written read back the same");
  }
  return 0;
}
