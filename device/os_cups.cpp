// Printer queues behind device/os.h through CUPS: listing, reading a
// queue's state and sending raw jobs, every request bounded by
// TempoLimiteCups().
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <exception>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>

#include "device/cups_library.h"
#include "device/device_raw.h"
#include "device/os.h"

namespace pos::device {

namespace device_os {

namespace {

std::string NomeServidor() {
  const char* s = Cups().cupsServer();
  std::string Nome = s ? s : "";
  // A local socket path is not a name a person recognises.
  if (!Nome.empty() && Nome[0] == '/') return "local";
  return Nome + ":" + std::to_string(Cups().ippPort());
}

[[noreturn]] void ServidorInacessivel(const std::string& Motivo) {
  throw EServidorImpressao("Servidor de impressão inacessível (" + NomeServidor() + "): " + Motivo);
}

std::string ErroCups() {
  const char* m = Cups().cupsLastErrorString();
  return m ? m : "erro desconhecido";
}

bool PedidoRecusado() { return Cups().cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE; }

// Why a connection to the server failed, in words, the system's own text at
// the end (the library reports a refused connection as "host is down").
std::string MotivoDaConexao(int Erro) {
  if (Erro == 0) return "sem resposta";
  const std::string Sistema = std::strerror(Erro);
  if (Erro == ECONNREFUSED || Erro == EHOSTDOWN) return "não aceita conexões (" + Sistema + ")";
  if (Erro == ETIMEDOUT) return "não respondeu dentro do tempo limite (" + Sistema + ")";
  return Sistema;
}

// One connection to the CUPS server the environment names (CUPS_SERVER,
// client.conf, or the local scheduler), closed when it goes out of scope.
// Connecting and every request on it wait at most TempoLimiteCups().
struct TConexaoCups {
  http_t* Http = nullptr;
  // Raises EServidorImpressao when the server cannot be reached.
  TConexaoCups() {
    const TBibliotecaCups& C = Cups();
    const int Limite = TempoLimiteCups();
    // Made without connecting, then connected here: on failure the library
    // closes what it made and errno no longer tells why; the connection's
    // own error does.
    Http = C.httpConnect2(C.cupsServer(), C.ippPort(), nullptr, AF_UNSPEC, C.cupsEncryption(), 1, 0,
                          nullptr);
    if (!Http) ServidorInacessivel("endereço do servidor não encontrado");
    if (C.httpReconnect2(Http, Limite * 1000, nullptr) != 0) {
      const int Erro = C.httpError(Http);
      C.httpClose(Http);
      Http = nullptr;
      ServidorInacessivel(MotivoDaConexao(Erro));
    }
    // Without a time-out a blocking connection waits for ever on a server
    // that accepted the connection and then stopped answering.
    C.httpSetTimeout(Http, Limite, nullptr, nullptr);
  }
  ~TConexaoCups() {
    if (Http) Cups().httpClose(Http);
  }
  TConexaoCups(const TConexaoCups&) = delete;
  TConexaoCups& operator=(const TConexaoCups&) = delete;

  // After a failed request: whether the connection itself broke (timed out,
  // reset), which is the server's failure and not the queue's.
  bool Quebrada() const { return Cups().httpError(Http) != 0; }
  // Before a kept connection takes another request: unbroken, and the
  // server has neither closed it nor sent anything unasked (a server that
  // restarted meanwhile left it closed).
  bool Reutilizavel() const { return !Quebrada() && Cups().httpWait(Http, 0) == 0; }
  [[noreturn]] void FalhaDoServidor() const { ServidorInacessivel(MotivoDaConexao(Cups().httpError(Http))); }

  // Sends Pedido (which it takes over) and returns the answer, for the
  // caller to delete; nullptr when the server refused it. A broken
  // connection raises the server's failure.
  ipp_t* Pedir(ipp_t* Pedido) const {
    const TBibliotecaCups& C = Cups();
    ipp_t* Resposta = C.cupsDoRequest(Http, Pedido, "/");
    if (Resposta && !PedidoRecusado()) return Resposta;
    C.ippDelete(Resposta);
    if (Quebrada()) FalhaDoServidor();
    return nullptr;
  }
};

// The thread's queue session (TSessaoFilas): the queue list read once and
// the connection kept between requests.
struct TSessao {
  bool Aberta = false;
  std::optional<std::vector<TImpressoraRaw>> Filas;
  std::unique_ptr<TConexaoCups> Conexao;
  std::chrono::steady_clock::time_point UltimoUso;
};
thread_local TSessao gSessao;

// A kept connection idle longer than this is replaced rather than reused:
// the server may be closing it just as the request goes out.
constexpr auto kOciosidadeMaxima = std::chrono::seconds(5);

// The connection one operation's requests go over: in a session the
// session's, kept for the next operation; else one of its own, closed at
// the end. An operation that ends by raising takes the session's
// connection with it, so that the next one starts on a fresh connection
// rather than on one in an unknown state.
class TConexaoDaOperacao {
 public:
  TConexaoDaOperacao() : FExcecoes(std::uncaught_exceptions()) {
    if (!gSessao.Aberta) {
      FPropria = std::make_unique<TConexaoCups>();
      return;
    }
    std::unique_ptr<TConexaoCups>& Mantida = gSessao.Conexao;
    if (Mantida && (std::chrono::steady_clock::now() - gSessao.UltimoUso > kOciosidadeMaxima ||
                    !Mantida->Reutilizavel())) {
      Mantida.reset();
    }
    if (!Mantida) Mantida = std::make_unique<TConexaoCups>();
    FDaSessao = true;
  }
  ~TConexaoDaOperacao() {
    if (!FDaSessao) return;
    if (std::uncaught_exceptions() > FExcecoes) {
      gSessao.Conexao.reset();
    } else {
      gSessao.UltimoUso = std::chrono::steady_clock::now();
    }
  }
  TConexaoDaOperacao(const TConexaoDaOperacao&) = delete;
  TConexaoDaOperacao& operator=(const TConexaoDaOperacao&) = delete;

  TConexaoCups& operator*() const { return FDaSessao ? *gSessao.Conexao : *FPropria; }
  TConexaoCups* operator->() const { return &**this; }

 private:
  int FExcecoes;
  bool FDaSessao = false;
  std::unique_ptr<TConexaoCups> FPropria;
};

std::string UriFila(const std::string& Fila) { return "ipp://localhost/printers/" + Fila; }

// A request about queue Fila, on behalf of the user this process runs as.
ipp_t* PedidoSobreFila(ipp_op_t Operacao, const std::string& Fila) {
  const TBibliotecaCups& C = Cups();
  ipp_t* Pedido = C.ippNewRequest(Operacao);
  const std::string Uri = UriFila(Fila);
  C.ippAddString(Pedido, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, Uri.c_str());
  return Pedido;
}

void PedirUsuario(ipp_t* Pedido) {
  const TBibliotecaCups& C = Cups();
  C.ippAddString(Pedido, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, C.cupsUser());
}

// Close-Job: the job takes no more documents.
std::string FecharTrabalho(TConexaoCups& Conexao, const std::string& Fila, int Job) {
  const TBibliotecaCups& C = Cups();
  ipp_t* Pedido = PedidoSobreFila(IPP_OP_CLOSE_JOB, Fila);
  C.ippAddInteger(Pedido, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", Job);
  PedirUsuario(Pedido);
  C.ippDelete(C.cupsDoRequest(Conexao.Http, Pedido, "/"));
  return PedidoRecusado() ? ErroCups() : std::string();
}

// Get-Jobs on queue Fila: its jobs of the kind Quais ("not-completed",
// "all"), only this user's with SoMeus, with the attributes asked. Returns
// the answer, for PercorrerTrabalhos to read and delete; raises "Impressora
// não encontrada [Fila]" or why the jobs could not be read, and the
// server's failure.
ipp_t* PedirTrabalhos(TConexaoCups& Conexao, const std::string& Fila, const char* Quais, bool SoMeus,
                      std::initializer_list<const char*> Atributos) {
  const TBibliotecaCups& C = Cups();
  ipp_t* Pedido = PedidoSobreFila(IPP_OP_GET_JOBS, Fila);
  C.ippAddString(Pedido, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, Quais);
  if (SoMeus) C.ippAddBoolean(Pedido, IPP_TAG_OPERATION, "my-jobs", 1);
  // As the jobs' owner: the server hides the names of other users' jobs.
  PedirUsuario(Pedido);
  C.ippAddStrings(Pedido, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(Atributos.size()), nullptr, Atributos.begin());
  ipp_t* Resposta = Conexao.Pedir(Pedido);
  if (!Resposta) {
    if (C.cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND)
      throw EFilaNaoEncontrada(Fila);
    throw std::runtime_error("Não foi possível ler os trabalhos da fila [" + Fila + "]: " + ErroCups());
  }
  return Resposta;
}

// Reads a Get-Jobs answer, one group of attributes per job separated by a
// nameless attribute: Atributo(name, attribute) for each of a job's
// attributes, FimDoTrabalho() after each job. Deletes the answer.
template <typename FAtributo, typename FFim>
void PercorrerTrabalhos(ipp_t* Resposta, FAtributo&& Atributo, FFim&& FimDoTrabalho) {
  const TBibliotecaCups& C = Cups();
  for (ipp_attribute_t* A = C.ippFirstAttribute(Resposta); A; A = C.ippNextAttribute(Resposta)) {
    const char* n = C.ippGetName(A);
    if (!n) {
      FimDoTrabalho();
      continue;
    }
    if (C.ippGetGroupTag(A) == IPP_TAG_JOB) Atributo(std::string(n), A);
  }
  FimDoTrabalho();
  C.ippDelete(Resposta);
}

}  // namespace

bool FilasDisponiveis() { return CupsDisponivel(); }

void ExigirFilas() { Cups(); }

bool AbrirSessaoFilas() {
  if (gSessao.Aberta) return false;
  gSessao = TSessao{};
  gSessao.Aberta = true;
  return true;
}

void FecharSessaoFilas() noexcept {
  // Closing the connection only closes a socket: nothing here can fail
  // in a way worth reporting.
  gSessao = TSessao{};
}

std::vector<TImpressoraRaw> ListarFilas() {
  if (gSessao.Aberta && gSessao.Filas) return *gSessao.Filas;
  TConexaoDaOperacao Conexao;
  const TBibliotecaCups& C = Cups();
  cups_dest_t* Dests = nullptr;
  const int n = C.cupsGetDests2(Conexao->Http, &Dests);
  if (n == 0 && Conexao->Quebrada()) {
    C.cupsFreeDests(n, Dests);
    Conexao->FalhaDoServidor();
  }
  std::vector<TImpressoraRaw> Lista;
  for (int i = 0; i < n; ++i) {
    // Instances are option sets of a queue, not queues.
    if (Dests[i].instance) continue;
    Lista.push_back({Dests[i].name ? Dests[i].name : "", Dests[i].is_default != 0});
  }
  C.cupsFreeDests(n, Dests);
  if (gSessao.Aberta) gSessao.Filas = Lista;
  return Lista;
}

TEstadoFila EstadoFila(const std::string& Nome) {
  const TBibliotecaCups& C = Cups();
  TConexaoDaOperacao Conexao;
  TEstadoFila Estado;

  // The queue: state, whether it takes jobs, and what it says about the printer.
  {
    static const char* const Atributos[] = {"printer-state", "printer-is-accepting-jobs",
                                            "printer-state-message", "printer-state-reasons"};
    ipp_t* Pedido = PedidoSobreFila(IPP_OP_GET_PRINTER_ATTRIBUTES, Nome);
    C.ippAddStrings(Pedido, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                    static_cast<int>(std::size(Atributos)), nullptr, Atributos);
    ipp_t* Resposta = Conexao->Pedir(Pedido);
    if (!Resposta) {
      if (C.cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND)
        throw EFilaNaoEncontrada(Nome);
      throw std::runtime_error("Não foi possível ler o estado da fila [" + Nome + "]: " + ErroCups());
    }
    for (ipp_attribute_t* A = C.ippFirstAttribute(Resposta); A; A = C.ippNextAttribute(Resposta)) {
      const char* n = C.ippGetName(A);
      if (!n) continue;
      const std::string Atributo = n;
      if (Atributo == "printer-state") {
        Estado.Parada = C.ippGetInteger(A, 0) == IPP_PSTATE_STOPPED;
      } else if (Atributo == "printer-is-accepting-jobs") {
        Estado.AceitaTrabalhos = C.ippGetBoolean(A, 0) != 0;
      } else if (Atributo == "printer-state-message") {
        const char* m = C.ippGetString(A, 0, nullptr);
        Estado.Mensagem = m ? m : "";
      } else if (Atributo == "printer-state-reasons") {
        for (int i = 0; i < C.ippGetCount(A); ++i) {
          const char* m = C.ippGetString(A, i, nullptr);
          if (m && std::string(m) != "none") Estado.Motivos.emplace_back(m);
        }
      }
    }
    C.ippDelete(Resposta);
  }

  // The jobs it holds: taken from us, not yet delivered to the printer. A
  // job without a document was left behind by a send that failed half-way
  // (the server drops it later): it will never print and is not counted.
  {
    struct TTrabalho {
      bool Visto = false;
      std::time_t Criado = 0;
      int Documentos = 1;
    } Atual;
    PercorrerTrabalhos(
        PedirTrabalhos(*Conexao, Nome, "not-completed", false,
                       {"job-id", "time-at-creation", "number-of-documents"}),
        [&](const std::string& Atributo, ipp_attribute_t* A) {
          Atual.Visto = true;
          if (Atributo == "time-at-creation") Atual.Criado = C.ippGetInteger(A, 0);
          if (Atributo == "number-of-documents") Atual.Documentos = C.ippGetInteger(A, 0);
        },
        [&] {
          if (Atual.Visto && Atual.Documentos > 0) {
            ++Estado.TrabalhosRetidos;
            if (Estado.MaisAntigo == 0 || Atual.Criado < Estado.MaisAntigo) Estado.MaisAntigo = Atual.Criado;
          }
          Atual = TTrabalho{};
        });
  }
  return Estado;
}

std::vector<TTrabalhoFila> TrabalhosDaFila(const std::string& Nome) {
  const TBibliotecaCups& C = Cups();
  TConexaoDaOperacao Conexao;
  std::vector<TTrabalhoFila> Trabalhos;
  TTrabalhoFila Atual;
  PercorrerTrabalhos(
      PedirTrabalhos(*Conexao, Nome, "all", true, {"job-id", "job-name", "job-state"}),
      [&](const std::string& Atributo, ipp_attribute_t* A) {
        if (Atributo == "job-id") Atual.Id = C.ippGetInteger(A, 0);
        if (Atributo == "job-state") Atual.Estado = C.ippGetInteger(A, 0);
        if (Atributo == "job-name") {
          const char* v = C.ippGetString(A, 0, nullptr);
          Atual.Nome = v ? v : "";
        }
      },
      [&] {
        if (Atual.Id != 0) Trabalhos.push_back(Atual);
        Atual = TTrabalhoFila{};
      });
  std::sort(Trabalhos.begin(), Trabalhos.end(),
            [](const TTrabalhoFila& a, const TTrabalhoFila& b) { return a.Id < b.Id; });
  return Trabalhos;
}

// Create-Job on the given connection. The library's own cupsCreateJob first
// looks the queue up over a connection of its own whose wait is not ours (a
// frozen server kept it a minute); a plain request stays within the time-out.
// Returns the job's number, 0 when the server refused or did not answer.
int CriarTrabalho(TConexaoCups& Conexao, const std::string& Fila, const std::string& Titulo) {
  const TBibliotecaCups& C = Cups();
  ipp_t* Pedido = C.ippNewRequest(IPP_OP_CREATE_JOB);
  const std::string Uri = UriFila(Fila);
  C.ippAddString(Pedido, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, Uri.c_str());
  C.ippAddString(Pedido, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, C.cupsUser());
  C.ippAddString(Pedido, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, Titulo.c_str());
  ipp_t* Resposta = C.cupsDoRequest(Conexao.Http, Pedido, ("/printers/" + Fila).c_str());
  int Job = 0;
  if (Resposta && C.cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE) {
    for (ipp_attribute_t* A = C.ippFirstAttribute(Resposta); A; A = C.ippNextAttribute(Resposta)) {
      const char* Nome = C.ippGetName(A);
      if (Nome && std::string(Nome) == "job-id") Job = C.ippGetInteger(A, 0);
    }
  }
  C.ippDelete(Resposta);
  return Job;
}

int EnviarTrabalho(const std::string& Fila, const std::string& Titulo, const AnsiString& Dados) {
  const TBibliotecaCups& C = Cups();
  TConexaoDaOperacao Uso;
  TConexaoCups& Conexao = *Uso;
  const std::string NaoEncontrada = "Impressora não encontrada [" + Fila + "]";
  const std::string FalhaNaFila = "Falha ao enviar trabalho para a impressora [" + Fila + "]: ";

  if (Dados.empty()) {
    // CUPS takes no empty document, so an empty send is a job without one,
    // closed at once: it still shows in the queue as a job of its own.
    const int Job = CriarTrabalho(Conexao, Fila, Titulo);
    if (Job == 0) {
      if (Conexao.Quebrada()) Conexao.FalhaDoServidor();
      if (C.cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) throw std::runtime_error(NaoEncontrada);
      throw std::runtime_error(FalhaNaFila + ErroCups());
    }
    const std::string Falha = FecharTrabalho(Conexao, Fila, Job);
    if (Falha.empty()) return Job;
    if (Conexao.Quebrada()) Conexao.FalhaDoServidor();
    // A job left open must not wait for a document for ever; cancelled on
    // a connection of its own, as the job's may be in any state now.
    try {
      TConexaoCups Cancelar;
      C.cupsCancelJob2(Cancelar.Http, Fila.c_str(), Job, 0);
    } catch (const EServidorImpressao&) {
      // Gone meanwhile: the failure to report is the job's.
    }
    throw std::runtime_error(FalhaNaFila + Falha);
  }

  // One request carries the job and its bytes (Print-Job): the server makes
  // the job only once it has received all of them, so a send cut short
  // leaves no half ticket to print later, and every step is checked: a
  // ticket that CUPS did not take must not count as printed.
  ipp_t* Pedido = PedidoSobreFila(IPP_OP_PRINT_JOB, Fila);
  PedirUsuario(Pedido);
  C.ippAddString(Pedido, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, Titulo.c_str());
  C.ippAddString(Pedido, IPP_TAG_OPERATION, IPP_TAG_NAME, "document-name", nullptr, Titulo.c_str());
  C.ippAddString(Pedido, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, CUPS_FORMAT_RAW);
  const std::string Recurso = "/printers/" + Fila;
  // The length announced is the whole body's: the request and the bytes.
  http_status_t Estado =
      C.cupsSendRequest(Conexao.Http, Pedido, Recurso.c_str(), C.ippLength(Pedido) + Dados.size());
  if (Estado == HTTP_STATUS_CONTINUE) Estado = C.cupsWriteRequestData(Conexao.Http, Dados.data(), Dados.size());
  ipp_t* Resposta = Estado == HTTP_STATUS_CONTINUE ? C.cupsGetResponse(Conexao.Http, Recurso.c_str()) : nullptr;
  C.ippDelete(Pedido);
  const bool Aceito = Resposta != nullptr && !PedidoRecusado();
  int Job = 0;
  if (Aceito) {
    ipp_attribute_t* Id = C.ippFindAttribute(Resposta, "job-id", IPP_TAG_INTEGER);
    Job = Id ? C.ippGetInteger(Id, 0) : 0;
  }
  C.ippDelete(Resposta);
  if (Aceito) return Job;
  // A server that stopped answering is the server's failure, not the queue's.
  if (Conexao.Quebrada()) Conexao.FalhaDoServidor();
  if (C.cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) throw std::runtime_error(NaoEncontrada);
  throw std::runtime_error(FalhaNaFila + ErroCups());
}

}  // namespace device_os

}  // namespace pos::device
