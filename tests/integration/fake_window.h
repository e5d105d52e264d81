// The window as the dispatch sees it, held in plain fields: what the
// operator set, and what the dispatch showed and switched.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "dispatch/window_port.h"

class TJanelaTeste : public TJanelaControle {
 public:
  std::string empresa = "1";
  std::string impressora[6];
  std::string modelo[6];
  bool agruparMesa[6] = {};
  bool agruparDelivery[6] = {};

  std::vector<std::string> mensagens;
  std::vector<std::string> erros;
  bool timerAtivo = true;
  int eventosProcessados = 0;
  // Runs when the dispatch lets the window handle its events.
  std::function<void()> aoProcessarEventos;

  std::string Empresa() const override { return empresa; }
  std::string Impressora(int balcao) const override { return impressora[balcao]; }
  std::string Modelo(int balcao) const override { return modelo[balcao]; }
  bool AgruparMesa(int balcao) const override { return agruparMesa[balcao]; }
  bool AgruparDelivery(int balcao) const override { return agruparDelivery[balcao]; }
  void MostrarMensagem(const std::string& texto) override { mensagens.push_back(texto); }
  void MostrarErro(const std::string& texto) override { erros.push_back(texto); }
  void ProcessarEventos() override {
    ++eventosProcessados;
    if (aoProcessarEventos) aoProcessarEventos();
  }
  void AtivarTimer(bool ativo) override { timerAtivo = ativo; }
};
