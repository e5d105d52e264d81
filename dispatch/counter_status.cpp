#include "dispatch/counter_status.h"

#include <algorithm>

namespace pos::dispatch {

namespace {

bool Retido(const device::TEstadoFila& Fila, std::time_t Agora, int AlertaRetido) {
  return Fila.TrabalhosRetidos > 0 && Fila.MaisAntigo != 0 && Agora - Fila.MaisAntigo >= AlertaRetido;
}

std::string Plural(int n, const char* singular, const char* plural) {
  return std::to_string(n) + " " + (n == 1 ? singular : plural);
}

}  // namespace

std::string HoraCurta(std::time_t Momento, std::time_t Agora) {
  std::tm m{}, a{};
  localtime_r(&Momento, &m);
  localtime_r(&Agora, &a);
  char texto[32];
  if (m.tm_year == a.tm_year && m.tm_yday == a.tm_yday) {
    std::strftime(texto, sizeof texto, "%H:%M", &m);
  } else {
    std::strftime(texto, sizeof texto, "%d/%m %H:%M", &m);
  }
  return texto;
}

std::string ProblemaDaFila(const std::string& Fila, const device::TEstadoFila& Estado) {
  std::string p;
  if (Estado.Parada) {
    p = "fila parada no servidor de impressão: os tickets não saem até a fila ser reativada (cupsenable " +
        Fila + ", ou na página de administração do CUPS)";
  }
  if (!Estado.AceitaTrabalhos) {
    if (!p.empty()) p += "; ";
    p += "a fila recusa trabalhos: nenhum ticket entra até ela voltar a aceitar (cupsaccept " + Fila +
         ", ou na página de administração do CUPS)";
  }
  return p;
}

bool TEstadoBalcao::Falhando(std::time_t Agora, int AlertaRetido) const {
  if (!Problema.empty() || !ErroEstadoFila.empty()) return true;
  if (!EstadoFila) return false;
  return EstadoFila->Parada || !EstadoFila->AceitaTrabalhos || Retido(*EstadoFila, Agora, AlertaRetido);
}

std::string TEstadoBalcao::Linha(std::time_t Agora, int AlertaRetido) const {
  const std::string Nome = "Balcão " + std::to_string(Balcao);
  if (Fila.empty() && Problema.empty() && ItensAguardando == 0) return Nome + ": sem fila configurada";

  const std::string ProblemaFila = EstadoFila ? ProblemaDaFila(Fila, *EstadoFila) : "";
  std::string l = Nome + " — " + (Fila.empty() ? "sem fila" : Fila) + " (" +
                  (Modelo.empty() ? "sem modelo" : Modelo) + "): ";
  if (!Problema.empty()) {
    l += Problema;
  } else if (!ProblemaFila.empty()) {
    // Jobs go into a stopped queue without complaint: its state is the only
    // sign that nothing comes out.
    l += ProblemaFila;
  } else if (!Verificado) {
    l += "não verificado no último ciclo";
  } else {
    l += "ok";
  }
  if (ItensAguardando > 0) {
    l += "; " + Plural(ItensAguardando, "item aguardando", "itens aguardando");
    if (!AguardandoDesde.empty()) l += " desde " + AguardandoDesde;
  }
  if (!ErroEstadoFila.empty() && ErroEstadoFila != Problema) l += "; estado da fila: " + ErroEstadoFila;
  if (EstadoFila) {
    if (!Problema.empty() && !ProblemaFila.empty()) l += "; " + ProblemaFila;
    if (!EstadoFila->Mensagem.empty()) l += "; impressora: " + EstadoFila->Mensagem;
    if (EstadoFila->TrabalhosRetidos > 0) {
      // A job just handed over is on its way; one that stays is held.
      const bool retido = Retido(*EstadoFila, Agora, AlertaRetido);
      l += "; " + (retido ? Plural(EstadoFila->TrabalhosRetidos, "trabalho retido na fila",
                                   "trabalhos retidos na fila")
                          : Plural(EstadoFila->TrabalhosRetidos, "trabalho na fila", "trabalhos na fila"));
      if (EstadoFila->MaisAntigo != 0) l += " desde " + HoraCurta(EstadoFila->MaisAntigo, Agora);
      if (retido) l += " (impressora desligada ou sem papel?)";
    }
  }
  return l;
}

std::vector<TRelatorioCiclo::TFalha> TRelatorioCiclo::Falhas() const {
  std::vector<TFalha> f;
  if (!Erro.empty()) f.push_back({"ciclo:" + Erro, Erro, 0});
  for (const TEstadoBalcao& b : Balcoes) {
    if (!b.Falhando(Fim, AlertaRetido)) continue;
    // The key names the kind of fault, not its counts, so that a growing
    // number of waiting items is not a new fault.
    // A queue that is missing is the same fault whether a ticket found it
    // out or the queue's state did.
    std::string Chave = "balcao" + std::to_string(b.Balcao) + ":";
    if (b.ServidorInacessivel) {
      Chave += "servidor de impressão";
    } else if (!b.Problema.empty()) {
      Chave += b.Problema;
    } else if (!b.ErroEstadoFila.empty()) {
      Chave += b.ErroEstadoFila;
    } else {
      // Jobs pile up in a stopped queue: that is still the stop, not a
      // second fault, until the queue runs again.
      Chave += "fila";
      if (b.EstadoFila->Parada) Chave += ":parada";
      if (!b.EstadoFila->AceitaTrabalhos) Chave += ":recusa";
      if (!b.EstadoFila->Parada && b.EstadoFila->AceitaTrabalhos) Chave += ":retidos";
    }
    f.push_back({Chave, b.Linha(Fim, AlertaRetido), b.Balcao});
  }
  return f;
}

void TMemoriaFalhas::Comparar(TRelatorioCiclo& Relatorio) {
  std::vector<TRelatorioCiclo::TFalha> Atuais = Relatorio.Falhas();
  auto Contem = [](const std::vector<TRelatorioCiclo::TFalha>& Lista, const std::string& Chave) {
    return std::any_of(Lista.begin(), Lista.end(), [&](const auto& f) { return f.Chave == Chave; });
  };
  Relatorio.Novas.clear();
  Relatorio.Resolvidas.clear();
  for (const auto& f : Atuais) {
    if (!Contem(FAnteriores, f.Chave)) Relatorio.Novas.push_back(f);
  }
  auto Falhando = [&Atuais](int Balcao) {
    return std::any_of(Atuais.begin(), Atuais.end(), [&](const auto& f) { return f.Balcao == Balcao; });
  };
  for (const auto& f : FAnteriores) {
    if (Contem(Atuais, f.Chave)) continue;
    // A counter still failing otherwise has not recovered.
    if (f.Balcao != 0 && Falhando(f.Balcao)) continue;
    Relatorio.Resolvidas.push_back(f);
  }
  FAnteriores = std::move(Atuais);
}

}  // namespace pos::dispatch
