#include "device/device_raw.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <cerrno>
#include <memory>
#include <thread>

#include "device/cups_library.h"
#include "device/device_io.h"

namespace {

std::atomic<int> gTempoLimiteCups{10};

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

// One connection to the CUPS server the environment names (CUPS_SERVER,
// client.conf, or the local scheduler), closed when it goes out of scope.
// Connecting and every request on it wait at most TempoLimiteCups().
struct TConexaoCups {
  http_t* Http = nullptr;
  // Raises EServidorImpressao when the server cannot be reached.
  TConexaoCups() {
    const TBibliotecaCups& C = Cups();
    const int Limite = TempoLimiteCups();
    errno = 0;
    Http = C.httpConnect2(C.cupsServer(), C.ippPort(), nullptr, AF_UNSPEC, C.cupsEncryption(), 1,
                          Limite * 1000, nullptr);
    if (!Http) ServidorInacessivel(errno != 0 ? std::strerror(errno) : "sem resposta");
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
  [[noreturn]] void FalhaDoServidor() const { ServidorInacessivel(std::strerror(Cups().httpError(Http))); }
};

std::string UriFila(const std::string& Fila) { return "ipp://localhost/printers/" + Fila; }

// Close-Job: the job takes no more documents.
std::string FecharTrabalho(TConexaoCups& Conexao, const std::string& Fila, int Job) {
  const TBibliotecaCups& C = Cups();
  ipp_t* Pedido = C.ippNewRequest(IPP_OP_CLOSE_JOB);
  const std::string Uri = UriFila(Fila);
  C.ippAddString(Pedido, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, Uri.c_str());
  C.ippAddInteger(Pedido, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", Job);
  C.ippAddString(Pedido, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, C.cupsUser());
  C.ippDelete(C.cupsDoRequest(Conexao.Http, Pedido, "/"));
  return C.cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE ? ErroCups() : std::string();
}

// The queue list reads a missing libcups as "no queues"; a port that must
// reach a queue says instead that the library is missing.
void ExigirCups(TDeviceClass& Dev) {
  try {
    Cups();
  } catch (const std::runtime_error& E) {
    Dev.DoException(E);
  }
}

// The facade logs every error before raising it; the server's failure keeps
// its own type so that callers can stop trying other queues.
template <typename F>
auto RegistrandoFalhaDoServidor(TDeviceClass& Dev, F&& Passo) {
  try {
    return Passo();
  } catch (const EServidorImpressao& E) {
    Dev.GravaLog(std::string("Exception: ") + E.what());
    throw;
  }
}

}  // namespace

int TempoLimiteCups() { return gTempoLimiteCups.load(); }
void DefinirTempoLimiteCups(int Segundos) { gTempoLimiteCups.store(Segundos < 1 ? 1 : Segundos); }

// ---- TDeviceRaw ------------------------------------------------------------

std::vector<TImpressoraRaw> TDeviceRaw::ListarFilas() {
  TConexaoCups Conexao;
  const TBibliotecaCups& C = Cups();
  cups_dest_t* Dests = nullptr;
  const int n = C.cupsGetDests2(Conexao.Http, &Dests);
  if (n == 0 && Conexao.Quebrada()) {
    C.cupsFreeDests(n, Dests);
    Conexao.FalhaDoServidor();
  }
  std::vector<TImpressoraRaw> Lista;
  for (int i = 0; i < n; ++i) {
    // Instances are option sets of a queue, not queues.
    if (Dests[i].instance) continue;
    Lista.push_back({Dests[i].name ? Dests[i].name : "", Dests[i].is_default != 0});
  }
  C.cupsFreeDests(n, Dests);
  return Lista;
}

std::vector<TImpressoraRaw> TDeviceRaw::ListarImpressoras() {
  if (!CupsDisponivel()) return {};
  try {
    return ListarFilas();
  } catch (const EServidorImpressao&) {
    return {};
  }
}

TEstadoFila TDeviceRaw::EstadoFila(const std::string& Nome) {
  const TBibliotecaCups& C = Cups();
  TConexaoCups Conexao;
  const std::string Uri = UriFila(Nome);
  TEstadoFila Estado;

  // The queue: state, whether it takes jobs, and what it says about the printer.
  {
    static const char* const Atributos[] = {"printer-state", "printer-is-accepting-jobs",
                                            "printer-state-message", "printer-state-reasons"};
    ipp_t* Pedido = C.ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    C.ippAddString(Pedido, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, Uri.c_str());
    C.ippAddStrings(Pedido, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                    static_cast<int>(std::size(Atributos)), nullptr, Atributos);
    ipp_t* Resposta = C.cupsDoRequest(Conexao.Http, Pedido, "/");
    if (!Resposta || C.cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) {
      C.ippDelete(Resposta);
      if (Conexao.Quebrada()) Conexao.FalhaDoServidor();
      if (C.cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND)
        throw std::runtime_error("Impressora não encontrada [" + Nome + "]");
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

  // The jobs it holds: taken from us, not yet delivered to the printer.
  {
    static const char* const Atributos[] = {"job-id", "time-at-creation"};
    ipp_t* Pedido = C.ippNewRequest(IPP_OP_GET_JOBS);
    C.ippAddString(Pedido, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, Uri.c_str());
    C.ippAddString(Pedido, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "not-completed");
    C.ippAddString(Pedido, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, C.cupsUser());
    C.ippAddStrings(Pedido, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                    static_cast<int>(std::size(Atributos)), nullptr, Atributos);
    ipp_t* Resposta = C.cupsDoRequest(Conexao.Http, Pedido, "/");
    if (!Resposta || C.cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) {
      C.ippDelete(Resposta);
      if (Conexao.Quebrada()) Conexao.FalhaDoServidor();
      throw std::runtime_error("Não foi possível ler os trabalhos da fila [" + Nome + "]: " + ErroCups());
    }
    for (ipp_attribute_t* A = C.ippFirstAttribute(Resposta); A; A = C.ippNextAttribute(Resposta)) {
      const char* n = C.ippGetName(A);
      if (!n || C.ippGetGroupTag(A) != IPP_TAG_JOB) continue;
      if (std::string(n) == "job-id") ++Estado.TrabalhosRetidos;
      if (std::string(n) == "time-at-creation") {
        const std::time_t Criado = C.ippGetInteger(A, 0);
        if (Estado.MaisAntigo == 0 || Criado < Estado.MaisAntigo) Estado.MaisAntigo = Criado;
      }
    }
    C.ippDelete(Resposta);
  }
  return Estado;
}

int TDeviceRaw::GetLabelPrinterIndex(const std::string& APrinterName) {
  std::vector<TImpressoraRaw> Lista = ListarImpressoras();
  for (size_t i = 0; i < Lista.size(); ++i) {
    if (SameTextAscii(Lista[i].Nome, APrinterName)) return static_cast<int>(i);
  }
  return -1;
}

namespace {

// Index of the queue named by APorta in Lista; -1 with the error message set.
int ProcurarFila(const std::string& APorta, const std::vector<TImpressoraRaw>& Lista, std::string& Erro) {
  std::string Nome = APorta;
  if (StartsWithAscii(Nome, "RAW:")) Nome = Nome.substr(4);
  if (Nome == "*") {
    for (size_t i = 0; i < Lista.size(); ++i) {
      if (Lista[i].Padrao) return static_cast<int>(i);
    }
    if (!Lista.empty()) return 0;
    Erro = "Erro Nenhuma impressora Padrão foi detectada";
    return -1;
  }
  for (size_t i = 0; i < Lista.size(); ++i) {
    if (SameTextAscii(Lista[i].Nome, Nome)) return static_cast<int>(i);
  }
  // CUPS has no "\\server\share" queue names, so the share-name rule has nothing to match here.
  Erro = "Impressora não encontrada [" + Nome + "]";
  return -1;
}

}  // namespace

int TDeviceRaw::GetPrinterIndex() {
  GravaLog("GetPrinterIndex");
  ExigirCups(*this);
  std::string Erro;
  const std::vector<TImpressoraRaw> Lista = RegistrandoFalhaDoServidor(*this, [] { return ListarFilas(); });
  int i = ProcurarFila(FPorta, Lista, Erro);
  if (i < 0) DoException(std::runtime_error(Erro));
  GravaLog("  " + std::to_string(i));
  return i;
}

void TDeviceRaw::AcharPortasRAW(std::vector<std::string>& AStringList) {
  for (const TImpressoraRaw& Fila : ListarImpressoras()) AStringList.push_back("RAW:" + Fila.Nome);
}

void TDeviceRaw::Conectar(const std::string& APorta, int ATimeOutMilissegundos) {
  TDeviceClass::Conectar(APorta, ATimeOutMilissegundos);
  GetPrinterIndex();
}

void TDeviceRaw::EnviaString(const AnsiString& AString) {
  GravaLog("  TDeviceRaw.EnviaStringWindows");
  ExigirCups(*this);
  RegistrandoFalhaDoServidor(*this, [&] { EnviarTrabalho(AString); });
}

void TDeviceRaw::EnviarTrabalho(const AnsiString& AString) {
  const std::vector<TImpressoraRaw> Lista = ListarFilas();
  GravaLog("GetPrinterIndex");
  std::string Erro;
  int i = ProcurarFila(FPorta, Lista, Erro);
  if (i < 0) DoException(std::runtime_error(Erro));
  GravaLog("  " + std::to_string(i));
  const std::string Fila = Lista[static_cast<size_t>(i)].Nome;
  const std::string Titulo = FpOwner->NomeDocumento();
  const std::string NaoEncontrada = "Impressora não encontrada [" + Fila + "]";
  const TBibliotecaCups& C = Cups();

  TConexaoCups Conexao;
  // Every step is checked: a ticket that CUPS did not take must not count as printed.
  int Job = C.cupsCreateJob(Conexao.Http, Fila.c_str(), Titulo.c_str(), 0, nullptr);
  if (Job == 0) {
    if (Conexao.Quebrada()) Conexao.FalhaDoServidor();
    if (C.cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) DoException(std::runtime_error(NaoEncontrada));
    DoException(std::runtime_error("Falha ao enviar trabalho para a impressora [" + Fila + "]: " + ErroCups()));
  }
  std::string Falha;
  if (AString.empty()) {
    // CUPS takes no empty document, so an empty send is a job without one,
    // closed at once: it still shows in the queue as a job of its own.
    Falha = FecharTrabalho(Conexao, Fila, Job);
  } else if (C.cupsStartDocument(Conexao.Http, Fila.c_str(), Job, Titulo.c_str(), CUPS_FORMAT_RAW, 1) !=
             HTTP_STATUS_CONTINUE) {
    Falha = ErroCups();
  } else if (C.cupsWriteRequestData(Conexao.Http, AString.data(), AString.size()) != HTTP_STATUS_CONTINUE) {
    Falha = ErroCups();
  } else if (C.cupsFinishDocument(Conexao.Http, Fila.c_str()) > IPP_STATUS_OK_EVENTS_COMPLETE) {
    Falha = ErroCups();
  }
  if (Falha.empty()) return;
  // A server that stopped answering gets no second request to wait for: the
  // document it never finished receiving is not printed.
  if (Conexao.Quebrada()) Conexao.FalhaDoServidor();
  // A half-sent job must not print half a ticket later; cancelled on a
  // connection of its own, as the job's may be in any state now.
  try {
    TConexaoCups Cancelar;
    C.cupsCancelJob2(Cancelar.Http, Fila.c_str(), Job, 0);
  } catch (const EServidorImpressao&) {
    // Gone meanwhile: the failure to report is the job's.
  }
  DoException(std::runtime_error("Falha ao enviar trabalho para a impressora [" + Fila + "]: " + Falha));
}

// ---- TDeviceLPT ------------------------------------------------------------

TDeviceLPT::~TDeviceLPT() { FecharArquivo(); }

std::string TDeviceLPT::ObterNomeArquivo(const std::string& APorta) {
  if (StartsWithAscii(APorta, "FILE:")) return APorta.substr(5);
  const std::string_view Numero = std::string_view(APorta).substr(std::min<size_t>(3, APorta.size()));
  int n = 0;
  if (StartsWithAscii(APorta, "LPT") && StrIsNumber(Numero) && ParseInt(Numero, n) && n >= 1)
    return "/dev/lp" + std::to_string(n - 1);
  return APorta;
}

void TDeviceLPT::FecharArquivo() {
  if (FHandle < 0) return;
  ::close(FHandle);  // errors while closing are of no use to anyone here
  FHandle = -1;
}

void TDeviceLPT::Conectar(const std::string& APorta, int ATimeOutMilissegundos) {
  TDeviceClass::Conectar(APorta, ATimeOutMilissegundos);
  FTimeOut = ATimeOutMilissegundos;
  const std::string Nome = ObterNomeArquivo(APorta);
  GravaLog("  NomeArq: " + Nome);
  try {
    struct stat st {};
    // Only a plain file is emptied: a device node that the name happens to
    // reach (a printer, a terminal) must never be deleted.
    if (FpOwner->DeviceType() == dtFile && ::stat(Nome.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      GravaLog("  DeleteFile(" + Nome + ")");
      if (::unlink(Nome.c_str()) != 0)
        throw std::runtime_error("EFileError: " + device_io::MensagemErro(Nome, errno));
    }
    EnviaString(AnsiString());
  } catch (const std::exception& E) {
    std::string Mensagem = E.what();
    if (Mensagem.rfind("EFileError: ", 0) != 0) Mensagem = "EFileError: " + Mensagem;
    DoException(std::runtime_error(Mensagem));
  }
}

void TDeviceLPT::Desconectar(bool IgnorarErros) {
  TDeviceClass::Desconectar(IgnorarErros);
  FecharArquivo();
}

void TDeviceLPT::EnviaString(const AnsiString& AString) {
  GravaLog("  TDeviceLPT.EnviaString ");
  const std::string Nome = ObterNomeArquivo(FPorta);
  FecharArquivo();
  // A parallel port is a device that must exist: never make a plain file in its place.
  int Modo = O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  Modo |= (FpOwner->DeviceType() == dtFile) ? (O_CREAT | O_APPEND) : O_TRUNC;
  FHandle = ::open(Nome.c_str(), Modo, 0666);
  if (FHandle < 0) throw std::runtime_error(device_io::MensagemErro(Nome, errno));

  const size_t Total = AString.size();
  const int Bloco = FpOwner->SendBytesCount;
  const int Intervalo = FpOwner->SendBytesInterval;
  size_t Pos = 0;
  try {
    while (Pos < Total) {
      size_t Tamanho = Total - Pos;
      if (Bloco > 0) Tamanho = std::min(Tamanho, static_cast<size_t>(Bloco));
      GravaLog("  BytesToSend:" + std::to_string(Tamanho));
      const char* p = AString.data() + Pos;
      size_t Falta = Tamanho;
      while (Falta > 0) {
        size_t n = device_io::Escrever(FHandle, p, Falta, FTimeOut, false, Nome);
        if (n == 0) throw std::runtime_error(device_io::MensagemErro(Nome, ETIMEDOUT));
        p += n;
        Falta -= n;
      }
      Pos += Tamanho;
      if (Intervalo > 0) {
        GravaLog("  Sleep(" + std::to_string(Intervalo) + ")");
        std::this_thread::sleep_for(std::chrono::milliseconds(Intervalo));
      }
    }
  } catch (...) {
    FecharArquivo();
    throw;
  }
  FecharArquivo();
}
