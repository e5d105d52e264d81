#include "device/device_raw.h"

#include <algorithm>
#include <atomic>

#include "device/device_io.h"
#include "device/os.h"

namespace pos::device {

namespace {

std::atomic<int> gTempoLimiteCups{10};

// The queue list reads a missing printing library as "no queues"; a port
// that must reach a queue says instead that the library is missing.
void ExigirFilas(TDeviceClass& Dev) {
  try {
    device_os::ExigirFilas();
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

TSessaoFilas::TSessaoFilas() : FExterna(device_os::AbrirSessaoFilas()) {}
TSessaoFilas::~TSessaoFilas() {
  if (FExterna) device_os::FecharSessaoFilas();
}

// ---- TDeviceRaw ------------------------------------------------------------

std::vector<TImpressoraRaw> TDeviceRaw::ListarFilas() { return device_os::ListarFilas(); }

std::vector<TImpressoraRaw> TDeviceRaw::ListarImpressoras() {
  if (!device_os::FilasDisponiveis()) return {};
  try {
    return ListarFilas();
  } catch (const EServidorImpressao&) {
    return {};
  }
}

TEstadoFila TDeviceRaw::EstadoFila(const std::string& Nome) { return device_os::EstadoFila(Nome); }

std::vector<TTrabalhoFila> TDeviceRaw::TrabalhosDaFila(const std::string& Nome) {
  return device_os::TrabalhosDaFila(Nome);
}

int TDeviceRaw::GetLabelPrinterIndex(const std::string& APrinterName) {
  std::vector<TImpressoraRaw> Lista = ListarImpressoras();
  for (size_t i = 0; i < Lista.size(); ++i) {
    if (text::SameTextAscii(Lista[i].Nome, APrinterName)) return static_cast<int>(i);
  }
  return -1;
}

namespace {

// Index of the queue named by APorta in Lista; -1 with the error message set.
int ProcurarFila(const std::string& APorta, const std::vector<TImpressoraRaw>& Lista, std::string& Erro) {
  std::string Nome = APorta;
  if (text::StartsWithAscii(Nome, "RAW:")) Nome = Nome.substr(4);
  if (Nome == "*") {
    for (size_t i = 0; i < Lista.size(); ++i) {
      if (Lista[i].Padrao) return static_cast<int>(i);
    }
    if (!Lista.empty()) return 0;
    Erro = "Erro Nenhuma impressora Padrão foi detectada";
    return -1;
  }
  for (size_t i = 0; i < Lista.size(); ++i) {
    if (text::SameTextAscii(Lista[i].Nome, Nome)) return static_cast<int>(i);
  }
  // CUPS has no "\\server\share" queue names, so the share-name rule has nothing to match here.
  Erro = "Impressora não encontrada [" + Nome + "]";
  return -1;
}

}  // namespace

int TDeviceRaw::GetPrinterIndex() {
  GravaLog("GetPrinterIndex");
  ExigirFilas(*this);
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
  ExigirFilas(*this);
  RegistrandoFalhaDoServidor(*this, [&] { EnviarTrabalho(AString); });
}

void TDeviceRaw::EnviarTrabalho(const AnsiString& AString) {
  FUltimoTrabalho = 0;
  // The look-up and the job on one connection; in a longer session (a
  // polling cycle) on its connection, with the list it read already.
  TSessaoFilas Sessao;
  const std::vector<TImpressoraRaw> Lista = ListarFilas();
  GravaLog("GetPrinterIndex");
  std::string Erro;
  int i = ProcurarFila(FPorta, Lista, Erro);
  if (i < 0) DoException(std::runtime_error(Erro));
  GravaLog("  " + std::to_string(i));
  try {
    FUltimoTrabalho =
        device_os::EnviarTrabalho(Lista[static_cast<size_t>(i)].Nome, FpOwner->NomeDocumento(), AString);
  } catch (const EServidorImpressao&) {
    throw;
  } catch (const std::runtime_error& E) {
    DoException(E);
  }
}

// ---- TDeviceLPT ------------------------------------------------------------

std::string TDeviceLPT::ObterNomeArquivo(const std::string& APorta) {
  if (text::StartsWithAscii(APorta, "FILE:")) return APorta.substr(5);
  const std::string_view Numero = std::string_view(APorta).substr(std::min<size_t>(3, APorta.size()));
  int n = 0;
  if (text::StartsWithAscii(APorta, "LPT") && text::StrIsNumber(Numero) &&
      text::ParseInt(Numero, n) && n >= 1)
    return device_os::DispositivoParalelo(n);
  return APorta;
}

void TDeviceLPT::Conectar(const std::string& APorta, int ATimeOutMilissegundos) {
  TDeviceClass::Conectar(APorta, ATimeOutMilissegundos);
  FTimeOut = ATimeOutMilissegundos;
  const std::string Nome = ObterNomeArquivo(APorta);
  GravaLog("  NomeArq: " + Nome);
  try {
    // Only a plain file is emptied: a device node that the name happens to
    // reach (a printer, a terminal) must never be deleted.
    if (FpOwner->DeviceType() == dtFile && device_os::ArquivoComum(Nome)) {
      GravaLog("  DeleteFile(" + Nome + ")");
      device_os::ApagarArquivo(Nome);
    }
    EnviaString(AnsiString());
  } catch (const std::exception& E) {
    DoException(EFileError(E.what()));
  }
}

void TDeviceLPT::EnviaString(const AnsiString& AString) {
  GravaLog("  TDeviceLPT.EnviaString ");
  const std::string Nome = ObterNomeArquivo(FPorta);
  const device_os::TCanal Canal = device_os::AbrirParaEscrita(Nome, FpOwner->DeviceType() == dtFile);
  device_io::EnviarEmBlocos(*this, AString, [&](const char* Bloco, size_t Tamanho) {
    device_io::EscreverTudo(Canal, Bloco, Tamanho, FTimeOut, Nome);
  });
}

}  // namespace pos::device
