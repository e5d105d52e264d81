// A small RAII layer over the MariaDB/MySQL client library: one connection,
// queries with named parameters whose rows are read by field name, statement
// execution, transactions and a script runner.
//
// Ownership and lifetime
//   - TDbConnection owns the client handle. It connects on demand: the first
//     query opened (or statement executed) after Configure/Disconnect
//     connects with the configured settings. Text crosses the connection as
//     UTF-8 (utf8mb4).
//   - TDbQuery refers to one connection, which must outlive it. Opening a
//     query runs it as a prepared statement with its parameters bound (never
//     pasted into the text) and keeps all of its rows in memory; the
//     statement is released at once, so an open query holds no server
//     resource.
//   - Disconnect() closes every open query of the connection (their rows are
//     dropped; Active() turns false). A lost server connection (server gone,
//     lost during a query) disconnects in the same way, so that the next
//     opening reconnects.
//
// Named parameters
//   ":name" (a letter or "_" after the colon, then letters, digits and "_")
//   outside quotes and comments becomes a "?" of the prepared statement; the
//   same name may occur several times and every occurrence takes the same
//   value. Parameter names are matched without regard to case. A name in the
//   text without a value raises EDbError before anything is sent.
//
// Field-to-text rules (TDbField)
//   NULL is "empty": AsString() gives "", AsInteger()/AsFloat() give 0,
//   AsDateTime() gives day zero (30/12/1899 00:00), AsDateString() gives
//   "30/12/1899" and AsTimeString() "00:00". Non-empty values: integers in
//   decimal; floating point in the shortest general form with a decimal comma
//   (1 -> "1", 0.5 -> "0,5"); dates "dd/mm/yyyy"; times "hh:nn"; date-times
//   "dd/mm/yyyy hh:nn:ss"; text as stored (UTF-8).
//
// Errors
//   Everything here reports failure by throwing EDbError. Errors of the
//   server or of the client library carry their message (mysql_error /
//   mysql_stmt_error) unchanged as what(), with the error number in Codigo().
//   Errors of this layer (unknown field, missing parameter, query not open)
//   carry a Portuguese message and Codigo() 0.
//
// Not thread-safe: one connection and its queries belong to one thread.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace pos::db {

// ---- Errors -----------------------------------------------------------------

class EDbError : public std::runtime_error {
 public:
  explicit EDbError(const std::string& Mensagem, unsigned int Codigo = 0,
                    const std::string& SqlState = "")
      : std::runtime_error(Mensagem), FCodigo(Codigo), FSqlState(SqlState) {}
  // Server or client error number (e.g. 1064 syntax, 2003 cannot connect);
  // 0 for errors of this layer.
  unsigned int Codigo() const { return FCodigo; }
  const std::string& SqlState() const { return FSqlState; }

 private:
  unsigned int FCodigo;
  std::string FSqlState;
};

// ---- Dates and times --------------------------------------------------------

// A calendar date and time of day as the server keeps them. The default value
// is day zero of the date scale, 30/12/1899 00:00:00, which is what an empty
// (NULL) date or time field reads as.
struct TDbDateTime {
  int Ano = 1899;
  int Mes = 12;
  int Dia = 30;
  int Hora = 0;  // may exceed 23 (or be negative) for a TIME interval
  int Minuto = 0;
  int Segundo = 0;
  int Microsegundo = 0;
  bool Negativo = false;  // a negative TIME interval

  static TDbDateTime Date(int Ano, int Mes, int Dia);
  static TDbDateTime Time(int Hora, int Minuto, int Segundo = 0);
  // The local date today at 00:00, and the local date and time now.
  static TDbDateTime Today();
  static TDbDateTime Now();

  bool operator==(const TDbDateTime&) const = default;
};

// "dd/mm/yyyy", "hh:nn", "dd/mm/yyyy hh:nn:ss", "yyyy-mm-dd" (for SQL text
// and for the log row).
std::string FormatDate(const TDbDateTime& D);
std::string FormatTime(const TDbDateTime& D);
std::string FormatDateTime(const TDbDateTime& D);
std::string FormatSqlDate(const TDbDateTime& D);
// Shortest general form (up to 15 significant digits) with a decimal comma:
// 1 -> "1", 0.5 -> "0,5", 2.25 -> "2,25".
std::string FormatFloatGeneral(double Valor);
// Reads "dd/mm/yyyy" (also "d/m/yyyy"); false when the text is empty or not
// a valid date. Only the date part is set in Resultado.
bool TryStrToDate(const std::string& Texto, TDbDateTime& Resultado);

// ---- Parameter values --------------------------------------------------------

// One value bound to a named parameter. Implicit from the usual C++ types so
// that calls read naturally: Params{{"empresa", 1}, {"campo", "X"}}.
class TDbValue {
 public:
  enum TTipo { tvNull, tvInteger, tvFloat, tvText, tvDate, tvTime, tvDateTime };

  TDbValue() = default;  // NULL
  TDbValue(std::nullptr_t) {}
  TDbValue(int V) : FTipo(tvInteger), FInteger(V) {}
  TDbValue(long V) : FTipo(tvInteger), FInteger(V) {}
  TDbValue(long long V) : FTipo(tvInteger), FInteger(V) {}
  TDbValue(unsigned int V) : FTipo(tvInteger), FInteger(V) {}
  TDbValue(unsigned long V) : FTipo(tvInteger), FInteger(static_cast<int64_t>(V)) {}
  TDbValue(unsigned long long V) : FTipo(tvInteger), FInteger(static_cast<int64_t>(V)) {}
  TDbValue(double V) : FTipo(tvFloat), FFloat(V) {}
  TDbValue(const char* V) : FTipo(tvText), FText(V) {}
  TDbValue(std::string V) : FTipo(tvText), FText(std::move(V)) {}
  // A date (time part ignored), a time of day, or both.
  static TDbValue Date(const TDbDateTime& D);
  static TDbValue Time(const TDbDateTime& D);
  static TDbValue DateTime(const TDbDateTime& D);

  TTipo Tipo() const { return FTipo; }
  bool IsNull() const { return FTipo == tvNull; }
  int64_t Integer() const { return FInteger; }
  double Float() const { return FFloat; }
  const std::string& Text() const { return FText; }
  const TDbDateTime& DateTimeValue() const { return FDateTime; }

 private:
  TTipo FTipo = tvNull;
  int64_t FInteger = 0;
  double FFloat = 0;
  std::string FText;
  TDbDateTime FDateTime;
};

// Named parameter values, names without the colon.
using TDbParams = std::vector<std::pair<std::string, TDbValue>>;

// ---- Connection ---------------------------------------------------------------

struct TDbConnectionParams {
  std::string HostName = "localhost";
  int Port = 3306;
  std::string Database;
  std::string User;
  std::string Password;
  // Used instead of TCP when not empty and HostName is "localhost".
  std::string Socket;
  // Seconds; 0 leaves the client library's default. Every wait on the
  // server is bounded by these, so a frozen server fails a statement instead
  // of blocking its caller: a read or write that times out loses the session
  // (EDbError 2013) and disconnects like any lost connection.
  unsigned int ConnectTimeout = 10;
  unsigned int ReadTimeout = 15;
  unsigned int WriteTimeout = 15;
};

class TDbQuery;
class TLeitorResultado;

class TDbConnection {
 public:
  TDbConnection() = default;
  explicit TDbConnection(const TDbConnectionParams& Params) : FParams(Params) {}
  // Disconnects; queries still referring to this connection are closed and
  // detached (opening them afterwards raises EDbError).
  ~TDbConnection();
  TDbConnection(const TDbConnection&) = delete;
  TDbConnection& operator=(const TDbConnection&) = delete;

  // Disconnects (closing every open query) and keeps the new settings; does
  // not connect.
  void Configure(const TDbConnectionParams& Params);
  // Disconnects and refuses to connect until the next Configure: every
  // connection attempt raises EDbError(Motivo) without reaching any server.
  // For settings that cannot be used (a port that is not a number), so that
  // nothing connects with defaults the operator never chose.
  void Invalidate(const std::string& Motivo);
  // Why Invalidate refused the settings; "" when they are usable.
  const std::string& InvalidReason() const { return FInvalido; }
  const TDbConnectionParams& Params() const { return FParams; }

  // Connects now when not connected. Throws EDbError with the client's
  // message (e.g. "Can't connect to server on '127.0.0.1' (111)", "Access
  // denied for user ...").
  void Connect();
  // Closes every open query, rolls back an open transaction (the server does
  // so when the session ends) and closes the session. Never throws.
  void Disconnect() noexcept;
  bool Connected() const { return FHandle != nullptr; }
  // Checks a session kept from earlier with a ping: when the server no
  // longer has it (restarted, killed, idle time-out), disconnects, so that
  // the next statement connects afresh instead of failing on the dead
  // session. Waits at most ReadTimeout. Returns whether a session remains.
  bool DropIfLost() noexcept;

  // Runs one statement (connecting when needed) and returns the number of
  // affected rows. Without parameters it is sent as plain text, so any
  // statement the server accepts works; with parameters it is prepared.
  uint64_t Execute(const std::string& Sql, const TDbParams& Params = {});
  // Sends the text as it is: no parameters, a ":" has no meaning. For
  // scripts and statements built by the program.
  uint64_t ExecuteText(const std::string& Sql);
  uint64_t LastInsertId() const;

  // Transactions on this session. Commit/Rollback without a transaction are
  // harmless. A disconnection drops the open transaction (server rollback).
  void StartTransaction();
  void Commit();
  void Rollback();
  bool InTransaction() const { return FInTransaction; }

  // The raw client handle (MYSQL*), for the implementation only.
  void* Handle() const { return FHandle; }
  std::string ServerVersion() const;

 private:
  friend class TDbQuery;
  friend class TLeitorResultado;
  void* EnsureConnected();
  [[noreturn]] void RaiseError();  // from the handle's last error
  void Register(TDbQuery* Q) { FQueries.insert(Q); }
  void Unregister(TDbQuery* Q) { FQueries.erase(Q); }
  // The one path of every statement with parameters and of every query:
  // prepares Sql (once per session: the statement is kept, by its text, for
  // the next execution), binds Params and executes it. Returns the statement
  // (MYSQL_STMT*) with its result not yet read; the caller reads it and
  // calls Liberar. On any failure, here or while the caller reads,
  // Falhar(Stmt) drops the statement, disconnects a lost session and throws
  // EDbError with the server's message.
  void* ExecutarPreparada(const std::string& Sql, const TDbParams& Params);
  void Liberar(void* Stmt) noexcept;
  [[noreturn]] void Falhar(void* Stmt);
  void FecharPreparadas() noexcept;
  // Called after an error: a lost session disconnects.
  void CheckLost(unsigned int Codigo) noexcept;

  TDbConnectionParams FParams;
  std::string FInvalido;
  void* FHandle = nullptr;
  bool FInTransaction = false;
  std::set<TDbQuery*> FQueries;
  // Prepared statements of this session, most recently used first; a few
  // dozen at most (statements whose text holds values are many and short-lived).
  struct TPreparada {
    std::string Sql;
    std::vector<std::string> Nomes;  // the parameters, in placeholder order
    void* Stmt = nullptr;
  };
  std::vector<TPreparada> FPreparadas;
};

// Starts a transaction; rolls it back on destruction unless Commit() was
// called. Rollback errors in the destructor are swallowed (the session may be
// gone, in which case the server has rolled back already).
class TDbTransaction {
 public:
  explicit TDbTransaction(TDbConnection& Conexao);
  ~TDbTransaction();
  TDbTransaction(const TDbTransaction&) = delete;
  TDbTransaction& operator=(const TDbTransaction&) = delete;
  void Commit();
  void Rollback();

 private:
  TDbConnection& FConexao;
  bool FAberta = true;
};

// ---- Query results --------------------------------------------------------------

enum TDbFieldType {
  dfUnknown,
  dfInteger,   // TINYINT ... BIGINT, YEAR, BIT
  dfFloat,     // FLOAT, DOUBLE, DECIMAL
  dfText,      // CHAR, VARCHAR, TEXT, ENUM, SET, JSON
  dfBlob,      // BINARY, VARBINARY, BLOB (bytes as they are)
  dfDate,      // DATE
  dfTime,      // TIME
  dfDateTime   // DATETIME, TIMESTAMP
};

// One field of the current row. A light view into its query: valid while
// the query stays open and on the same row.
class TDbField {
 public:
  const std::string& FieldName() const;
  TDbFieldType DataType() const;
  bool IsNull() const;

  // See the field-to-text rules at the top of this file.
  std::string AsString() const;
  // Integers as they are, floats rounded to the nearest (halves to even), text parsed as a
  // whole decimal number (EDbError when it is not one), dates/times 0.
  int64_t AsInteger() const;
  double AsFloat() const;  // text parsed with "." or ","; EDbError if not a number
  // Date and time fields; a text field holding "yyyy-mm-dd[ hh:mm:ss]" or
  // "dd/mm/yyyy" is read too; other types give day zero.
  TDbDateTime AsDateTime() const;
  std::string AsDateString() const { return FormatDate(AsDateTime()); }  // "dd/mm/yyyy"
  std::string AsTimeString() const { return FormatTime(AsDateTime()); }  // "hh:nn"

 private:
  friend class TDbQuery;
  TDbField(const TDbQuery* Q, int Coluna) : FQuery(Q), FColuna(Coluna) {}
  const TDbQuery* FQuery;
  int FColuna;
};

// A statement with named parameters whose rows are read one at a time.
//
// Navigation follows the usual dataset model: after Open() the query stands
// on the first row (Eof() is true at once when there are none); Next() on
// the last row sets Eof() and stays on that row, so its fields can still be
// read. Reading a field of an open query without rows gives NULL.
class TDbQuery {
 public:
  explicit TDbQuery(TDbConnection& Conexao);
  ~TDbQuery();
  TDbQuery(const TDbQuery&) = delete;
  TDbQuery& operator=(const TDbQuery&) = delete;

  // Setting the text closes the query and clears the parameter values.
  void SetSQL(const std::string& Sql);
  const std::string& SQL() const { return FSql; }
  // Sets (or replaces) the value of one named parameter, name without colon.
  void SetParam(const std::string& Nome, const TDbValue& Valor);
  void ClearParams() { FParams.clear(); }

  // Runs the statement and keeps its rows. Opening an open query does
  // nothing. Connects when needed. On error the query stays closed.
  void Open();
  // Runs a statement that returns no rows; returns the affected rows.
  uint64_t ExecSQL();
  // Drops the rows; closing a closed query does nothing.
  void Close() noexcept;
  bool Active() const { return FActive; }

  bool Eof() const { return FEof; }
  void First();
  void Next();
  int RecordCount() const { return static_cast<int>(FRows.size()); }
  int RecNo() const { return FRows.empty() ? 0 : FCursor + 1; }  // from 1

  int FieldCount() const { return static_cast<int>(FColumns.size()); }
  TDbField Fields(int Index) const;
  // Field names are matched without regard to case; EDbError
  // "Campo não encontrado: <name>" when the result has no such field, or
  // "Consulta fechada" when the query is not open.
  TDbField FieldByName(const std::string& Nome) const;
  bool HasField(const std::string& Nome) const;

 private:
  friend class TDbField;
  friend class TDbConnection;
  friend class TLeitorResultado;
  struct TCell {
    bool Null = true;
    int64_t Integer = 0;
    double Float = 0;
    std::string Text;
    TDbDateTime DateTime;
  };
  struct TColumn {
    std::string Name;
    TDbFieldType Type = dfUnknown;
  };
  const TCell* Cell(int Coluna) const;
  int FindColumn(const std::string& Nome) const;
  void Detach() noexcept;  // the connection is being destroyed

  TDbConnection* FConexao;
  std::string FSql;
  TDbParams FParams;
  bool FActive = false;
  bool FEof = true;
  int FCursor = 0;
  std::vector<TColumn> FColumns;
  std::vector<std::vector<TCell>> FRows;
};

// Runs one open query to its first row and returns the first field as text
// ("" when there is no row). A convenience for single-value look-ups.
std::string DbSelectValue(TDbConnection& Conexao, const std::string& Sql,
                          const TDbParams& Params = {});

// ---- Script runner ----------------------------------------------------------------

// Runs a script of statements separated by ";". A ";" inside single or
// double quotes, back-quoted names or comments ("-- ", "#", "/* */") does not
// split. Statements that are empty or hold only blanks and comments are
// skipped. Statements run in order, as plain text, each on its own; the
// first failing one raises EDbError with the server's message and the ones
// before it stay applied (no transaction is implied).
class TDbScriptRunner {
 public:
  explicit TDbScriptRunner(TDbConnection& Conexao) : FConexao(Conexao) {}

  void Clear() { FScript.clear(); }
  void Add(const std::string& Texto) { FScript += Texto; }
  void SetScript(const std::string& Texto) { FScript = Texto; }
  const std::string& Script() const { return FScript; }

  // Runs the script; returns the number of statements run.
  int Execute();
  // The statements of a script, trimmed, without their ";".
  static std::vector<std::string> Split(const std::string& Script);

 private:
  TDbConnection& FConexao;
  std::string FScript;
};

}  // namespace pos::db
