// Fixtures shared by the engine's tests: a private temporary folder, reading
// a file port's output, and a log collector.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "posprinter/pos_printer.h"
#include "tests/support/expect_bytes.h"
#include "tests/support/loopback_printer.h"
#include "text/file_descriptor.h"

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
    Engine.SetModelo(pos::escpos::ppEscPosEpson);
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
  pos::posprinter::TPosPrinter Engine;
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

// A printer on a loopback TCP port, played by the test: it keeps every byte
// it receives and answers the requests of its script (request bytes ->
// reply bytes) as soon as a whole request has arrived. Bytes that start no
// request are print data. Connections are served one after the other.
class TImpressoraTCP {
 public:
  explicit TImpressoraTCP(std::map<std::string, std::string> ARespostas = {})
      : FRespostas(std::move(ARespostas)), FEscuta(OuvirLoopback(FPorta, 4)) {
    FThread = std::thread([this] { Servir(); });
  }
  ~TImpressoraTCP() {
    FParar = true;
    FThread.join();
  }
  std::string NomePorta() const { return "TCP:127.0.0.1:" + std::to_string(FPorta); }
  std::string Recebido() {
    std::lock_guard<std::mutex> g(FMutex);
    return FRecebido;
  }
  int Conexoes() const { return FConexoes; }
  // Waits until at least ABytes arrived (or a second passed).
  std::string EsperarRecebido(size_t ABytes) {
    for (int i = 0; i < 200; ++i) {
      {
        std::lock_guard<std::mutex> g(FMutex);
        if (FRecebido.size() >= ABytes) return FRecebido;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return Recebido();
  }

 private:
  void Servir() {
    while (!FParar) {
      pollfd p{FEscuta.Get(), POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const pos::text::TFileDescriptor Conexao(
          ::accept4(FEscuta.Get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!Conexao.IsOpen()) continue;
      const int c = Conexao.Get();
      ++FConexoes;
      std::string pendente;
      while (!FParar) {
        pollfd q{c, POLLIN, 0};
        const int r = ::poll(&q, 1, 20);
        if (r <= 0) continue;
        char buf[4096];
        const ssize_t n = ::read(c, buf, sizeof buf);
        if (n <= 0) break;
        {
          std::lock_guard<std::mutex> g(FMutex);
          FRecebido.append(buf, static_cast<size_t>(n));
        }
        pendente.append(buf, static_cast<size_t>(n));
        Responder(c, pendente);
      }
    }
  }
  void Responder(int c, std::string& pendente) {
    while (!pendente.empty()) {
      bool prefixo = false;
      bool respondeu = false;
      for (const auto& [pedido, resposta] : FRespostas) {
        if (pendente.compare(0, pedido.size(), pedido) == 0 && pendente.size() >= pedido.size()) {
          if (!resposta.empty()) (void)!::write(c, resposta.data(), resposta.size());
          pendente.erase(0, pedido.size());
          respondeu = true;
          break;
        }
        if (pedido.compare(0, pendente.size(), pendente) == 0) prefixo = true;
      }
      if (respondeu) continue;
      if (prefixo) return;  // wait for the rest of the request
      pendente.erase(0, 1);  // print data
    }
  }

  std::map<std::string, std::string> FRespostas;
  int FPorta = 0;
  pos::text::TFileDescriptor FEscuta;
  std::thread FThread;
  std::atomic<bool> FParar{false};
  std::atomic<int> FConexoes{0};
  std::mutex FMutex;
  std::string FRecebido;
};
