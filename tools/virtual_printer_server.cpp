#include "tools/virtual_printer_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>

#include "text/ascii.h"

namespace pos::tools {

namespace fs = std::filesystem;

namespace {

constexpr int kEsperaMs = 200;
// The kernel doubles it; what a sender can push beyond the printer's own
// buffer stays a few KB, as with a printer's TCP window.
constexpr int kJanelaTcp = 2048;
constexpr size_t kLinhaControleMax = 256;
constexpr size_t kClientesControleMax = 8;

const char* const kComandos =
    "papel fora, papel ok, tampa aberta, tampa fechada, desligar, ligar, estado";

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

// A listening socket on 127.0.0.1:APorta (0: any free port); the port bound
// goes back in APorta. AJanela: the receive buffer the accepted sockets get.
text::TFileDescriptor OuvirLoopback(int& APorta, int AJanela) {
  text::TFileDescriptor s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!s.IsOpen()) throw ErroSocket("socket");
  int sim = 1;
  ::setsockopt(s.Get(), SOL_SOCKET, SO_REUSEADDR, &sim, sizeof sim);
  if (AJanela > 0) ::setsockopt(s.Get(), SOL_SOCKET, SO_RCVBUF, &AJanela, sizeof AJanela);
  sockaddr_in endereco{};
  endereco.sin_family = AF_INET;
  endereco.sin_port = htons(static_cast<uint16_t>(APorta));
  endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(s.Get(), reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) < 0)
    throw ErroSocket("127.0.0.1:" + std::to_string(APorta));
  if (::listen(s.Get(), 16) < 0) throw ErroSocket("listen");
  socklen_t tam = sizeof endereco;
  if (::getsockname(s.Get(), reinterpret_cast<sockaddr*>(&endereco), &tam) < 0)
    throw ErroSocket("getsockname");
  APorta = ntohs(endereco.sin_port);
  return s;
}

// What a printer has to say goes out without waiting: a client that does not
// read loses it rather than stopping the printer.
void Enviar(int AConexao, const AnsiString& ABytes) {
  size_t enviado = 0;
  while (enviado < ABytes.size()) {
    ssize_t n =
        ::send(AConexao, ABytes.data() + enviado, ABytes.size() - enviado, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    enviado += static_cast<size_t>(n);
  }
}

// Closed with an RST, as by a printer losing power: the sender sees its
// connection broken, not its job finished.
void Resetar(text::TFileDescriptor& AConexao) {
  const linger nada{1, 0};
  ::setsockopt(AConexao.Get(), SOL_SOCKET, SO_LINGER, &nada, sizeof nada);
  AConexao.Reset();
}

}  // namespace

TVirtualPrinter::TVirtualPrinter(TVirtualPrinterConfig AConfig)
    : FConfig(std::move(AConfig)),
      FMecanismo(
          {FConfig.Preview.Modelo, FConfig.TamanhoBuffer, FConfig.BytesPorSegundo, FConfig.Condicao}) {}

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
  FPorta = FConfig.Porta;
  Ouvir();
  if (FConfig.PortaControle >= 0) {
    FPortaControle = FConfig.PortaControle;
    FControle = OuvirLoopback(FPortaControle, 0);
  }
  return FPorta;
}

void TVirtualPrinter::Ouvir() { FSocket = OuvirLoopback(FPorta, kJanelaTcp); }

// ---- Serving ----------------------------------------------------------------------------

// The head moves on to now; what it gave back goes out, what it finished is
// saved.
void TVirtualPrinter::Avancar() {
  FMecanismo.Imprimir(TMecanismo::TRelogio::now());
  Entregar();
  FJobs += GuardarJobs();
}

int TVirtualPrinter::Executar(const std::atomic<bool>& AParar) {
  FJobs = 0;
  while (!AParar) {
    Avancar();
    if (FConfig.UmaVez && FJobs > 0) break;
    // Closed only now: a job that printed at once is saved and shown when
    // the client's wait for the close ends.
    if (FFecharConexao) {
      FConexao.Reset();
      FFecharConexao = false;
    }

    std::vector<pollfd> p;
    const bool ouvir = FSocket.IsOpen() && !FConexao.IsOpen();
    const bool ler = FConexao.IsOpen() && FMecanismo.Espaco() > 0;
    if (ouvir) p.push_back({FSocket.Get(), POLLIN, 0});
    if (ler) p.push_back({FConexao.Get(), POLLIN, 0});
    const size_t controle = p.size();
    if (FControle.IsOpen()) p.push_back({FControle.Get(), POLLIN, 0});
    const size_t clientes = p.size();
    for (const TClienteControle& c : FClientes) p.push_back({c.Fd.Get(), POLLIN, 0});

    const int espera = FMecanismo.Espera();
    const int r = ::poll(p.data(), p.size(), espera < 0 ? kEsperaMs : std::min(espera, kEsperaMs));
    if (r <= 0) continue;  // time-out or a signal: look at AParar again

    size_t i = 0;
    if (ouvir && p[i++].revents != 0) {
      text::TFileDescriptor c(::accept4(FSocket.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
      if (c.IsOpen()) {
        FConexao = std::move(c);
        FMecanismo.Conectou();
      }
    }
    if (ler && p[i++].revents != 0) LerConexao();
    if (FControle.IsOpen() && p[controle].revents != 0) {
      text::TFileDescriptor c(::accept4(FControle.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
      if (c.IsOpen() && FClientes.size() < kClientesControleMax) FClientes.push_back({std::move(c), {}});
    }
    // Commands run in the order their clients connected; a client that
    // hung up is dropped once its lines are answered.
    const size_t atendidos = std::min(FClientes.size(), p.size() - clientes);
    std::vector<bool> fechar(atendidos, false);
    for (size_t k = 0; k < atendidos; ++k)
      if (p[clientes + k].revents != 0) fechar[k] = !AtenderControle(FClientes[k]);
    for (size_t k = atendidos; k-- > 0;)
      if (fechar[k]) FClientes.erase(FClientes.begin() + static_cast<std::ptrdiff_t>(k));
  }
  return FJobs;
}

void TVirtualPrinter::LerConexao() {
  char buf[8192];
  const size_t cabe = std::min(sizeof buf, FMecanismo.Espaco());
  if (cabe == 0) return;  // a switch filled the buffer since the poll
  const ssize_t n = ::recv(FConexao.Get(), buf, cabe, 0);
  if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return;
  if (n <= 0) {
    // The client closed its side (or reset): its job is whole in the buffer.
    FMecanismo.Desconectou();
    FFecharConexao = true;
    return;
  }
  const AnsiString respostas = FMecanismo.Receber(AnsiString(buf, static_cast<size_t>(n)));
  if (!respostas.empty()) Enviar(FConexao.Get(), respostas);
}

void TVirtualPrinter::Entregar() {
  const AnsiString saida = FMecanismo.TirarSaida();
  if (!saida.empty() && FConexao.IsOpen()) Enviar(FConexao.Get(), saida);
}

int TVirtualPrinter::GuardarJobs() {
  int jobs = 0;
  for (TJobImpresso& impresso : FMecanismo.TirarJobs()) {
    TPreviewOptions plano = FConfig.Preview;
    plano.Ansi = false;
    const std::string preview = RenderPreview(impresso.Bytes, plano);
    if (preview.empty()) {
      // Status requests, information requests and settings only: the
      // engine asking before or instead of printing.
      continue;
    }
    TJobRecebido job;
    job.Numero = FProximo++;
    job.ArquivoBin = NomeJob(FConfig.Pasta, job.Numero, "bin");
    job.ArquivoTxt = NomeJob(FConfig.Pasta, job.Numero, "txt");
    job.Bytes = std::move(impresso.Bytes);
    job.PedidosDeStatus = impresso.PedidosDeStatus;
    job.Interrompido = impresso.Interrompido;
    try {
      Gravar(job.ArquivoBin, job.Bytes);
      Gravar(job.ArquivoTxt, preview);
    } catch (const std::exception& e) {
      std::cerr << "posprint listen: " << e.what() << std::endl;
    }
    ++jobs;
    if (OnJob) OnJob(job);
  }
  return jobs;
}

// ---- The control port -------------------------------------------------------------------

// Answers the client's complete lines; false when it is to be dropped (it
// hung up, or sent a line longer than any command).
bool TVirtualPrinter::AtenderControle(TClienteControle& ACliente) {
  char buf[512];
  const ssize_t n = ::recv(ACliente.Fd.Get(), buf, sizeof buf, 0);
  if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return true;
  if (n > 0) ACliente.Entrada.append(buf, static_cast<size_t>(n));
  size_t fim;
  while ((fim = ACliente.Entrada.find('\n')) != std::string::npos) {
    const std::string linha = ACliente.Entrada.substr(0, fim);
    ACliente.Entrada.erase(0, fim + 1);
    Enviar(ACliente.Fd.Get(), Comando(linha) + "\n");
  }
  return n > 0 && ACliente.Entrada.size() <= kLinhaControleMax;
}

std::string TVirtualPrinter::Comando(const std::string& ALinha) {
  // Letter case and blanks as one likes: "Papel  Fora\r" is "papel fora".
  std::string comando;
  for (char c : text::LowerAscii(ALinha)) {
    if (text::kAsciiSpaces.find(c) != std::string_view::npos) {
      if (!comando.empty() && comando.back() != ' ') comando += ' ';
    } else {
      comando += c;
    }
  }
  if (!comando.empty() && comando.back() == ' ') comando.pop_back();

  if (comando == "papel fora" || comando == "papel ok") {
    FMecanismo.SetSemPapel(comando == "papel fora");
    Aviso(comando);
  } else if (comando == "tampa aberta" || comando == "tampa fechada") {
    FMecanismo.SetTampaAberta(comando == "tampa aberta");
    Aviso(comando);
  } else if (comando == "desligar") {
    Desligar();
  } else if (comando == "ligar") {
    if (!FMecanismo.Ligada()) {
      try {
        Ouvir();
      } catch (const std::exception& e) {
        return std::string("erro: não foi possível ligar: ") + e.what();
      }
      FMecanismo.Ligar();
      Aviso("ligada");
    }
  } else if (comando != "estado") {
    return "erro: comando desconhecido \"" + comando + "\"; os comandos: " + kComandos;
  }
  // The reply tells the state after the switch took effect: what the paper
  // back let print has printed (at the default speed) and is saved, and the
  // status the open connection asked to be told of has gone out.
  Avancar();
  return "ok: " + Estado();
}

void TVirtualPrinter::Desligar() {
  if (!FMecanismo.Ligada()) return;
  const size_t perdidos = FMecanismo.Desligar();
  if (FConexao.IsOpen()) Resetar(FConexao);
  FFecharConexao = false;
  // Closing the listener also resets the connections waiting in its
  // backlog; new ones are refused until power on.
  FSocket.Reset();
  Aviso(perdidos == 0 ? std::string("desligada")
                      : "desligada: " + std::to_string(perdidos) + " bytes do buffer perdidos");
}

std::string TVirtualPrinter::Estado() const {
  return std::string(FMecanismo.SemPapel() ? "papel fora" : "papel ok") + ", " +
         (FMecanismo.TampaAberta() ? "tampa aberta" : "tampa fechada") + ", " +
         (FMecanismo.Ligada() ? "ligada" : "desligada") + ", buffer " +
         std::to_string(FMecanismo.NoBuffer()) + "/" + std::to_string(FMecanismo.TamanhoBuffer()) +
         ", impressos " + std::to_string(FMecanismo.Impressos());
}

void TVirtualPrinter::Aviso(const std::string& ATexto) {
  if (OnAviso) OnAviso(ATexto);
}

}  // namespace pos::tools
