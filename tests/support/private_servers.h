// Servers of one test alone, for tests that kill, freeze and restart them: a
// MariaDB server and a CUPS daemon started in a folder of the test's through
// scripts/servers/mariadb and scripts/servers/cups, so that a fault never
// reaches the servers that other tests share.
//
// Ownership: each object owns the server it started, known by the pid its
// script wrote (DIR/server.pid, DIR/cupsd.pid). The destructor thaws the
// server and stops it with its script; the folder stays for the caller to
// remove. Killing, freezing and thawing signal that pid only (for cupsd its
// whole session: cupsd and its backends).
//
// Errors: starting, stopping and resuming throw std::runtime_error with what
// the script wrote to standard error. The environment the script printed
// ("export VAR=value" lines) is kept; ExportarAmbiente() puts it into this
// process, so that helpers which read the usual variables (POS_TEST_MYSQL_*,
// CUPS_SERVER) and the commands this process runs (lpadmin) reach the
// private server.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "text/file_descriptor.h"

#ifndef POS_SOURCE_DIR
#error "POS_SOURCE_DIR must name the project's source folder"
#endif

class TServidorPrivado {
 public:
  TServidorPrivado(const TServidorPrivado&) = delete;
  TServidorPrivado& operator=(const TServidorPrivado&) = delete;
  virtual ~TServidorPrivado() {
    try {
      Descongelar();
      Script("stop");
    } catch (const std::exception&) {
      // Nothing better to do while tearing down; the folder goes anyway.
    }
  }

  const std::filesystem::path& Pasta() const { return FPasta; }
  // A variable of the script's "export" lines; "" when it printed none.
  std::string Variavel(const std::string& nome) const {
    const auto it = FAmbiente.find(nome);
    return it == FAmbiente.end() ? "" : it->second;
  }
  void ExportarAmbiente() const {
    for (const auto& [nome, valor] : FAmbiente) ::setenv(nome.c_str(), valor.c_str(), 1);
  }

  // The server's pid as its script wrote it; -1 without a pid file.
  pid_t Pid() const {
    std::ifstream f(FPasta / FArquivoPid);
    long pid = -1;
    if (!(f >> pid)) return -1;
    return static_cast<pid_t>(pid);
  }
  // Whether the process runs (a frozen one does; a zombie does not).
  bool Rodando() const {
    const pid_t pid = Pid();
    if (pid <= 0) return false;
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string linha;
    if (!std::getline(f, linha)) return false;
    // "pid (comm) S ...": the state follows the last ')'.
    const size_t fim = linha.rfind(')');
    return fim != std::string::npos && fim + 2 < linha.size() && linha[fim + 2] != 'Z';
  }

  // SIGKILL, then waits (at most 10 s) until the process is gone, so that
  // Retomar finds its port and files free.
  void Matar() {
    Sinal(SIGKILL);
    FCongelado = false;
    const auto fim = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Rodando()) {
      if (std::chrono::steady_clock::now() > fim) {
        throw std::runtime_error("the killed server " + FPasta.string() + " did not end");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  void Congelar() {
    Sinal(SIGSTOP);
    FCongelado = true;
  }
  void Descongelar() {
    if (!FCongelado) return;
    Sinal(SIGCONT);
    FCongelado = false;
  }
  // Shuts the server down as its script does (it waits for the end).
  void Parar() {
    Descongelar();
    Script("stop");
  }
  // Starts it again on the same data and port.
  void Retomar() { LerAmbiente(Script("resume")); }

 protected:
  // Runs `script start` in pasta/nome.
  TServidorPrivado(const std::string& script, const std::filesystem::path& pasta,
                   const std::string& nome, std::string arquivoPid, bool sessao)
      : FScript(std::string(POS_SOURCE_DIR) + "/scripts/servers/" + script),
        FPasta(pasta / nome),
        FArquivoPid(std::move(arquivoPid)),
        FSessao(sessao) {
    std::filesystem::create_directories(FPasta);
    LerAmbiente(Script("start"));
  }

 private:
  void Sinal(int sinal) {
    const pid_t pid = Pid();
    if (pid <= 0) return;
    if (FSessao && ::kill(-pid, sinal) == 0) return;
    ::kill(pid, sinal);
  }

  // The script's standard output; throws with its standard error when it
  // fails. The script (and the server it leaves running) inherits none of
  // this process's descriptors: a server holding a test's connection or
  // listener would keep it open after the test closed it.
  std::string Script(const std::string& acao) {
    const std::filesystem::path erros =
        FPasta.parent_path() / (FPasta.filename().string() + ".err");
    int tubo[2];
    if (::pipe2(tubo, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    pos::text::TFileDescriptor leitura(tubo[0]);
    pos::text::TFileDescriptor escrita(tubo[1]);
    const pid_t filho = ::fork();
    if (filho < 0) throw std::runtime_error("fork failed");
    if (filho == 0) {
      const int nada = ::open("/dev/null", O_RDONLY);
      const int err = ::open(erros.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (nada < 0 || err < 0) ::_exit(126);
      ::dup2(nada, STDIN_FILENO);
      ::dup2(escrita.Get(), STDOUT_FILENO);
      ::dup2(err, STDERR_FILENO);
      ::close_range(3, ~0U, 0);
      ::execl(FScript.c_str(), FScript.c_str(), acao.c_str(), FPasta.c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    escrita.Reset();  // the script's exit ends the reading
    std::string saida;
    char buf[512];
    ssize_t n;
    while ((n = ::read(leitura.Get(), buf, sizeof buf)) != 0) {
      if (n < 0) {
        if (errno == EINTR) continue;
        break;
      }
      saida.append(buf, static_cast<size_t>(n));
    }
    leitura.Reset();
    int status = 0;
    while (::waitpid(filho, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::ifstream f(erros);
      std::ostringstream s;
      s << f.rdbuf();
      throw std::runtime_error(FScript + " " + acao + " " + FPasta.string() + " failed:\n" +
                               s.str());
    }
    return saida;
  }

  void LerAmbiente(const std::string& saida) {
    std::istringstream linhas(saida);
    std::string linha;
    const std::string prefixo = "export ";
    while (std::getline(linhas, linha)) {
      if (linha.compare(0, prefixo.size(), prefixo) != 0) continue;
      const size_t igual = linha.find('=');
      if (igual == std::string::npos) continue;
      FAmbiente[linha.substr(prefixo.size(), igual - prefixo.size())] = linha.substr(igual + 1);
    }
  }

  std::string FScript;
  std::filesystem::path FPasta;
  std::string FArquivoPid;
  bool FSessao;
  bool FCongelado = false;
  std::map<std::string, std::string> FAmbiente;
};

// A MariaDB server with the test account of scripts/servers/mariadb, in
// pasta/mariadb. Its environment is the POS_TEST_MYSQL_* variables.
class TMariaDbPrivado : public TServidorPrivado {
 public:
  explicit TMariaDbPrivado(const std::filesystem::path& pasta)
      : TServidorPrivado("mariadb", pasta, "mariadb", "server.pid", /*sessao=*/false) {}

  std::string Host() const { return Variavel("POS_TEST_MYSQL_HOST"); }
  int Porta() const { return std::stoi(Variavel("POS_TEST_MYSQL_PORT")); }
  std::string Usuario() const { return Variavel("POS_TEST_MYSQL_USER"); }
  std::string Senha() const { return Variavel("POS_TEST_MYSQL_PASSWORD"); }
};

// A CUPS daemon in pasta/cups, in a session of its own (its backends share
// it). Its environment is CUPS_SERVER ("127.0.0.1:port").
class TCupsdPrivado : public TServidorPrivado {
 public:
  explicit TCupsdPrivado(const std::filesystem::path& pasta)
      : TServidorPrivado("cups", pasta, "cups", "cupsd.pid", /*sessao=*/true) {}

  std::string CupsServer() const { return Variavel("CUPS_SERVER"); }
};
