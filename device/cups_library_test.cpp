// Loading libcups at run time. This program does not link libcups, so
// whether it is in memory shows what the device layer loaded itself.
#include "device/cups_library.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "device/device.h"

namespace pos::device {

namespace {

bool LibcupsNaMemoria() {
  std::ifstream Mapas("/proc/self/maps");
  std::string Linha;
  while (std::getline(Mapas, Linha)) {
    if (Linha.find(kBibliotecaCups) != std::string::npos) return true;
  }
  return false;
}

std::string ErroAoCarregar(const char* Arquivo) {
  try {
    TBibliotecaCups::Carregar(Arquivo);
  } catch (const std::runtime_error& E) {
    return E.what();
  }
  return "(carregou)";
}

// First in the file: the other tests load libraries of their own.
TEST(CupsLibrary, IsLoadedOnceOnFirstUseFromAnyThread) {
  // A port that is not a queue does not need the library.
  TDevice Dev;
  Dev.SetPorta("FILE:/dev/null");
  Dev.Ativar();
  Dev.EnviaString("x");
  Dev.Desativar();
  ASSERT_FALSE(LibcupsNaMemoria()) << "libcups was loaded before any printer queue was used";

  std::vector<const TBibliotecaCups*> Vistas(8);
  std::vector<std::thread> Threads;
  for (auto& Vista : Vistas) Threads.emplace_back([&Vista] { Vista = &Cups(); });
  for (auto& t : Threads) t.join();

  EXPECT_EQ(std::set<const TBibliotecaCups*>(Vistas.begin(), Vistas.end()).size(), 1u);
  EXPECT_TRUE(LibcupsNaMemoria());
  const TBibliotecaCups& C = Cups();
  EXPECT_TRUE(C.cupsCreateJob && C.cupsWriteRequestData && C.cupsFinishDocument && C.httpConnect2);
  EXPECT_TRUE(CupsDisponivel());
}

TEST(CupsLibrary, MissingLibraryIsNamedInTheError) {
  const std::string Erro = ErroAoCarregar("libcups-inexistente.so.2");
  EXPECT_EQ(Erro.rfind("Biblioteca de impressão do sistema (libcups-inexistente.so.2) não encontrada: ", 0), 0u)
      << Erro;
  EXPECT_NE(Erro.find("libcups-inexistente.so.2: cannot open"), std::string::npos) << Erro;  // dlerror's reason
}

TEST(CupsLibrary, LibraryWithoutTheFunctionsNamesTheMissingOne) {
  // The C maths library opens fine but has none of the printing functions.
  const std::string Erro = ErroAoCarregar("libm.so.6");
  EXPECT_EQ(Erro.rfind("Biblioteca de impressão do sistema (libm.so.6) incompatível: falta a função cupsCancelJob2: ",
                       0),
            0u)
      << Erro;
}

}  // namespace

}  // namespace pos::device
