// A private ERP database for one test: created on the test MariaDB server
// (scripts/servers/mariadb), filled with the ERP schema of db/erp_schema.sql
// and dropped again at the end. The name holds the process id and a counter,
// so tests running in parallel never share a database.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "db/database.h"

#ifndef POS_SOURCE_DIR
#error "POS_SOURCE_DIR must name the project's source folder"
#endif

class TBancoErpTeste {
 public:
  // Throws std::runtime_error naming what is missing when the server's
  // variables are not set: the tests need the server that scripts/test starts.
  TBancoErpTeste() {
    FServidor = ParametrosDoServidor();
    static int contador = 0;
    FNome = "erp_t" + std::to_string(::getpid()) + "_" + std::to_string(++contador);
    pos::db::TDbConnection raiz(FServidor);
    raiz.Execute("drop database if exists " + FNome);
    raiz.Execute("create database " + FNome + " character set utf8mb4");
    FParams = FServidor;
    FParams.Database = FNome;
    FAdmin.Configure(FParams);
    pos::db::TDbScriptRunner script(FAdmin);
    script.SetScript(LerArquivo(std::string(POS_SOURCE_DIR) + "/db/erp_schema.sql"));
    script.Execute();
    // Runs as on a kitchen whose ERP keeps quantities as DECIMAL.
    const char* tipo = std::getenv("POS_TEST_ERP_QUANTIDADE");
    if (tipo != nullptr && *tipo != 0) QuantidadesComo(tipo);
  }
  ~TBancoErpTeste() {
    FAdmin.Disconnect();
    try {
      pos::db::TDbConnection raiz(FServidor);
      raiz.Execute("drop database if exists " + FNome);
    } catch (const std::exception&) {
    }
  }
  TBancoErpTeste(const TBancoErpTeste&) = delete;
  TBancoErpTeste& operator=(const TBancoErpTeste&) = delete;

  const std::string& Nome() const { return FNome; }
  // Settings that reach this database.
  const pos::db::TDbConnectionParams& Params() const { return FParams; }
  // A connection of the test's own, beside the one under test.
  pos::db::TDbConnection& Admin() { return FAdmin; }
  uint64_t Exec(const std::string& sql) { return FAdmin.Execute(sql); }
  std::string Valor(const std::string& sql) { return pos::db::DbSelectValue(FAdmin, sql); }
  // The item's quantity columns as the given column type ("DECIMAL(10,3)").
  void QuantidadesComo(const std::string& tipo) {
    Exec("alter table items_atendimento modify quantidade " + tipo + " null, modify entregue " +
         tipo + " null default 0");
  }

  static pos::db::TDbConnectionParams ParametrosDoServidor() {
    pos::db::TDbConnectionParams p;
    p.HostName = Variavel("POS_TEST_MYSQL_HOST");
    p.Port = std::stoi(Variavel("POS_TEST_MYSQL_PORT"));
    p.User = Variavel("POS_TEST_MYSQL_USER");
    p.Password = Variavel("POS_TEST_MYSQL_PASSWORD");
    const char* socket = std::getenv("POS_TEST_MYSQL_SOCKET");
    if (socket != nullptr) p.Socket = socket;
    return p;
  }

 private:
  static std::string Variavel(const char* nome) {
    const char* v = std::getenv(nome);
    if (v == nullptr || *v == 0) {
      throw std::runtime_error(std::string(nome) +
                               " is not set: these tests need the MariaDB server that "
                               "scripts/test starts (scripts/servers/mariadb)");
    }
    return v;
  }
  static std::string LerArquivo(const std::string& caminho) {
    std::ifstream f(caminho, std::ios::binary);
    if (!f) throw std::runtime_error("cannot read " + caminho);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
  }

  pos::db::TDbConnectionParams FServidor;
  pos::db::TDbConnectionParams FParams;
  std::string FNome;
  pos::db::TDbConnection FAdmin;
};
