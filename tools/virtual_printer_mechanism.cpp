#include "tools/virtual_printer_mechanism.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace pos::tools {

namespace {

// GS ( H pL pH fn m with pL pH = 6 0, fn = 48 and m = 48: the process-ID
// request; its four ID bytes follow.
const AnsiString kPedidoId("\x1D\x28\x48\x06\x00\x30\x30", 7);
constexpr size_t kTamanhoPedidoId = 11;

bool MudouNaMascara(const AnsiString& AAntes, const AnsiString& ADepois, const AnsiString& AMascara) {
  if (AAntes.size() != ADepois.size()) return true;
  for (size_t i = 0; i < ADepois.size() && i < AMascara.size(); ++i)
    if ((AAntes[i] ^ ADepois[i]) & AMascara[i]) return true;
  return false;
}

}  // namespace

TMecanismo::TMecanismo(TAjustesMecanismo AAjustes)
    : FAjustes(AAjustes), FComandosEpson(!StatusAutomatico(AAjustes.Modelo, {}).empty()) {
  if (FAjustes.TamanhoBuffer == 0) FAjustes.TamanhoBuffer = 1;
}

TSensores TMecanismo::Sensores() const {
  const TSensores fixa = SensoresDe(FAjustes.CondicaoFixa);
  return {FSemPapel || fixa.SemPapel, FTampaAberta || fixa.TampaAberta};
}

// ---- Switches ---------------------------------------------------------------------

void TMecanismo::SetSemPapel(bool ASem) {
  if (FSemPapel == ASem) return;
  FSemPapel = ASem;
  StatusMudou();
}

void TMecanismo::SetTampaAberta(bool AAberta) {
  if (FTampaAberta == AAberta) return;
  FTampaAberta = AAberta;
  StatusMudou();
}

size_t TMecanismo::Desligar() {
  if (!FLigada) return 0;
  FLigada = false;
  const size_t perdidos = FNoBuffer;
  FBuffer.clear();
  FNoBuffer = 0;
  // Every job not finished yet had bytes in the buffer or an open
  // connection: what of it is on paper is all there will be.
  for (TJobEmCurso& j : FJobs) j.Job.Interrompido = true;
  if (FConexao != 0) Desconectou();
  FAsb = 0;
  FCauda.clear();
  FImprimia = false;
  FSaida.clear();
  Finalizar();
  return perdidos;
}

void TMecanismo::Ligar() { FLigada = true; }

// ---- The connection -------------------------------------------------------------------

void TMecanismo::Conectou() {
  if (!FLigada || FConexao != 0) return;
  FConexao = ++FUltimoId;
  FRespostas.emplace(FAjustes.Modelo, Sensores());
  FJobs.push_back({FConexao, {}});
}

size_t TMecanismo::Espaco() const {
  if (!FLigada || FConexao == 0) return 0;
  return FAjustes.TamanhoBuffer - std::min(FNoBuffer, FAjustes.TamanhoBuffer);
}

AnsiString TMecanismo::Receber(const AnsiString& ABytes) {
  if (!FLigada || FConexao == 0 || ABytes.empty()) return {};
  const AnsiString respostas = FRespostas->Receber(ABytes);
  if (FBuffer.empty() || FBuffer.back().Id != FConexao) FBuffer.push_back({FConexao, {}});
  FBuffer.back().Dados += ABytes;
  FNoBuffer += ABytes.size();
  return respostas;
}

void TMecanismo::Desconectou() {
  if (FConexao == 0) return;
  if (TJobEmCurso* j = JobDe(FConexao)) j->Job.PedidosDeStatus = FRespostas->Respondidas();
  FRespostas.reset();
  // Automatic status back goes to the host that asked for it, over its
  // connection; with that gone there is no one to tell.
  if (FAsbId == FConexao) FAsb = 0;
  FConexao = 0;
  FSaida.clear();
  Finalizar();
}

// ---- The head ---------------------------------------------------------------------------

bool TMecanismo::PodeImprimir() const { return FLigada && !FSemPapel && !FTampaAberta; }

void TMecanismo::Imprimir(TRelogio::time_point AAgora) {
  if (!PodeImprimir() || FNoBuffer == 0) {
    FImprimia = false;
    return;
  }
  size_t n = FNoBuffer;
  if (FAjustes.BytesPorSegundo > 0) {
    if (!FImprimia) {
      FImprimia = true;
      FCredito = 0;
      FUltimoPasso = AAgora;
      return;
    }
    FCredito += std::chrono::duration<double>(AAgora - FUltimoPasso).count() *
                static_cast<double>(FAjustes.BytesPorSegundo);
    FUltimoPasso = AAgora;
    n = std::min(n, static_cast<size_t>(FCredito));
    FCredito -= static_cast<double>(n);
  }
  while (n > 0) {
    TPedaco& pedaco = FBuffer.front();
    const int id = pedaco.Id;
    const size_t k = std::min(n, pedaco.Dados.size());
    const AnsiString impresso = pedaco.Dados.substr(0, k);
    pedaco.Dados.erase(0, k);
    if (pedaco.Dados.empty()) FBuffer.pop_front();
    FNoBuffer -= k;
    FImpressos += k;
    n -= k;
    if (TJobEmCurso* j = JobDe(id)) j->Job.Bytes += impresso;
    Executar(id, impresso);
  }
  Finalizar();
}

int TMecanismo::Espera() const {
  if (!PodeImprimir() || FNoBuffer == 0) return -1;
  if (FAjustes.BytesPorSegundo == 0 || !FImprimia) return 0;
  const double falta = std::max(0.0, 1.0 - FCredito);
  const double ms = falta * 1000.0 / static_cast<double>(FAjustes.BytesPorSegundo);
  return std::max(1, static_cast<int>(std::ceil(ms)));
}

// The commands the head carries out, found in the bytes it has just
// printed. A command split between two steps is completed by the next one;
// one cut off by the end of its job is dropped.
void TMecanismo::Executar(int AId, const AnsiString& ABytes) {
  if (!FComandosEpson) return;
  if (FCaudaId != AId) FCauda.clear();
  FCaudaId = AId;
  const AnsiString b = FCauda + ABytes;
  FCauda.clear();
  size_t i = 0;
  while (i < b.size()) {
    if (b[i] != 0x1D) {
      ++i;
      continue;
    }
    const size_t resto = b.size() - i;
    if (resto < 3) {
      // GS alone, or GS a / GS ( without what follows yet.
      if (resto == 1 || b[i + 1] == 0x61 || b[i + 1] == 0x28) FCauda = b.substr(i);
      break;
    }
    if (b[i + 1] == 0x61) {  // GS a n
      const int n = static_cast<unsigned char>(b[i + 2]) & 0x0F;
      if (AId == FConexao) {
        FAsb = n;
        FAsbId = AId;
        if (n != 0) {
          FAsbEnviado = StatusAutomatico(FAjustes.Modelo, Sensores());
          FSaida += FAsbEnviado;
        }
      }
      i += 3;
      continue;
    }
    const size_t comparar = std::min(resto, kPedidoId.size());
    if (b.compare(i, comparar, kPedidoId, 0, comparar) == 0) {
      if (resto < kTamanhoPedidoId) {
        FCauda = b.substr(i);
        break;
      }
      if (AId == FConexao) FSaida += AnsiString("\x37\x22", 2) + b.substr(i + 7, 4) + AnsiString(1, '\0');
      i += kTamanhoPedidoId;
      continue;
    }
    ++i;
  }
}

void TMecanismo::StatusMudou() {
  if (FRespostas) FRespostas->SetSensores(Sensores());
  if (FAsb == 0 || FAsbId != FConexao || FConexao == 0) return;
  const AnsiString agora = StatusAutomatico(FAjustes.Modelo, Sensores());
  if (!MudouNaMascara(FAsbEnviado, agora, MascaraStatusAutomatico(FAsb))) return;
  FAsbEnviado = agora;
  FSaida += agora;
}

TMecanismo::TJobEmCurso* TMecanismo::JobDe(int AId) {
  for (TJobEmCurso& j : FJobs)
    if (j.Id == AId) return &j;
  return nullptr;
}

// Jobs end in the order their connections came: the first one is finished
// when its connection has ended and the buffer holds none of its bytes.
void TMecanismo::Finalizar() {
  while (!FJobs.empty()) {
    const int id = FJobs.front().Id;
    if (id == FConexao) break;
    if (!FBuffer.empty() && FBuffer.front().Id == id) break;
    FProntos.push_back(std::move(FJobs.front().Job));
    FJobs.pop_front();
  }
}

AnsiString TMecanismo::TirarSaida() { return std::exchange(FSaida, {}); }

std::vector<TJobImpresso> TMecanismo::TirarJobs() { return std::exchange(FProntos, {}); }

}  // namespace pos::tools
