// A scripted printer engine for command-set tests: plain fields for the
// state a command set reads, and a TxRx that answers from a queue of
// replies. A reply may be an exception, to exercise time-outs and closed
// ports; an exhausted script throws too. Every exchange and every direct
// send is recorded.
#pragma once

#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "escpos/command_set.h"
#include "escpos/printer_engine.h"

class TTestEngine : public pos::escpos::TPosPrinterEngine {
 public:
  struct TTroca {
    pos::AnsiString Cmd;
    uint8_t BytesToRead;
    int TimeOut;
    bool WaitForTerminator;
  };

  // ---- Script --------------------------------------------------------------
  void Responder(const pos::AnsiString& AReply) { FReplies.push_back({AReply, false}); }
  // The next exchange throws std::runtime_error with this message.
  void Falhar(const std::string& AMessage = "Timeout") { FReplies.push_back({AMessage, true}); }
  int RespostasPendentes() const { return static_cast<int>(FReplies.size()); }

  // ---- Plain state ------------------------------------------------------------
  pos::escpos::TPosFonte Fonte{pos::escpos::ftNormal};
  pos::escpos::TPosTipoAlinhamento Alinhado = pos::escpos::alEsquerda;
  pos::escpos::TPosPaginaCodigo Pagina = pos::escpos::pc850;
  uint8_t Espaco = 0;
  int Colunas = 48;
  bool EstaAtivo = false;
  int Guilhotina = -1, Cheque = -1, Autenticacao = -1, MICR = -1;
  bool Serial = false, TCP = false, DLL = false;

  pos::escpos::TConfigBarras Barras;
  pos::escpos::TConfigQRCode QRCode;
  pos::escpos::TConfigLogo Logo;
  pos::escpos::TConfigGaveta Gaveta;
  pos::escpos::TConfigModoPagina ModoPagina;

  // ---- Record of what the command set asked ---------------------------------------
  std::vector<TTroca> Trocas;
  std::vector<pos::AnsiString> Enviados;
  int AtivacoesPedidas = 0;

  // ---- TPosPrinterEngine ----------------------------------------------------------
  pos::escpos::TPosFonte FonteStatus() const override { return Fonte; }
  pos::escpos::TPosTipoAlinhamento Alinhamento() const override { return Alinhado; }
  pos::escpos::TPosPaginaCodigo PaginaDeCodigo() const override { return Pagina; }
  uint8_t EspacoEntreLinhas() const override { return Espaco; }
  int ColunasFonteNormal() const override { return Colunas; }
  void SetColunasFonteNormal(int AValue) override { Colunas = AValue; }

  pos::escpos::TConfigBarras& ConfigBarras() override { return Barras; }
  pos::escpos::TConfigQRCode& ConfigQRCode() override { return QRCode; }
  pos::escpos::TConfigLogo& ConfigLogo() override { return Logo; }
  pos::escpos::TConfigGaveta& ConfigGaveta() override { return Gaveta; }
  pos::escpos::TConfigModoPagina& ConfigModoPagina() override { return ModoPagina; }

  bool Ativo() const override { return EstaAtivo; }
  void SetAtivo(bool AValue) override {
    if (AValue) ++AtivacoesPedidas;
    EstaAtivo = AValue;
  }

  int TemGuilhotina() override { return Guilhotina; }
  int TemCheque() override { return Cheque; }
  int TemAutenticacao() override { return Autenticacao; }
  int TemMICR() override { return MICR; }

  bool IsSerialPort() const override { return Serial; }
  bool IsTCPPort() const override { return TCP; }
  bool IsDLLPort() const override { return DLL; }

  pos::AnsiString TxRx(const pos::AnsiString& ACmd, uint8_t BytesToRead, int ATimeOut,
                       bool WaitForTerminator) override {
    Trocas.push_back({ACmd, BytesToRead, ATimeOut, WaitForTerminator});
    if (FReplies.empty()) throw std::runtime_error("Sem resposta no roteiro de teste");
    TReply r = FReplies.front();
    FReplies.pop_front();
    if (r.Falha) throw std::runtime_error(r.Texto);
    return r.Texto;
  }

  void EnviarStringDevice(const pos::AnsiString& AString) override { Enviados.push_back(AString); }

 private:
  struct TReply {
    pos::AnsiString Texto;
    bool Falha;
  };
  std::deque<TReply> FReplies;
};
