// Fixtures shared by the engine's tests: a private temporary folder, reading
// a file port's output, and a log collector.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "posprinter/pos_printer.h"
#include "tests/support/expect_bytes.h"

class TPastaTemporaria {
 public:
  TPastaTemporaria() {
    std::string modelo = (std::filesystem::temp_directory_path() / "engine_test.XXXXXX").string();
    FCaminho = mkdtemp(modelo.data());
  }
  ~TPastaTemporaria() {
    std::error_code ec;
    std::filesystem::remove_all(FCaminho, ec);
  }
  std::string Arquivo(const std::string& ANome) const { return FCaminho + "/" + ANome; }

 private:
  std::string FCaminho;
};

inline std::string LerArquivo(const std::string& ACaminho) {
  std::ifstream f(ACaminho, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// An engine on a file port with every log line collected.
class EngineFixture : public ::testing::Test {
 protected:
  EngineFixture() {
    Saida = Pasta.Arquivo("saida.prn");
    Engine.OnGravarLog = [this](const std::string& l, bool&) { Log.push_back(l); };
  }
  void UsarEpsonNoArquivo() {
    Engine.SetModelo(ppEscPosEpson);
    Engine.SetPorta(Saida);
  }
  std::string Enviado() const { return LerArquivo(Saida); }
  bool LogContem(const std::string& ATrecho) const {
    for (const auto& l : Log)
      if (l.find(ATrecho) != std::string::npos) return true;
    return false;
  }
  int LogConta(const std::string& ATrecho) const {
    int n = 0;
    for (const auto& l : Log)
      if (l.find(ATrecho) != std::string::npos) ++n;
    return n;
  }

  TPastaTemporaria Pasta;
  std::string Saida;
  TPosPrinter Engine;
  std::vector<std::string> Log;
};

// ESC/POS sequences of the Epson model, for readable expectations.
namespace epson {
inline const std::string Init850 = Bytes({0x1B, 0x32, 0x1B, 0x74, 0x02});  // ESC 2, ESC t 2
inline const std::string Zera = Bytes({0x1B, 0x40});
inline const std::string CorteTotal = Bytes({0x1D, 0x56, 0x00});
inline const std::string CorteParcial = Bytes({0x1D, 0x56, 0x01});
inline std::string Modo(int n) { return Bytes({0x1B, 0x21, n}); }
}  // namespace epson
