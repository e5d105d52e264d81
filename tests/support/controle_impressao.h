// The shipped controller as the fault tests and the latency benchmark run
// it: controle-impressao started in a folder of its own with an ERP.INI that
// this header writes, against a private ERP database filled with a kitchen
// of five counters whose products are named "PRATO 001", "PRATO 002", ...,
// so that the text of each job names the items it printed.
//
// Ownership: TControlador owns the process it forked and ends it with
// SIGKILL if the caller leaves it running. Everything else is free functions
// on the caller's database and files.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "db/database.h"
#include "db/erp_config.h"

#ifndef CONTROLE_IMPRESSAO_BIN
#error "CONTROLE_IMPRESSAO_BIN must name the built controle-impressao"
#endif

namespace controle {

using namespace std::chrono_literals;
using Relogio = std::chrono::steady_clock;

inline constexpr int kBalcoes = 5;
inline const char* const kPrefixoPrato = "PRATO ";
// What the controller's reports on standard error carry (Qt's own warnings
// do not).
inline const char* const kMarcaRelato = "controle-impressao: ";

// Product n is "PRATO nnn" and belongs to counter (n - 1) % 5 + 1.
inline std::string NomePrato(int n) {
  char nome[32];
  std::snprintf(nome, sizeof nome, "%s%03d", kPrefixoPrato, n);
  return nome;
}
inline int BalcaoDoPrato(int n) { return (n - 1) % kBalcoes + 1; }

inline std::string LerArquivo(const std::filesystem::path& caminho) {
  std::ifstream f(caminho, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Polls `condicao` every `passo` until it holds or `limite` passed.
inline bool EsperarAte(const std::function<bool()>& condicao, std::chrono::milliseconds limite,
                       std::chrono::milliseconds passo = 100ms) {
  const auto fim = Relogio::now() + limite;
  for (;;) {
    if (condicao()) return true;
    if (Relogio::now() >= fim) return false;
    std::this_thread::sleep_for(passo);
  }
}

inline double SegundosDesde(Relogio::time_point inicio) {
  return std::chrono::duration<double>(Relogio::now() - inicio).count();
}

// A running controle-impressao in its own folder, standard output and error
// going to one file, on the offscreen platform and with the given CUPS
// server. Ended with SIGKILL if the caller leaves it running.
class TControlador {
 public:
  TControlador(const std::filesystem::path& pasta, const std::filesystem::path& saida,
               const std::string& cupsServer) {
    FPid = ::fork();
    if (FPid < 0) throw std::runtime_error("fork failed");
    if (FPid == 0) {
      if (::chdir(pasta.c_str()) != 0) ::_exit(126);
      const int fd = ::open(saida.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      if (fd < 0) ::_exit(126);
      ::dup2(fd, STDOUT_FILENO);
      ::dup2(fd, STDERR_FILENO);
      // Nothing of the caller (its connections, the printers' sockets) leaks in.
      ::close_range(3, ~0U, 0);
      ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
      ::setenv("CUPS_SERVER", cupsServer.c_str(), 1);
      ::execl(CONTROLE_IMPRESSAO_BIN, CONTROLE_IMPRESSAO_BIN, static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~TControlador() {
    if (FPid > 0) {
      ::kill(FPid, SIGKILL);
      ::waitpid(FPid, nullptr, 0);
    }
  }
  TControlador(const TControlador&) = delete;
  TControlador& operator=(const TControlador&) = delete;

  pid_t Pid() const { return FPid; }
  bool Rodando() {
    if (FPid <= 0) return false;
    int status;
    if (::waitpid(FPid, &status, WNOHANG) == FPid) {
      FPid = -1;
      FStatus = status;
      return false;
    }
    return true;
  }
  // Waits up to `limite` for the end; false on time-out.
  bool Esperar(std::chrono::milliseconds limite) {
    return EsperarAte([this] { return !Rodando(); }, limite);
  }
  void Sinal(int sinal) {
    if (FPid > 0) ::kill(FPid, sinal);
  }
  // SIGKILL and reaped: gone when this returns.
  void Matar() {
    if (FPid <= 0) return;
    ::kill(FPid, SIGKILL);
    ::waitpid(FPid, &FStatus, 0);
    FPid = -1;
  }
  int Status() const { return FStatus; }

  // User plus system CPU time so far, in seconds (from /proc/<pid>/stat);
  // -1 when the process is gone.
  double TempoCpu() const {
    std::ifstream f("/proc/" + std::to_string(FPid) + "/stat");
    std::string linha;
    if (FPid <= 0 || !std::getline(f, linha)) return -1;
    // "pid (comm) state ...": utime and stime are fields 14 and 15, the
    // 12th and 13th after the state.
    const size_t fim = linha.rfind(')');
    if (fim == std::string::npos) return -1;
    std::istringstream campos(linha.substr(fim + 2));
    std::string campo;
    unsigned long long utime = 0, stime = 0;
    for (int i = 1; i <= 13 && campos >> campo; ++i) {
      if (i == 12) utime = std::stoull(campo);
      if (i == 13) stime = std::stoull(campo);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
  }

 private:
  pid_t FPid = -1;
  int FStatus = -1;
};

inline std::string DescreverStatus(int status) {
  if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

// [CONTROLE] of ERP.INI; a key left unset is not written (the program's
// default holds).
struct TSecaoControle {
  int IntervaloMs = 1000;
  int TempoLimiteBanco = 3;
  int TempoLimiteImpressao = 3;
  int AlertaRetido = 60;
  std::optional<int> SondaMs;
  std::optional<bool> Exclusivo;
};

// ERP.INI of a controller with polling on, the given connection settings
// and company, and counters 1.. on the given queues (model EPSON, one ticket
// per item), plus the controller's own settings.
inline void GravarConfiguracao(const std::filesystem::path& arquivo,
                               const pos::db::TDbConnectionParams& banco, const std::string& porta,
                               const std::vector<std::string>& filas,
                               const TSecaoControle& ajustes = {},
                               const std::string& empresa = "1") {
  pos::db::TErpConfig c;
  c.Timer = true;
  c.Database = banco.Database;
  c.Host = banco.HostName;
  c.Port = porta;
  c.Login = banco.User;
  c.Password = banco.Password;
  c.Empresa = empresa;
  for (size_t i = 0; i < filas.size() && i < c.Balcoes.size(); ++i) {
    c.Balcoes[i].Impressora = filas[i];
    c.Balcoes[i].Modelo = "EPSON";
  }
  pos::db::GravarErpIni(c, arquivo.string());
  std::ofstream f(arquivo, std::ios::binary | std::ios::app);
  f << "[CONTROLE]\r\n"
    << "INTERVALO_MS=" << ajustes.IntervaloMs << "\r\n"
    << "TEMPO_LIMITE_BANCO=" << ajustes.TempoLimiteBanco << "\r\n"
    << "TEMPO_LIMITE_IMPRESSAO=" << ajustes.TempoLimiteImpressao << "\r\n"
    << "ALERTA_RETIDO=" << ajustes.AlertaRetido << "\r\n";
  if (ajustes.SondaMs) f << "SONDA_MS=" << *ajustes.SondaMs << "\r\n";
  if (ajustes.Exclusivo) f << "EXCLUSIVO=" << (*ajustes.Exclusivo ? 1 : 0) << "\r\n";
}

// Company `empresa` with today's business date, counters 1 to 5 (sub-group
// n on counter n), products 1..produtos, a waiter and a table.
inline void SemearCozinha(pos::db::TDbConnection& banco, int produtos, int empresa = 1) {
  banco.Execute(
      "insert into parametros (empresa, fantasia, naocontrolacomanda, databaseatendimento, "
      "tipoatendimento) values (" +
      std::to_string(empresa) + ", 'Cozinha de Teste', 0, curdate(), 3)");
  banco.Execute("insert into parametros_producao (empresa, utilizasenha) values (" +
                std::to_string(empresa) + ", 'N')");
  std::string subgrupos;
  for (int b = 1; b <= kBalcoes; ++b) {
    subgrupos += (b > 1 ? ", (" : "(") + std::to_string(b) + ", " + std::to_string(b) + ", 1)";
  }
  banco.Execute("insert into subgrupo (codigo, balcao, ordenacao) values " + subgrupos);
  std::string valores;
  for (int n = 1; n <= produtos; ++n) {
    valores += (n > 1 ? ", (" : "(") + std::to_string(n) + ", '" + NomePrato(n) + "', " +
               std::to_string(BalcaoDoPrato(n)) + ")";
  }
  banco.Execute("insert into produto (codigo, nome, subgrupo) values " + valores);
  banco.Execute("insert into usuario (codigo, login) values (1, 'garcom1')");
  banco.Execute("insert into mesa (codigo, nome, status) values (1, '01', 'L')");
}

// One pending table-order item per product, in one statement.
inline void PedirItens(pos::db::TDbConnection& banco, const std::vector<int>& pratos) {
  if (pratos.empty()) return;
  std::string valores;
  for (int n : pratos) {
    valores += std::string(valores.empty() ? "" : ", ") + "(curdate(), 1, 1, 'A', " +
               std::to_string(n) + ", '" + NomePrato(n) +
               "', 1, curtime(), '', 1, 0, 'P', 'N', '', 0, '', 0, '', 0)";
  }
  banco.Execute(
      "insert into items_atendimento (data, cliente, mesa, status, produto, nomeproduto, "
      "quantidade, hora_pedido, obs, usuario, cod, tipo, vembuscar, retirar, comanda, tela, "
      "senha, status_integracao, sabor1) values " +
      valores);
}

// The products whose names a job's text holds.
inline std::vector<int> PratosDoTrabalho(const std::string& trabalho) {
  std::vector<int> pratos;
  const size_t tamanho = std::char_traits<char>::length(kPrefixoPrato);
  for (size_t p = trabalho.find(kPrefixoPrato); p != std::string::npos;
       p = trabalho.find(kPrefixoPrato, p + 1)) {
    const std::string numero = trabalho.substr(p + tamanho, 3);
    if (numero.size() == 3 && numero.find_first_not_of("0123456789") == std::string::npos) {
      pratos.push_back(std::stoi(numero));
    }
  }
  return pratos;
}

}  // namespace controle
