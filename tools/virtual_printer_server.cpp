#include "tools/virtual_printer_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>

namespace pos::tools {

namespace fs = std::filesystem;

namespace {

constexpr int kEsperaMs = 200;

std::runtime_error ErroSocket(const std::string& AOperacao) {
  return std::runtime_error(AOperacao + ": " + text::SysErrorMessage(errno));
}

std::string NomeJob(const std::string& APasta, int ANumero, const char* AExtensao) {
  char nome[32];
  std::snprintf(nome, sizeof nome, "job-%03d.%s", ANumero, AExtensao);
  return (fs::path(APasta) / nome).string();
}

void Gravar(const std::string& AArquivo, const std::string& ABytes) {
  std::ofstream f(AArquivo, std::ios::binary | std::ios::trunc);
  f.write(ABytes.data(), static_cast<std::streamsize>(ABytes.size()));
  f.close();
  if (!f) throw std::runtime_error("não foi possível gravar " + AArquivo);
}

bool EnviarTudo(int AConexao, const AnsiString& ABytes) {
  size_t enviado = 0;
  while (enviado < ABytes.size()) {
    ssize_t n = ::send(AConexao, ABytes.data() + enviado, ABytes.size() - enviado, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    enviado += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

TVirtualPrinter::TVirtualPrinter(TVirtualPrinterConfig AConfig) : FConfig(std::move(AConfig)) {}

TVirtualPrinter::~TVirtualPrinter() = default;

int TVirtualPrinter::ProximoNumero() const {
  int maior = 0;
  std::error_code ec;
  for (const auto& entrada : fs::directory_iterator(FConfig.Pasta, ec)) {
    const std::string nome = entrada.path().filename().string();
    if (nome.size() <= 8 || nome.rfind("job-", 0) != 0 || !nome.ends_with(".bin")) continue;
    const std::string numero = nome.substr(4, nome.size() - 8);
    if (numero.size() > 8 || !text::StrIsNumber(numero)) continue;
    maior = std::max(maior, std::stoi(numero));
  }
  return maior + 1;
}

int TVirtualPrinter::Abrir() {
  std::error_code ec;
  fs::create_directories(FConfig.Pasta, ec);
  if (ec) throw std::runtime_error("não foi possível criar a pasta " + FConfig.Pasta + ": " + ec.message());
  FProximo = ProximoNumero();

  FSocket.Reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!FSocket.IsOpen()) throw ErroSocket("socket");
  int sim = 1;
  ::setsockopt(FSocket.Get(), SOL_SOCKET, SO_REUSEADDR, &sim, sizeof sim);
  sockaddr_in endereco{};
  endereco.sin_family = AF_INET;
  endereco.sin_port = htons(static_cast<uint16_t>(FConfig.Porta));
  endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(FSocket.Get(), reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) < 0)
    throw ErroSocket("127.0.0.1:" + std::to_string(FConfig.Porta));
  if (::listen(FSocket.Get(), 16) < 0) throw ErroSocket("listen");
  socklen_t tam = sizeof endereco;
  if (::getsockname(FSocket.Get(), reinterpret_cast<sockaddr*>(&endereco), &tam) < 0)
    throw ErroSocket("getsockname");
  return ntohs(endereco.sin_port);
}

// Reads one connection to its end, answering status requests on the way.
// Returns false when it was cut short by a stop request.
bool TVirtualPrinter::Atender(int AConexao, const std::atomic<bool>& AParar, AnsiString& ABytes,
                              int& APedidos) {
  TRespostaStatus respostas(FConfig.Preview.Modelo, FConfig.Condicao);
  char buf[8192];
  while (!AParar) {
    pollfd p{AConexao, POLLIN, 0};
    int r = ::poll(&p, 1, kEsperaMs);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) break;
    if (r == 0) continue;
    ssize_t n = ::recv(AConexao, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the client closed its side (or reset)
    AnsiString recebido(buf, static_cast<size_t>(n));
    ABytes += recebido;
    AnsiString resposta = respostas.Receber(recebido);
    if (!resposta.empty() && !EnviarTudo(AConexao, resposta)) break;
  }
  APedidos = respostas.Respondidas();
  return !AParar;
}

int TVirtualPrinter::Executar(const std::atomic<bool>& AParar) {
  int jobs = 0;
  while (!AParar) {
    pollfd p{FSocket.Get(), POLLIN, 0};
    int r = ::poll(&p, 1, kEsperaMs);
    if (r <= 0) continue;  // time-out or a signal: look at AParar again
    text::TFileDescriptor conexao(::accept4(FSocket.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!conexao.IsOpen()) continue;

    TJobRecebido job;
    Atender(conexao.Get(), AParar, job.Bytes, job.PedidosDeStatus);
    TPreviewOptions plano = FConfig.Preview;
    plano.Ansi = false;
    const std::string preview = RenderPreview(job.Bytes, plano);
    if (preview.empty()) {
      // Status requests, information requests and settings only: the
      // engine asking before or instead of printing.
      continue;
    }

    job.Numero = FProximo++;
    job.ArquivoBin = NomeJob(FConfig.Pasta, job.Numero, "bin");
    job.ArquivoTxt = NomeJob(FConfig.Pasta, job.Numero, "txt");
    try {
      Gravar(job.ArquivoBin, job.Bytes);
      Gravar(job.ArquivoTxt, preview);
    } catch (const std::exception& e) {
      std::cerr << "posprint listen: " << e.what() << std::endl;
    }
    ++jobs;
    if (OnJob) OnJob(job);
    // Closed only now: a client that waits for the close (as the spooler's
    // backend does) finds the job saved and shown when its wait ends.
    conexao.Reset();
    if (FConfig.UmaVez) break;
  }
  return jobs;
}

}  // namespace pos::tools
