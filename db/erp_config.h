// The controller's configuration file ERP.INI: the database connection, the
// company number, the polling switch and, per counter, the printer queue, the
// printer model and the two grouping switches.
//
// File format: an INI file in Windows-1252 (it is shared with Windows tools),
// sections and keys matched without regard to case, lines ending in CR LF,
// "KEY=value" without blanks around "=". Booleans are written 1 or 0 and read
// as integers, any value other than 0 meaning true. Writing keeps every other
// section and key of an existing file and its order, updates our keys in
// place and appends missing ones in the order below; the file is replaced
// atomically and left readable by its owner only (0600), because it holds
// the database password (scrambled, not encrypted).
//
// Entries, in the order in which they are written:
//   [ENTREGA ATENDIMENTO] TIMER
//   [MONITOR]             DATABASE HOST LOGIN PASSWORD PORT EMPRESA
//   [IMPRESSORAS]         OUTRAS TIPO OUTRAS2 TIPO2 ... OUTRAS5 TIPO5
//   [ENTREGA ATENDIMENTO] MESA1..MESA5 DELIVERY1..DELIVERY5
//
// Errors: reading never fails (a missing file or key gives its default);
// writing throws EErpConfig, before anything is written, when a value cannot
// be stored faithfully (see GravarErpIni), and std::runtime_error naming the
// path when the file system refuses.
#pragma once

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/database.h"

namespace pos::db {

class EErpConfig : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The preparation counters, "Balcão 1" to "Balcão 5": each has its printer
// settings in this file, a group box in the window and its own selections
// in every polling cycle.
inline constexpr int kNumeroBalcoes = 5;

// The label of counter Balcao's printer-queue field, as the window shows it
// and ValoresInvalidos names it: "Impressora", but "Impressão" on counter 5,
// whose box has always read so.
const char* RotuloImpressoraBalcao(int Balcao);

// One counter ("Balcão N").
struct TErpBalcao {
  std::string Impressora;       // printer queue name (OUTRAS, OUTRAS2 ...)
  std::string Modelo;           // printer model name (TIPO, TIPO2 ...)
  bool AgrupaMesa = false;      // group table orders (MESA1 ...)
  bool AgrupaDelivery = false;  // group the other orders (DELIVERY1 ...)
};

// Every setting of the file, with the defaults of a missing file. Text is
// UTF-8; the password is held in clear here and scrambled only in the file.
struct TErpConfig {
  bool Timer = false;                // TIMER: polling switched on
  std::string Database = "ERP";      // DATABASE
  std::string Host = "LOCALHOST";    // HOST
  std::string Login = "caixa";       // LOGIN
  std::string Password;              // PASSWORD
  std::string Port = "3306";         // PORT (a whole number, kept as typed)
  std::string Empresa = "1";         // EMPRESA (a whole number, kept as typed)
  std::array<TErpBalcao, kNumeroBalcoes> Balcoes;  // counter n at [n - 1]

  bool operator==(const TErpConfig&) const = default;
};
inline bool operator==(const TErpBalcao& A, const TErpBalcao& B) {
  return A.Impressora == B.Impressora && A.Modelo == B.Modelo &&
         A.AgrupaMesa == B.AgrupaMesa && A.AgrupaDelivery == B.AgrupaDelivery;
}

// The working directory followed by "/ERP.INI".
std::string ErpIniPath();

// Reads the file; every setting missing from it (or the whole file) takes
// its default. The password is unscrambled with Desencripta.
TErpConfig LerErpIni(const std::string& Arquivo = ErpIniPath());

// Writes every entry, in the order above. The models are written in upper
// case (the struct is not changed). Refused with EErpConfig, naming the key,
// when a value holds a character that Windows-1252 lacks or a line break or
// zero byte, and for the password also when it is longer than 255 characters
// or when a scrambled byte would be a line break, a zero byte or a blank at
// either end of the value, or the value would begin and end with a double
// quote (the readers of the format would lose them).
void GravarErpIni(const TErpConfig& Config, const std::string& Arquivo = ErpIniPath());

// Writes TIMER alone, keeping every other entry of the file as it is (the
// polling switch is stored as soon as the operator flips it). Creates the
// file when it is missing; throws std::runtime_error naming the path when
// the file cannot be read or written, and then writes nothing.
void GravarTimerErpIni(bool Timer, const std::string& Arquivo = ErpIniPath());

// A setting that cannot be used or saved: the field as the window labels it
// ("Port", "Balcão 3, Impressora"), the entry as the file names it
// ("[MONITOR] PORT") and why ("'45132x' não é um número inteiro válido").
struct TValorInvalido {
  std::string Campo;
  std::string Chave;
  std::string Motivo;
};

// Every setting of Config that cannot be used or saved, in the window's
// order: a port that is not a whole number from 1 to 65535, a company number
// that is not a whole number, and any value GravarErpIni would refuse. Empty
// when everything can be saved and used.
std::vector<TValorInvalido> ValoresInvalidos(const TErpConfig& Config);

// The password scrambling: every Windows-1252 byte XOR the constant below,
// at most the first 255 bytes. Both directions are the same operation, so
// Desencripta(Encripta(s)) == s. Text in and out is UTF-8 (the scrambled
// text may hold C1 control characters, one per byte 0x80..0x9F that
// Windows-1252 leaves undefined). Throws EErpConfig for a character outside
// Windows-1252.
constexpr unsigned char ChaveSenhaErpIni = 0xA5;
std::string Encripta(const std::string& Texto);
std::string Desencripta(const std::string& Texto);

// Why the password cannot be written to the file, or "" when it can.
std::string MotivoSenhaNaoArmazenavel(const std::string& Senha);

// The connection settings of the file: host, port (converted), database,
// user and password. Throws EErpConfig naming the field, "Port: '<text>'
// não é um número inteiro válido" or "Port: fora do intervalo de 1 a 65535:
// <text>", when the port cannot be used.
TDbConnectionParams ParametrosConexao(const TErpConfig& Config);

// How the controller paces itself and how long it waits, from the optional
// section [CONTROLE] (kept by GravarErpIni as it finds it; the window does
// not show it). A kitchen keeps the defaults; tests and slow sites set:
//   INTERVALO_MS           milliseconds between polling cycles
//   TEMPO_LIMITE_BANCO     seconds a database read or write may take
//                          (connecting: at most 10 of them)
//   TEMPO_LIMITE_IMPRESSAO seconds each request to the print server may take
//   ALERTA_RETIDO          seconds a job may wait in a printer queue before
//                          its counter is shown as failing
//   SONDA_MS               milliseconds between the light checks for new
//                          items between cycles (0: none, only the cycles)
//   EXCLUSIVO              1: only one controller per database and company
//                          prints, the others wait; 0: every one prints
// A value that is not a whole number in its range keeps the default and is
// reported in Erros ("ERP.INI, [CONTROLE] INTERVALO_MS: ..."); reading
// never throws.
struct TAjustesControle {
  int IntervaloMs = 10000;
  int TempoLimiteBanco = 15;
  int TempoLimiteImpressao = 10;
  int AlertaRetido = 120;
  int SondaMs = 1000;
  bool Exclusivo = true;
  std::vector<std::string> Erros;
};
TAjustesControle LerAjustesControle(const std::string& Arquivo = ErpIniPath());

// A whole decimal number, blanks around it allowed; EErpConfig otherwise.
int64_t TextoParaInteiro(const std::string& Texto);

}  // namespace pos::db
