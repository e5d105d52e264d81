// Status and information: whether the port can be read, retries, activity
// restored around a read, the drawer-signal inversion, the cached
// capabilities and TxRx, the exchange the command sets use.
#include <algorithm>
#include <chrono>
#include <thread>

#include "posprinter/pos_printer.h"
#include "posprinter/pos_printer_internal.h"

namespace pos::posprinter {

using namespace pos_printer_internal;

namespace {

constexpr auto kPausaAposEnvio = std::chrono::milliseconds(10);

}  // namespace

// Maps a status member to its description by its position in the enum, so the table keeps one
// entry per member in enum order up to stBOF; a value below zero or past stBOF comes back as its
// decimal number, for example -1 gives "-1".
std::string DescricaoStatus(escpos::TPosTipoStatus AStatus) {
  static const char* const kDescricoes[] = {
      "impressora em erro",
      "porta apenas de escrita: nada foi lido",
      "pouco papel",
      "sem papel",
      "gaveta aberta",
      "imprimindo",
      "impressora fora de linha (off-line)",
      "tampa aberta",
      "sem resposta válida da impressora",
      "estação de cheque (slip)",
      "leitor de caracteres magnéticos (MICR)",
      "aguardando a inserção do cheque",
      "início do formulário (TOF)",
      "fim do formulário (BOF)"};
  const int i = static_cast<int>(AStatus);
  if (i < 0 || i > static_cast<int>(escpos::stBOF)) return std::to_string(i);
  return kDescricoes[i];
}

// File, parallel and raw-printer devices only take output; every other device type is treated as
// readable.
bool TPosPrinter::PodeLerDaPorta() const {
  switch (FDevice->DeviceType()) {
    case device::dtFile:
    case device::dtParallel:
    case device::dtRawPrinter:
      return false;
    default:
      return true;
  }
}

void TPosPrinter::VerificaPodeLerDaPorta() const {
  if (!PodeLerDaPorta())
    throw escpos::EPosPrinterException("Leitura de Informações não disponível na porta: " +
                                       device::DeviceTypeName(FDevice->DeviceType()));
}

escpos::TPosPrinterStatus TPosPrinter::LerStatusImpressora(int Tentativas) {
  // Zero or a negative count still makes one attempt: LerStatusImpressora(0) or (-5) reads once
  // and logs "( 1 )".
  const int tentativas = std::max(Tentativas, 1);
  GravarLog("LerStatusImpressora( " + std::to_string(tentativas) + " )");

  escpos::TPosPrinterStatus Result;
  auto logarResultado = [&] {
    const std::string nomes = NomesStatus(Result);
    if (!nomes.empty()) GravarLog("   " + nomes);
  };

  // A write-only port is answered with stApenasEscrita alone, before any activation, so the engine
  // and the port stay as they were.
  if (!PodeLerDaPorta()) {
    Result = escpos::TPosPrinterStatus{escpos::stApenasEscrita};
    logarResultado();
    return Result;
  }

  // The prior activity is captured before Ativar so restaurar can put it back; with ControlePorta
  // set the port is closed afterwards even when the engine stays active.
  const bool estavaAtivo = FAtivo;
  auto restaurar = [&] {
    SetAtivo(estavaAtivo);
    if (ControlePorta) DesativarPorta();
  };
  try {
    Ativar();
    AtivarPorta();
    for (int i = 0; i < tentativas; ++i) {
      // Each attempt starts from an empty set, so members from a failed attempt do not carry into
      // the next; if every attempt has stErroLeitura, the last one is returned.
      Result.Clear();
      FPosPrinter->LerStatus(Result);
      if (!Result.Contains(escpos::stErroLeitura)) break;
    }
    // The inversion is applied once, after the retries: a present stGavetaAberta is removed and an
    // absent one is added.
    if (FConfigGaveta->SinalInvertido) {
      if (Result.Contains(escpos::stGavetaAberta))
        Result.Exclude(escpos::stGavetaAberta);
      else
        Result.Include(escpos::stGavetaAberta);
    }
  } catch (...) {
    // Errors raised while restoring are swallowed so the caller gets the read error, after
    // activity has been put back as far as possible.
    try {
      restaurar();
    } catch (...) {
      // the first error is the one to report
    }
    logarResultado();
    throw;
  }
  // On the success path a restore failure is logged with the status read and then propagates, and
  // the status is not returned.
  try {
    restaurar();
  } catch (...) {
    logarResultado();
    throw;
  }
  logarResultado();
  return Result;
}

// The port check sits inside the try, so its exception on a write-only port also passes through
// restoration.
std::string TPosPrinter::LerInfoImpressora() {
  GravarLog("LerInfoImpressora");
  std::string Result;
  const bool estavaAtivo = FAtivo;
  auto restaurar = [&] {
    SetAtivo(estavaAtivo);
    if (ControlePorta) DesativarPorta();
  };
  try {
    VerificaPodeLerDaPorta();
    Ativar();
    AtivarPorta();
    Result = FPosPrinter->LerInfo();
    if (!Result.empty()) GravarLog("   " + Result, true);
  } catch (...) {
    try {
      restaurar();
    } catch (...) {
      // the first error is the one to report
    }
    throw;
  }
  restaurar();
  return Result;
}

// Fills all four capability caches from one information read: -1 each on a write-only port,
// otherwise each value from its name=value line.
void TPosPrinter::LerInfoDispositivos() {
  if (!PodeLerDaPorta()) {
    FTemGuilhotina = FTemCheque = FTemAutenticacao = FTemMICR = -1;
    return;
  }
  const std::string info = LerInfoImpressora();
  int guilhotina = 0, cheque = 0, autenticacao = 0, micr = 0;
  bool vistos[4] = {false, false, false, false};
  size_t ini = 0;
  // Lines split on CR or LF; the <= lets the text after the last separator be read, and an empty
  // text gives one empty pass. Example: "Guilhotina=1\n MICR=0\n" gives guilhotina 1, micr 0, and
  // 0 for the missing cheque and autenticacao.
  while (ini <= info.size()) {
    size_t fim = info.find_first_of("\r\n", ini);
    if (fim == std::string::npos) fim = info.size();
    const std::string_view linha(info.data() + ini, fim - ini);
    const size_t igual = linha.find('=');
    if (igual != std::string_view::npos) {
      const std::string_view nome = linha.substr(0, igual);
      const std::string_view valor = linha.substr(igual + 1);
      // Names as the command sets write them; the first line of a name counts.
      auto ler = [&](const char* ANome, int& AValor, bool& AVisto) {
        if (!AVisto && nome == ANome) {
          AValor = LerInteiroDef(valor, 0);
          AVisto = true;
        }
      };
      ler("Guilhotina", guilhotina, vistos[0]);
      ler("Cheque", cheque, vistos[1]);
      ler("Autenticacao", autenticacao, vistos[2]);
      // The leading space is part of the name matched, so "MICR=1" without it is not read.
      ler(" MICR", micr, vistos[3]);
    }
    ini = fim + 1;
  }
  FTemGuilhotina = guilhotina;
  FTemCheque = cheque;
  FTemAutenticacao = autenticacao;
  FTemMICR = micr;
}

// A value below -1 marks the caches as unread; whichever of the four getters runs first fills all
// four with a single read.
int TPosPrinter::TemGuilhotina() {
  if (FTemGuilhotina < -1) LerInfoDispositivos();
  return FTemGuilhotina;
}

int TPosPrinter::TemCheque() {
  if (FTemCheque < -1) LerInfoDispositivos();
  return FTemCheque;
}

int TPosPrinter::TemAutenticacao() {
  if (FTemAutenticacao < -1) LerInfoDispositivos();
  return FTemAutenticacao;
}

int TPosPrinter::TemMICR() {
  if (FTemMICR < -1) LerInfoDispositivos();
  return FTemMICR;
}

// The port's time-out and send interval are overridden for this exchange and put back on both the
// normal and the exception path.
AnsiString TPosPrinter::TxRx(const AnsiString& ACmd, uint8_t BytesToRead, int ATimeOut,
                             bool WaitForTerminator) {
  // A read in the middle of a status exchange may have closed a port under
  // port control (capabilities read on first use); exchanges need it open.
  AtivarPorta();
  FDevice->Limpar();
  if (LogAtivo()) GravarLog("TX -> " + ACmd, true);

  // A zero time-out means the port's own, and on TCP it is raised to TimeOutMinimoTCP. Example:
  // port 300 ms with minimum 1500 gives 1500; a minimum of 100 keeps 300.
  int timeOut = ATimeOut == 0 ? FDevice->TimeOutMilissegundos() : ATimeOut;
  if (FDevice->IsTCPPort()) timeOut = std::max(timeOut, TimeOutMinimoTCP);

  const int timeOutAnterior = FDevice->TimeOutMilissegundos();
  const int intervaloAnterior = FDevice->SendBytesInterval;
  AnsiString Result;
  try {
    FDevice->SetTimeOutMilissegundos(timeOut);
    if (!ACmd.empty()) {
      FDevice->SendBytesInterval = 0;
      FDevice->EnviaString(ACmd);
      std::this_thread::sleep_for(kPausaAposEnvio);
    }
    // With WaitForTerminator, BytesToRead is taken as the terminator byte and the read has no
    // fixed count; otherwise it is the number of bytes to read.
    if (WaitForTerminator)
      Result = FDevice->LeString(timeOut, 0, AnsiString(1, static_cast<char>(BytesToRead)));
    else
      Result = FDevice->LeString(timeOut, BytesToRead, "");
  } catch (...) {
    FDevice->SetTimeOutMilissegundos(timeOutAnterior);
    FDevice->SendBytesInterval = intervaloAnterior;
    throw;
  }
  FDevice->SetTimeOutMilissegundos(timeOutAnterior);
  FDevice->SendBytesInterval = intervaloAnterior;
  // Exchanges are counted only when the read returns; an empty answer counts as an exchange but
  // not as an answered one.
  ++FTrocas;
  if (!Result.empty()) ++FTrocasRespondidas;
  if (LogAtivo()) GravarLog("RX <- " + Result, true);
  return Result;
}

}  // namespace pos::posprinter
