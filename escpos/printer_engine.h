// What a command set may read from, or ask of, the printer engine that owns
// it. The engine implements this interface; the command sets see nothing
// else of it, so this folder does not depend on the engine's folder.
//
// Ownership: the engine owns its command set and the five configuration
// records; a command set keeps a non-owning pointer to its engine.
#pragma once

#include <cstdint>

#include "escpos/pos_types.h"
#include "text/text_utils.h"

namespace pos::escpos {

// Alignment the engine believes to be in force.
enum TPosTipoAlinhamento { alEsquerda, alCentro, alDireita };

// Configuration records, defined in escpos/command_set.h. The engine owns
// them; command sets read them at call time (one model also writes
// ConfigQRCode.LarguraModulo), so the engine hands out references.
class TConfigBarras;
class TConfigQRCode;
class TConfigLogo;
class TConfigGaveta;
class TConfigModoPagina;

class TPosPrinterEngine {
 public:
  virtual ~TPosPrinterEngine() = default;

  // ---- State the command sets read ----------------------------------------

  // Font attributes believed to be switched on at the printer.
  virtual TPosFonte FonteStatus() const = 0;
  virtual TPosTipoAlinhamento Alinhamento() const = 0;
  virtual TPosPaginaCodigo PaginaDeCodigo() const = 0;
  // Line spacing handed to the printer at initialisation; 0 = model default.
  virtual uint8_t EspacoEntreLinhas() const = 0;
  // Characters per line in the normal font; a model that learns the real
  // width from the printer writes it back.
  virtual int ColunasFonteNormal() const = 0;
  virtual void SetColunasFonteNormal(int AValue) = 0;

  virtual TConfigBarras& ConfigBarras() = 0;
  virtual TConfigQRCode& ConfigQRCode() = 0;
  virtual TConfigLogo& ConfigLogo() = 0;
  virtual TConfigGaveta& ConfigGaveta() = 0;
  virtual TConfigModoPagina& ConfigModoPagina() = 0;

  // ---- Activity --------------------------------------------------------------

  virtual bool Ativo() const = 0;
  // Writing true activates the engine (opens the port), false deactivates
  // it; writing the current value does nothing. Errors of the port pass.
  virtual void SetAtivo(bool AValue) = 0;

  // ---- Capabilities, read from the printer on first use ----------------------
  // -2 not read yet, -1 cannot be read on this port, 0 or more as reported.
  // Reading one may exchange bytes with the printer (and so may throw).

  virtual int TemGuilhotina() = 0;
  virtual int TemCheque() = 0;
  virtual int TemAutenticacao() = 0;
  virtual int TemMICR() = 0;

  // ---- Port kind ---------------------------------------------------------------

  virtual bool IsSerialPort() const = 0;
  virtual bool IsTCPPort() const = 0;
  // A port driven through a maker's library (hook) rather than a device.
  virtual bool IsDLLPort() const = 0;

  // ---- Exchanges with the printer ----------------------------------------------

  // Sends ACmd (nothing when empty) and reads the answer: when
  // WaitForTerminator is true, up to the one-byte terminator whose value is
  // BytesToRead; otherwise BytesToRead bytes. ATimeOut 0 means the port's
  // own time-out. What comes back on a time-out (a short or empty answer, or
  // an exception) is the port's decision; command sets handle both.
  virtual AnsiString TxRx(const AnsiString& ACmd, uint8_t BytesToRead, int ATimeOut,
                          bool WaitForTerminator) = 0;

  // Writes bytes to the printer now, through the engine's single exit
  // (initialisation, transmission hook, port control included).
  virtual void EnviarStringDevice(const AnsiString& AString) = 0;
};

}  // namespace pos::escpos
