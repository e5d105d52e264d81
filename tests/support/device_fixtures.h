// Helpers shared by the port tests: scratch files and a pseudo-terminal pair
// that plays the printer's end of a serial line.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "text/file_descriptor.h"

// A file name under the test's temporary folder, new on every call.
inline std::string ArquivoTemporario(const std::string& Base) {
  static std::atomic<int> n{0};
  return ::testing::TempDir() + Base + "_" + std::to_string(::getpid()) + "_" + std::to_string(n++);
}

inline std::string LerArquivo(const std::string& Nome) {
  std::ifstream f(Nome, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The port opens the slave side by its name; the test reads and writes the
// master side as the printer would. Both ends are closed on destruction.
class TParPty {
 public:
  TParPty() {
    char Nome[256];
    int Mestre = -1;
    int Escravo = -1;
    if (::openpty(&Mestre, &Escravo, Nome, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
    FMestre.Reset(Mestre);
    FEscravo.Reset(Escravo);
    FNome = Nome;
  }

  const std::string& Nome() const { return FNome; }
  // The slave's settings as the line driver holds them.
  termios Atributos() const {
    termios t{};
    ::tcgetattr(FEscravo.Get(), &t);
    return t;
  }
  void Escrever(const std::string& s) const {
    ASSERT_EQ(::write(FMestre.Get(), s.data(), s.size()), (ssize_t)s.size());
  }
  // Everything that arrives within the time, up to Quantos bytes.
  std::string Ler(size_t Quantos, std::chrono::milliseconds Limite = std::chrono::milliseconds(2000)) const {
    std::string r;
    auto Fim = std::chrono::steady_clock::now() + Limite;
    while (r.size() < Quantos && std::chrono::steady_clock::now() < Fim) {
      pollfd p{FMestre.Get(), POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      char Buf[4096];
      ssize_t n = ::read(FMestre.Get(), Buf, sizeof Buf);
      if (n > 0) r.append(Buf, static_cast<size_t>(n));
    }
    return r;
  }
  int Escravo() const { return FEscravo.Get(); }
  void FecharMestre() { FMestre.Reset(); }

 private:
  pos::text::TFileDescriptor FMestre;
  pos::text::TFileDescriptor FEscravo;
  std::string FNome;
};
