// The window as the dispatch sees it, held in plain fields: what the
// operator set, and what the dispatch showed and switched.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "dispatch/counter_status.h"
#include "dispatch/window_port.h"

class TJanelaTeste : public pos::dispatch::TJanelaControle {
 public:
  std::string empresa = "1";
  std::string impressora[6];
  std::string modelo[6];
  bool agruparMesa[6] = {};
  bool agruparDelivery[6] = {};

  // Every cycle's report, and the text of each fault the moment it appeared
  // (what the window notifies the operator of).
  std::vector<pos::dispatch::TRelatorioCiclo> relatorios;
  std::vector<std::string> avisos;
  bool timerAtivo = true;
  int eventosProcessados = 0;
  // Runs when the dispatch lets the window handle its events.
  std::function<void()> aoProcessarEventos;

  std::string Empresa() const override { return empresa; }
  std::string Impressora(int balcao) const override { return impressora[balcao]; }
  std::string Modelo(int balcao) const override { return modelo[balcao]; }
  bool AgruparMesa(int balcao) const override { return agruparMesa[balcao]; }
  bool AgruparDelivery(int balcao) const override { return agruparDelivery[balcao]; }
  void RelatarCiclo(const pos::dispatch::TRelatorioCiclo& relatorio) override {
    relatorios.push_back(relatorio);
    for (const auto& f : relatorio.Novas) avisos.push_back(f.Texto);
    for (const auto& a : relatorio.Avisos) avisos.push_back(a);
  }
  // The last cycle's error ("" when it ran to its end) and a counter's state.
  std::string ErroCiclo() const { return relatorios.empty() ? "" : relatorios.back().Erro; }
  const pos::dispatch::TEstadoBalcao& Balcao(int n) const {
    return relatorios.back().Balcoes.at(static_cast<size_t>(n - 1));
  }
  void ProcessarEventos() override {
    ++eventosProcessados;
    if (aoProcessarEventos) aoProcessarEventos();
  }
  void AtivarTimer(bool ativo) override { timerAtivo = ativo; }
};
