// Runs the built posprint tool for the end-to-end tests: a child process
// with its standard output and error on pipes, read with time-outs so that a
// hung tool fails the test instead of blocking it.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "text/file_descriptor.h"

extern char** environ;

class TPosprint {
 public:
  // Starts posprint with AArgs; AEntrada, when given, is written to its
  // standard input, which is then closed.
  explicit TPosprint(const std::vector<std::string>& AArgs, const std::string* AEntrada = nullptr) {
    TTubo out, err, in;
    if (!out.Abrir() || !err.Abrir() || !in.Abrir()) return;
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_adddup2(&acoes, out.Escrita.Get(), 1);
    posix_spawn_file_actions_adddup2(&acoes, err.Escrita.Get(), 2);
    posix_spawn_file_actions_adddup2(&acoes, in.Leitura.Get(), 0);
    std::vector<std::string> todos{POSPRINT_BIN};
    todos.insert(todos.end(), AArgs.begin(), AArgs.end());
    std::vector<char*> argv;
    for (std::string& s : todos) argv.push_back(s.data());
    argv.push_back(nullptr);
    if (posix_spawn(&FPid, POSPRINT_BIN, &acoes, nullptr, argv.data(), environ) != 0) FPid = -1;
    posix_spawn_file_actions_destroy(&acoes);
    // The child's ends are its own now: with ours closed, its exit ends
    // our reads.
    out.Escrita.Reset();
    err.Escrita.Reset();
    in.Leitura.Reset();
    FOut = std::move(out.Leitura);
    FErr = std::move(err.Leitura);
    if (AEntrada) {
      size_t feito = 0;
      while (feito < AEntrada->size()) {
        ssize_t n = write(in.Escrita.Get(), AEntrada->data() + feito, AEntrada->size() - feito);
        if (n <= 0) break;
        feito += static_cast<size_t>(n);
      }
    }
    in.Escrita.Reset();  // the end of its input
  }
  ~TPosprint() {
    if (FPid > 0 && !FTerminou) {
      kill(FPid, SIGKILL);
      waitpid(FPid, nullptr, 0);
    }
  }
  bool Iniciou() const { return FPid > 0; }
  pid_t Pid() const { return FPid; }

  // One line of standard output (without "\n"); empty after the time-out.
  std::string Linha(int ATimeoutMs = 10000) {
    auto fim = std::chrono::steady_clock::now() + std::chrono::milliseconds(ATimeoutMs);
    while (true) {
      size_t nl = FSaida.find('\n');
      if (nl != std::string::npos) {
        std::string l = FSaida.substr(0, nl);
        FSaida.erase(0, nl + 1);
        return l;
      }
      int resta = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(fim - std::chrono::steady_clock::now()).count());
      if (resta <= 0 || !Ler(FOut.Get(), FSaida, resta)) return "";
    }
  }

  // Waits for the exit (at most ATimeoutMs) reading both outputs to the end;
  // the exit code, or -1 on time-out or a signal.
  int Esperar(int ATimeoutMs = 20000) {
    auto fim = std::chrono::steady_clock::now() + std::chrono::milliseconds(ATimeoutMs);
    bool outAberto = true, errAberto = true;
    while (outAberto || errAberto) {
      int resta = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(fim - std::chrono::steady_clock::now()).count());
      if (resta <= 0) return -1;
      pollfd p[2] = {{outAberto ? FOut.Get() : -1, POLLIN, 0}, {errAberto ? FErr.Get() : -1, POLLIN, 0}};
      if (poll(p, 2, resta) <= 0) continue;
      if (outAberto && p[0].revents) outAberto = Ler(FOut.Get(), FSaida, 0);
      if (errAberto && p[1].revents) errAberto = Ler(FErr.Get(), FErro, 0);
    }
    int status = 0;
    while (true) {
      pid_t r = waitpid(FPid, &status, WNOHANG);
      if (r == FPid) break;
      if (std::chrono::steady_clock::now() > fim) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    FTerminou = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  const std::string& Saida() const { return FSaida; }
  const std::string& Erro() const { return FErro; }

 private:
  // A pipe whose ends close with it.
  struct TTubo {
    pos::text::TFileDescriptor Leitura;
    pos::text::TFileDescriptor Escrita;
    bool Abrir() {
      int fd[2];
      if (pipe2(fd, O_CLOEXEC) != 0) return false;
      Leitura.Reset(fd[0]);
      Escrita.Reset(fd[1]);
      return true;
    }
  };

  static bool Ler(int AFd, std::string& ADestino, int ATimeoutMs) {
    pollfd p{AFd, POLLIN, 0};
    if (poll(&p, 1, ATimeoutMs) <= 0) return true;
    char buf[4096];
    ssize_t n = read(AFd, buf, sizeof buf);
    if (n <= 0) return false;
    ADestino.append(buf, static_cast<size_t>(n));
    return true;
  }

  pid_t FPid = -1;
  pos::text::TFileDescriptor FOut;
  pos::text::TFileDescriptor FErr;
  bool FTerminou = false;
  std::string FSaida;
  std::string FErro;
};

inline std::string LerArquivo(const std::filesystem::path& AArquivo) {
  std::ifstream f(AArquivo, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// A fresh, empty folder under the system's temporary folder.
inline std::filesystem::path PastaTemporaria(const std::string& ANome) {
  std::string modelo = (std::filesystem::temp_directory_path() / (ANome + "-XXXXXX")).string();
  const char* p = mkdtemp(modelo.data());
  return p ? std::filesystem::path(p) : std::filesystem::path();
}
