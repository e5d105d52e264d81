/*
 * Wraps the MariaDB/MySQL C client in a connection, query and field layer. TDbConnection opens its
 * handle lazily in EnsureConnected, keeps up to 32 prepared statements keyed by SQL text in
 * most-recently-used order, and tracks the queries registered on it so it can close them when it
 * disconnects. SQL with ":name" placeholders is rewritten to "?" by a lexer-like scanner, and each
 * execution binds its values from TDbParams; SQL with no parameters and no placeholders goes over
 * the text protocol. TDbQuery::Open executes, TLeitorResultado copies the whole result into
 * in-memory cells, and TDbField converts those cells to strings, numbers or dates. Errors that
 * mean the session is gone drop the handle, so the next call reconnects.
 */
#include "db/database.h"

#include <mysql.h>
#include <errmsg.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "text/ascii.h"
#include "text/numbers.h"

namespace pos::db {

namespace {

// The connection stores its handle as void*; this cast is the only way back to the client type.
MYSQL* AsMysql(void* H) { return static_cast<MYSQL*>(H); }

bool IsIdentStart(char C) {
  return std::isalpha(static_cast<unsigned char>(C)) || C == '_';
}
bool IsIdentChar(char C) {
  return std::isalnum(static_cast<unsigned char>(C)) || C == '_';
}

// Walks SQL text the way the server's lexer does for the purposes that
// matter here: quoted strings (with backslash escapes and doubled quotes),
// back-quoted names and the three comment forms. OnCode is called for every
// character outside them and must advance i; OnOther gets each quoted or
// comment span (an unterminated one runs to the end of the text).
template <class FCode, class FOther>
void ScanSql(const std::string& S, FCode OnCode, FOther OnOther) {
  // Each branch below consumes a whole token and leaves i just past it, so the loop always makes
  // progress.
  size_t i = 0;
  const size_t n = S.size();
  while (i < n) {
    char c = S[i];
    if (c == '\'' || c == '"' || c == '`') {
      size_t start = i++;
      while (i < n) {
        // A backslash skips itself and the next character, except inside back-quoted names. The i
        // + 1 < n test keeps a trailing backslash from stepping past the end.
        if (S[i] == '\\' && c != '`' && i + 1 < n) {
          i += 2;
        } else if (S[i] == c) {
          ++i;
          break;
        } else {
          ++i;
        }
      }
      // For an unterminated string, i has reached n, so the span runs to the end of the text.
      OnOther(start, i, false);
    } else if (c == '#' ||
               (c == '-' && i + 1 < n && S[i + 1] == '-' &&
                (i + 2 >= n || std::isspace(static_cast<unsigned char>(S[i + 2])) ||
                 std::iscntrl(static_cast<unsigned char>(S[i + 2]))))) {
      // "--" opens a comment only when whitespace, a control character or the end of the text
      // follows it, so "1--1" stays code. The newline itself is left for OnCode.
      size_t start = i;
      while (i < n && S[i] != '\n') ++i;
      OnOther(start, i, false);
    } else if (c == '/' && i + 1 < n && S[i + 1] == '*') {
      size_t start = i;
      // "/*!...*/" is run by the server: it counts as code.
      bool executable = i + 2 < n && S[i + 2] == '!';
      i += 2;
      while (i < n && !(S[i] == '*' && i + 1 < n && S[i + 1] == '/')) ++i;
      i = std::min(n, i + 2);
      OnOther(start, i, executable);
    } else {
      OnCode(i);
    }
  }
}

// ":name" outside quotes and comments becomes "?"; Names receives the names
// of the placeholders in order.
std::string TranslateNamedParams(const std::string& Sql, std::vector<std::string>& Names) {
  std::string out;
  out.reserve(Sql.size());
  ScanSql(
      Sql,
      [&](size_t& i) {
        char c = Sql[i];
        // A colon that follows another colon is never a placeholder, so "x::int" passes through
        // unchanged. A colon followed by a non-letter, as in ":=", is copied as it is.
        bool afterColon = i > 0 && Sql[i - 1] == ':';
        // Example: "where id = :id and n = :n" becomes "where id = ? and n = ?", and Names gets
        // "id" and then "n". Repeated names are pushed once per use.
        if (c == ':' && !afterColon && i + 1 < Sql.size() && IsIdentStart(Sql[i + 1])) {
          size_t j = i + 1;
          while (j < Sql.size() && IsIdentChar(Sql[j])) ++j;
          Names.push_back(Sql.substr(i + 1, j - i - 1));
          out += '?';
          i = j;
        } else {
          out += c;
          ++i;
        }
      },
      [&](size_t b, size_t e, bool) { out.append(Sql, b, e - b); });
  return out;
}

// Names are compared case-insensitively in ASCII. Returns null when the name is absent, and
// TParamBinds turns that into an error.
const TDbValue* FindParam(const TDbParams& Params, const std::string& Nome) {
  // The last value set for a name wins.
  for (auto it = Params.rbegin(); it != Params.rend(); ++it)
    if (text::SameTextAscii(it->first, Nome)) return &it->second;
  return nullptr;
}

// The struct is zeroed first, so any field that the chosen type does not use stays 0.
MYSQL_TIME ToMysqlTime(const TDbDateTime& D, enum_mysql_timestamp_type Tipo) {
  MYSQL_TIME t;
  std::memset(&t, 0, sizeof t);
  t.time_type = Tipo;
  if (Tipo != MYSQL_TIMESTAMP_TIME) {
    t.year = static_cast<unsigned>(D.Ano);
    t.month = static_cast<unsigned>(D.Mes);
    t.day = static_cast<unsigned>(D.Dia);
  }
  if (Tipo != MYSQL_TIMESTAMP_DATE) {
    // The hour is stored unsigned. A negative time is carried only by the neg flag, and only for
    // the TIME type.
    t.hour = static_cast<unsigned>(std::abs(D.Hora));
    t.minute = static_cast<unsigned>(D.Minuto);
    t.second = static_cast<unsigned>(D.Segundo);
    t.second_part = static_cast<unsigned long>(D.Microsegundo);
    t.neg = (Tipo == MYSQL_TIMESTAMP_TIME && (D.Negativo || D.Hora < 0)) ? 1 : 0;
  }
  return t;
}

// Input bindings for one execution: the buffers live as long as this object.
struct TParamBinds {
  // Every vector is sized once, before any address is taken. The pointers placed in Binds
  // therefore stay valid for the whole life of the object.
  std::vector<MYSQL_BIND> Binds;
  std::vector<MYSQL_TIME> Times;
  std::vector<unsigned long> Lengths;
  std::vector<int64_t> Integers;
  std::vector<double> Floats;

  // Binds one slot per placeholder, in placeholder order. A name used twice gets its value twice.
  // It throws EDbError when a name has no value.
  TParamBinds(const std::vector<std::string>& Names, const TDbParams& Params) {
    const size_t n = Names.size();
    Binds.resize(n);
    Times.resize(n);
    Lengths.resize(n);
    Integers.resize(n);
    Floats.resize(n);
    for (size_t i = 0; i < n; ++i) {
      const TDbValue* v = FindParam(Params, Names[i]);
      if (!v) throw EDbError("Parâmetro sem valor: " + Names[i]);
      MYSQL_BIND& b = Binds[i];
      std::memset(&b, 0, sizeof b);
      switch (v->Tipo()) {
        case TDbValue::tvNull:
          b.buffer_type = MYSQL_TYPE_NULL;
          break;
        case TDbValue::tvInteger:
          b.buffer_type = MYSQL_TYPE_LONGLONG;
          Integers[i] = v->Integer();
          b.buffer = &Integers[i];
          break;
        case TDbValue::tvFloat:
          b.buffer_type = MYSQL_TYPE_DOUBLE;
          Floats[i] = v->Float();
          b.buffer = &Floats[i];
          break;
        case TDbValue::tvText:
          b.buffer_type = MYSQL_TYPE_STRING;
          // Text is not copied: the bind points into the parameter's own string, so Params must
          // outlive the execution.
          b.buffer = const_cast<char*>(v->Text().data());
          Lengths[i] = v->Text().size();
          b.buffer_length = Lengths[i];
          b.length = &Lengths[i];
          break;
        case TDbValue::tvDate:
          Times[i] = ToMysqlTime(v->DateTimeValue(), MYSQL_TIMESTAMP_DATE);
          b.buffer_type = MYSQL_TYPE_DATE;
          b.buffer = &Times[i];
          break;
        case TDbValue::tvTime:
          Times[i] = ToMysqlTime(v->DateTimeValue(), MYSQL_TIMESTAMP_TIME);
          b.buffer_type = MYSQL_TYPE_TIME;
          b.buffer = &Times[i];
          break;
        case TDbValue::tvDateTime:
          Times[i] = ToMysqlTime(v->DateTimeValue(), MYSQL_TIMESTAMP_DATETIME);
          b.buffer_type = MYSQL_TYPE_DATETIME;
          b.buffer = &Times[i];
          break;
      }
    }
  }
};

struct TError {
  std::string Mensagem;
  unsigned int Codigo;
  std::string SqlState;
};

// Copies the message, code and SQLSTATE into strings while the statement still exists, because
// Falhar closes the statement before it throws.
TError StmtError(MYSQL_STMT* S) {
  return {mysql_stmt_error(S), mysql_stmt_errno(S), mysql_stmt_sqlstate(S)};
}

// Codes that mean the session is gone. CheckLost then disconnects, and EnsureConnected opens a
// fresh session on the next call.
bool IsLost(unsigned int Codigo) {
  return Codigo == CR_SERVER_GONE_ERROR || Codigo == CR_SERVER_LOST ||
         Codigo == CR_SERVER_LOST_EXTENDED || Codigo == 4031 /* idle timeout */;
}

// BIT columns count as integers and DECIMAL columns count as floats, but TLeitorResultado fetches
// both as bytes and converts them itself.
TDbFieldType FieldTypeOf(const MYSQL_FIELD& F) {
  switch (F.type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_YEAR:
    case MYSQL_TYPE_BIT:
      return dfInteger;
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
      return dfFloat;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
      return dfDate;
    case MYSQL_TYPE_TIME:
      return dfTime;
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
      return dfDateTime;
    default:
      // 63 is the "binary" character set: bytes, not text.
      return F.charsetnr == 63 && F.type != MYSQL_TYPE_NULL ? dfBlob : dfText;
  }
}

// Accepts a comma as the decimal mark: " 1,5 " parses as 1.5. Text that is blank after trimming is
// rejected.
bool ParseDouble(const std::string& Texto, double& Out) {
  std::string t = text::Trim(Texto);
  if (t.empty()) return false;
  std::replace(t.begin(), t.end(), ',', '.');
  return text::ParseDouble(t, Out);
}

// Leap years follow the Gregorian rule: 29/02/2000 is valid, while 29/02/1900 is not, because 1900
// is divisible by 100 but not by 400.
bool ValidDate(int Ano, int Mes, int Dia) {
  static const int dias[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (Ano < 1 || Ano > 9999 || Mes < 1 || Mes > 12 || Dia < 1) return false;
  int max = dias[Mes - 1];
  bool bissexto = (Ano % 4 == 0 && Ano % 100 != 0) || Ano % 400 == 0;
  if (Mes == 2 && bissexto) max = 29;
  return Dia <= max;
}

// Days from 30/12/1899 (civil calendar arithmetic).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Treats January and February as the last months of the previous year, so the leap day falls at
  // the end. Each 400-year era holds 146097 days. Example: 1 March 2000 gives era 5, yoe 0, doy 0,
  // so 5*146097 - 719468 = 11017. AsFloat subtracts the value for 30/12/1899, so only the
  // difference between two results matters.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// "yyyy-mm-dd", "yyyy-mm-dd hh:mm:ss", "hh:mm[:ss]" or "dd/mm/yyyy".
bool ParseDateTimeText(const std::string& Texto, TDbDateTime& R) {
  // The trailing %c catches leftover characters. "2024-05-01x" scans 4 fields instead of 3 and is
  // rejected by that pattern.
  std::string t = text::Trim(Texto);
  int a = 0, b = 0, c = 0, h = 0, mi = 0, s = 0;
  char tail = 0;
  if (std::sscanf(t.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &a, &b, &c, &h, &mi, &s, &tail) == 6 ||
      std::sscanf(t.c_str(), "%4d-%2d-%2d%c", &a, &b, &c, &tail) == 3) {
    if (!ValidDate(a, b, c)) return false;
    R = TDbDateTime::Date(a, b, c);
    R.Hora = h;
    R.Minuto = mi;
    R.Segundo = s;
    return true;
  }
  if (TryStrToDate(t, R)) return true;
  // Hours are read with %d, without a two-digit limit. For "10:30" the second pattern matches and
  // the seconds stay 0.
  if (std::sscanf(t.c_str(), "%d:%2d:%2d%c", &h, &mi, &s, &tail) == 3 ||
      std::sscanf(t.c_str(), "%d:%2d%c", &h, &mi, &tail) == 2) {
    R = TDbDateTime::Time(h, mi, s);
    return true;
  }
  return false;
}

}  // namespace

// ---- Dates and times --------------------------------------------------------

TDbDateTime TDbDateTime::Date(int Ano, int Mes, int Dia) {
  TDbDateTime d;
  d.Ano = Ano;
  d.Mes = Mes;
  d.Dia = Dia;
  return d;
}

TDbDateTime TDbDateTime::Time(int Hora, int Minuto, int Segundo) {
  TDbDateTime d;
  d.Hora = Hora;
  d.Minuto = Minuto;
  d.Segundo = Segundo;
  return d;
}

// localtime_r is the reentrant form, so concurrent callers do not share one static tm.
TDbDateTime TDbDateTime::Now() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  TDbDateTime d = Date(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  d.Hora = tm.tm_hour;
  d.Minuto = tm.tm_min;
  d.Segundo = tm.tm_sec;
  return d;
}

TDbDateTime TDbDateTime::Today() {
  TDbDateTime d = Now();
  return Date(d.Ano, d.Mes, d.Dia);
}

std::string FormatDate(const TDbDateTime& D) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", D.Dia, D.Mes, D.Ano);
  return buf;
}

std::string FormatTime(const TDbDateTime& D) {
  char buf[32];
  // Shows hours and minutes only: a negative 5:07 prints as "-05:07".
  std::snprintf(buf, sizeof buf, "%s%02d:%02d", D.Negativo ? "-" : "", std::abs(D.Hora), D.Minuto);
  return buf;
}

std::string FormatDateTime(const TDbDateTime& D) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d:%02d", D.Dia, D.Mes, D.Ano, D.Hora,
                D.Minuto, D.Segundo);
  return buf;
}

std::string FormatSqlDate(const TDbDateTime& D) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", D.Ano, D.Mes, D.Dia);
  return buf;
}

std::string FormatFloatGeneral(double Valor) {
  if (Valor == 0) return "0";  // also -0
  std::string s = text::FormatDouble(Valor, 'G', 15);
  // "1.5E+20" -> "1,5E20", "1E-05" -> "1E-5": the exponent without "+" and
  // leading zeros.
  size_t e = s.find('E');
  if (e != std::string::npos) {
    std::string mant = s.substr(0, e);
    std::string exp = s.substr(e + 1);
    bool neg = !exp.empty() && exp[0] == '-';
    size_t k = (!exp.empty() && (exp[0] == '-' || exp[0] == '+')) ? 1 : 0;
    while (k + 1 < exp.size() && exp[k] == '0') ++k;
    s = mant + "E" + (neg ? "-" : "") + exp.substr(k);
  }
  // A decimal comma is used, so 1.5 prints as "1,5".
  std::replace(s.begin(), s.end(), '.', ',');
  return s;
}

bool TryStrToDate(const std::string& Texto, TDbDateTime& Resultado) {
  std::string t = text::Trim(Texto);
  int d = 0, m = 0, a = 0, n = 0;
  // %n records how many characters were consumed, and the comparison with the size rejects any
  // trailing text. Single digits are allowed: "1/2/2024" is accepted.
  if (std::sscanf(t.c_str(), "%2d/%2d/%4d%n", &d, &m, &a, &n) != 3 ||
      static_cast<size_t>(n) != t.size())
    return false;
  if (!ValidDate(a, m, d)) return false;
  Resultado = TDbDateTime::Date(a, m, d);
  return true;
}

// ---- Parameter values --------------------------------------------------------

TDbValue TDbValue::Date(const TDbDateTime& D) {
  TDbValue v;
  v.FTipo = tvDate;
  v.FDateTime = D;
  return v;
}

TDbValue TDbValue::Time(const TDbDateTime& D) {
  TDbValue v;
  v.FTipo = tvTime;
  v.FDateTime = D;
  return v;
}

TDbValue TDbValue::DateTime(const TDbDateTime& D) {
  TDbValue v;
  v.FTipo = tvDateTime;
  v.FDateTime = D;
  return v;
}

// ---- Connection ---------------------------------------------------------------

TDbConnection::~TDbConnection() {
  // Each query that is still registered is detached, so its destructor does not call Unregister on
  // a connection that no longer exists.
  Disconnect();
  for (TDbQuery* q : FQueries) q->Detach();
  FQueries.clear();
}

void TDbConnection::Configure(const TDbConnectionParams& Params) {
  // Drops the current session so that the next call connects with the new parameters. Clearing
  // FInvalido lifts any earlier Invalidate.
  Disconnect();
  FParams = Params;
  FInvalido.clear();
}

void TDbConnection::Invalidate(const std::string& Motivo) {
  Disconnect();
  // Until Configure is called again, EnsureConnected throws this reason instead of connecting.
  FInvalido = Motivo.empty() ? std::string("Configuração de conexão inválida") : Motivo;
}

// Returns true only when a handle exists and answers a ping. A failed ping disconnects, which also
// closes every registered query.
bool TDbConnection::DropIfLost() noexcept {
  if (!FHandle) return false;
  if (mysql_ping(AsMysql(FHandle)) != 0) {
    Disconnect();
    return false;
  }
  return true;
}

void TDbConnection::Connect() { EnsureConnected(); }

void* TDbConnection::EnsureConnected() {
  if (FHandle) return FHandle;
  // An invalidated configuration fails here, before any network activity.
  if (!FInvalido.empty()) throw EDbError(FInvalido);
  MYSQL* m = mysql_init(nullptr);
  if (!m) throw EDbError("Sem memória para a conexão com o banco de dados");
  mysql_optionsv(m, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  // Files are never read on the server's request.
  unsigned int off = 0;
  mysql_optionsv(m, MYSQL_OPT_LOCAL_INFILE, &off);
  // A timeout of 0 is not passed, so the library default applies.
  if (FParams.ConnectTimeout) mysql_optionsv(m, MYSQL_OPT_CONNECT_TIMEOUT, &FParams.ConnectTimeout);
  if (FParams.ReadTimeout) mysql_optionsv(m, MYSQL_OPT_READ_TIMEOUT, &FParams.ReadTimeout);
  if (FParams.WriteTimeout) mysql_optionsv(m, MYSQL_OPT_WRITE_TIMEOUT, &FParams.WriteTimeout);
  const char* db = FParams.Database.empty() ? nullptr : FParams.Database.c_str();
  const char* sock = FParams.Socket.empty() ? nullptr : FParams.Socket.c_str();
  // Port 0 and a null socket or database let the client library use its defaults.
  unsigned int port = FParams.Port > 0 ? static_cast<unsigned int>(FParams.Port) : 0;
  if (!mysql_real_connect(m, FParams.HostName.c_str(), FParams.User.c_str(),
                          FParams.Password.c_str(), db, port, sock, 0)) {
    EDbError e(mysql_error(m), mysql_errno(m), mysql_sqlstate(m));
    mysql_close(m);
    throw e;
  }
  FHandle = m;
  // A new session has no open transaction, whatever the flag said before.
  FInTransaction = false;
  return FHandle;
}

void TDbConnection::Disconnect() noexcept {
  // Copy first: Close() does not unregister, but be safe against changes.
  std::vector<TDbQuery*> queries(FQueries.begin(), FQueries.end());
  // Closing empties each query's rows. Prepared statements are closed next, while the handle they
  // belong to is still open.
  for (TDbQuery* q : queries) q->Close();
  FecharPreparadas();
  if (FHandle) {
    mysql_close(AsMysql(FHandle));
    FHandle = nullptr;
  }
  FInTransaction = false;
}

void TDbConnection::RaiseError() {
  MYSQL* m = AsMysql(FHandle);
  // The error is captured before CheckLost, because Disconnect closes the handle that mysql_error
  // reads from.
  EDbError e(mysql_error(m), mysql_errno(m), mysql_sqlstate(m));
  CheckLost(e.Codigo());
  throw e;
}

void TDbConnection::CheckLost(unsigned int Codigo) noexcept {
  if (IsLost(Codigo)) Disconnect();
}

void* TDbConnection::ExecutarPreparada(const std::string& Sql, const TDbParams& Params) {
  // Returns an executed statement whose result, if any, is still pending. The caller must read it
  // or call Liberar.
  MYSQL* m = AsMysql(EnsureConnected());
  auto it = std::find_if(FPreparadas.begin(), FPreparadas.end(),
                         [&](const TPreparada& p) { return p.Sql == Sql; });
  if (it == FPreparadas.end()) {
    TPreparada nova;
    nova.Sql = Sql;
    // The translated text is used only to prepare the statement. The cache entry is keyed by the
    // original SQL, placeholders included.
    const std::string texto = TranslateNamedParams(Sql, nova.Nomes);
    // Every name needs a value before anything reaches the server.
    TParamBinds(nova.Nomes, Params);
    MYSQL_STMT* st = mysql_stmt_init(m);
    if (!st) RaiseError();
    if (mysql_stmt_prepare(st, texto.data(), texto.size()) != 0) Falhar(st);
    nova.Stmt = st;
    constexpr size_t kMaximo = 32;
    // When the cache is full, the last entry, which is the least recently used, is closed to make
    // room for the new front entry.
    if (FPreparadas.size() >= kMaximo) {
      mysql_stmt_close(static_cast<MYSQL_STMT*>(FPreparadas.back().Stmt));
      FPreparadas.pop_back();
    }
    FPreparadas.insert(FPreparadas.begin(), std::move(nova));
  } else if (it != FPreparadas.begin()) {
    // Moves the hit to the front and keeps the order of the rest. For example, [A, B, C] used at C
    // becomes [C, A, B].
    std::rotate(FPreparadas.begin(), it, it + 1);
  }
  MYSQL_STMT* st = static_cast<MYSQL_STMT*>(FPreparadas.front().Stmt);
  // Values are bound afresh on every call, because the same statement may be run with different
  // parameters. The binds only have to last through execute.
  TParamBinds binds(FPreparadas.front().Nomes, Params);
  if (!binds.Binds.empty() && mysql_stmt_bind_param(st, binds.Binds.data()) != 0) Falhar(st);
  if (mysql_stmt_execute(st) != 0) Falhar(st);
  return st;
}

void TDbConnection::Liberar(void* Stmt) noexcept {
  mysql_stmt_free_result(static_cast<MYSQL_STMT*>(Stmt));
}

// Always throws. The statement is removed from the cache before it is closed, so no entry keeps a
// closed handle.
void TDbConnection::Falhar(void* Stmt) {
  MYSQL_STMT* st = static_cast<MYSQL_STMT*>(Stmt);
  const TError err = StmtError(st);
  // A statement that failed is not trusted again: it is prepared afresh.
  auto it = std::find_if(FPreparadas.begin(), FPreparadas.end(),
                         [&](const TPreparada& p) { return p.Stmt == Stmt; });
  if (it != FPreparadas.end()) FPreparadas.erase(it);
  mysql_stmt_close(st);
  CheckLost(err.Codigo);
  throw EDbError(err.Mensagem, err.Codigo, err.SqlState);
}

void TDbConnection::FecharPreparadas() noexcept {
  for (TPreparada& p : FPreparadas) mysql_stmt_close(static_cast<MYSQL_STMT*>(p.Stmt));
  FPreparadas.clear();
}

uint64_t TDbConnection::Execute(const std::string& Sql, const TDbParams& Params) {
  // With no parameters, SQL that has no placeholders goes over the text protocol. Passing any
  // parameters forces a prepared statement, even when the SQL needs none.
  if (Params.empty()) {
    std::vector<std::string> names;
    const std::string text = TranslateNamedParams(Sql, names);
    if (names.empty()) return ExecuteText(text);
  }
  MYSQL_STMT* st = static_cast<MYSQL_STMT*>(ExecutarPreparada(Sql, Params));
  // A statement that returns rows anyway: read and drop them so the session
  // stays usable.
  if (mysql_stmt_field_count(st) > 0 && mysql_stmt_store_result(st) != 0) Falhar(st);
  const uint64_t n = mysql_stmt_affected_rows(st);
  Liberar(st);
  // The client reports (uint64)-1 when there is no count, and that is returned as 0.
  return n == static_cast<uint64_t>(-1) ? 0 : n;
}

uint64_t TDbConnection::ExecuteText(const std::string& Sql) {
  MYSQL* m = AsMysql(EnsureConnected());
  if (mysql_real_query(m, Sql.data(), Sql.size()) != 0) RaiseError();
  // A statement that returns rows anyway: read and drop them so the session
  // stays usable.
  if (mysql_field_count(m) > 0) {
    MYSQL_RES* r = mysql_store_result(m);
    if (!r) RaiseError();
    mysql_free_result(r);
  }
  uint64_t n = mysql_affected_rows(m);
  return n == static_cast<uint64_t>(-1) ? 0 : n;
}

// Without a handle the result is 0, not an error.
uint64_t TDbConnection::LastInsertId() const {
  return FHandle ? mysql_insert_id(AsMysql(FHandle)) : 0;
}

void TDbConnection::StartTransaction() {
  ExecuteText("START TRANSACTION");
  FInTransaction = true;
}

void TDbConnection::Commit() {
  // With no session there is nothing to commit, so only the flag is cleared.
  if (!FHandle) {
    FInTransaction = false;
    return;
  }
  // If COMMIT throws, the flag stays set, because it is cleared only after success.
  ExecuteText("COMMIT");
  FInTransaction = false;
}

void TDbConnection::Rollback() {
  if (!FHandle) {
    FInTransaction = false;
    return;
  }
  // The flag is cleared before ROLLBACK runs, so a failing rollback still leaves the connection
  // marked as outside a transaction.
  FInTransaction = false;
  ExecuteText("ROLLBACK");
}

std::string TDbConnection::ServerVersion() const {
  return FHandle ? mysql_get_server_info(AsMysql(FHandle)) : "";
}

// The constructor opens the transaction at once, and it throws if START TRANSACTION fails.
TDbTransaction::TDbTransaction(TDbConnection& Conexao) : FConexao(Conexao) {
  FConexao.StartTransaction();
}

TDbTransaction::~TDbTransaction() {
  // A transaction that was committed or rolled back explicitly is left alone. Otherwise leaving
  // the scope rolls it back.
  if (!FAberta) return;
  try {
    FConexao.Rollback();
  } catch (...) {
    // The session is gone: the server has rolled back already.
  }
}

void TDbTransaction::Commit() {
  // FAberta is cleared only after COMMIT succeeds, so a failed commit is rolled back by the
  // destructor.
  FConexao.Commit();
  FAberta = false;
}

void TDbTransaction::Rollback() {
  // The transaction is marked closed first, so a rollback that throws is not tried again by the
  // destructor.
  FAberta = false;
  FConexao.Rollback();
}

// ---- Query --------------------------------------------------------------------

TDbQuery::TDbQuery(TDbConnection& Conexao) : FConexao(&Conexao) { FConexao->Register(this); }

// A detached query has a null connection and skips Unregister.
TDbQuery::~TDbQuery() {
  if (FConexao) FConexao->Unregister(this);
}

void TDbQuery::Detach() noexcept {
  Close();
  FConexao = nullptr;
}

void TDbQuery::SetSQL(const std::string& Sql) {
  Close();
  // Parameters belong to the SQL text, so changing the text discards them.
  FSql = Sql;
  FParams.clear();
}

void TDbQuery::SetParam(const std::string& Nome, const TDbValue& Valor) {
  // A name set twice, in any letter case, replaces the earlier value, so this path never stores
  // duplicate names.
  for (auto& p : FParams) {
    if (text::SameTextAscii(p.first, Nome)) {
      p.second = Valor;
      return;
    }
  }
  FParams.emplace_back(Nome, Valor);
}

// Releases the rows and columns. Reading a field afterwards throws "Consulta fechada".
void TDbQuery::Close() noexcept {
  FActive = false;
  FEof = true;
  FCursor = 0;
  FColumns.clear();
  FRows.clear();
}

// ---- Reading a query's result ------------------------------------------------------

// Reads the whole result of an executed statement into columns and rows of
// cells. Numbers and times are bound in their native form, everything else
// as bytes (a value longer than its buffer is fetched again in full).
class TLeitorResultado {
 public:
  TLeitorResultado(MYSQL_STMT* St, TDbConnection& Conexao) : FSt(St), FConexao(Conexao) {
    // The result is buffered on the client first, so mysql_stmt_num_rows is known when LerLinhas
    // reserves space.
    if (mysql_stmt_store_result(FSt) != 0) Falhar();
    MYSQL_RES* meta = mysql_stmt_result_metadata(FSt);
    if (!meta) Falhar();
    const unsigned int n = mysql_num_fields(meta);
    const MYSQL_FIELD* campos = mysql_fetch_fields(meta);
    FSaidas.resize(n);
    FBinds.resize(n);
    FColunas.resize(n);
    // FSaidas already has its final size, so the addresses that Vincular stores into the binds
    // stay valid.
    for (unsigned int c = 0; c < n; ++c) Vincular(c, campos[c]);
    mysql_free_result(meta);
    if (mysql_stmt_bind_result(FSt, FBinds.data()) != 0) Falhar();
  }

  const std::vector<TDbQuery::TColumn>& Colunas() const { return FColunas; }

  std::vector<std::vector<TDbQuery::TCell>> LerLinhas() {
    std::vector<std::vector<TDbQuery::TCell>> linhas;
    linhas.reserve(mysql_stmt_num_rows(FSt));
    for (;;) {
      // A return value of 1 is an error. MYSQL_DATA_TRUNCATED is neither 1 nor MYSQL_NO_DATA, so
      // the row is still read, and LerCelula fetches truncated columns again.
      const int rc = mysql_stmt_fetch(FSt);
      if (rc == MYSQL_NO_DATA) break;
      if (rc == 1) Falhar();
      std::vector<TDbQuery::TCell> linha(FSaidas.size());
      for (unsigned int c = 0; c < FSaidas.size(); ++c) LerCelula(c, linha[c]);
      linhas.push_back(std::move(linha));
    }
    return linhas;
  }

 private:
  struct TSaida {
    int64_t I = 0;
    double F = 0;
    MYSQL_TIME T{};
    std::string S;
    unsigned long Len = 0;
    my_bool Null = 0;
    my_bool Err = 0;
    bool Decimal = false;
    bool Bit = false;
  };

  // The connection removes the statement from its cache, closes it and throws.
  [[noreturn]] void Falhar() { FConexao.Falhar(FSt); }

  void Vincular(unsigned int c, const MYSQL_FIELD& f) {
    TSaida& o = FSaidas[c];
    FColunas[c].Name = f.name ? f.name : "";
    FColunas[c].Type = FieldTypeOf(f);
    MYSQL_BIND& b = FBinds[c];
    std::memset(&b, 0, sizeof b);
    b.is_null = &o.Null;
    b.length = &o.Len;
    b.error = &o.Err;
    o.Decimal = f.type == MYSQL_TYPE_DECIMAL || f.type == MYSQL_TYPE_NEWDECIMAL;
    o.Bit = f.type == MYSQL_TYPE_BIT;
    // BIT falls through the integer and float cases into bytes, and DECIMAL falls into bytes from
    // the float case. Only plain integers and plain floats get native buffers.
    switch (FColunas[c].Type) {
      case dfInteger:
        if (!o.Bit) {
          b.buffer_type = MYSQL_TYPE_LONGLONG;
          b.buffer = &o.I;
          b.is_unsigned = (f.flags & UNSIGNED_FLAG) ? 1 : 0;
          break;
        }
        [[fallthrough]];
      case dfFloat:
        if (!o.Decimal && !o.Bit) {
          b.buffer_type = MYSQL_TYPE_DOUBLE;
          b.buffer = &o.F;
          break;
        }
        [[fallthrough]];
      case dfText:
      case dfBlob:
      case dfUnknown:
        // Byte columns start with a 256-byte buffer. A longer value is reported through Len and
        // fetched again in LerCelula.
        o.S.resize(256);
        b.buffer_type = MYSQL_TYPE_BLOB;
        b.buffer = o.S.data();
        b.buffer_length = o.S.size();
        break;
      case dfDate:
      case dfTime:
      case dfDateTime:
        b.buffer_type = f.type == MYSQL_TYPE_TIME ? MYSQL_TYPE_TIME
                        : f.type == MYSQL_TYPE_DATE || f.type == MYSQL_TYPE_NEWDATE
                            ? MYSQL_TYPE_DATE
                            : MYSQL_TYPE_DATETIME;
        b.buffer = &o.T;
        break;
    }
  }

  void LerCelula(unsigned int c, TDbQuery::TCell& cell) {
    TSaida& o = FSaidas[c];
    cell.Null = o.Null != 0;
    if (cell.Null) return;
    const MYSQL_BIND& b = FBinds[c];
    if (b.buffer_type == MYSQL_TYPE_BLOB) {
      // Example: a 1000-byte text reports Len 1000, which is more than the 256-byte buffer, so
      // column c is fetched again into a 1000-byte string.
      if (o.Len > b.buffer_length) {
        // Longer than the buffer: fetch this column again in full.
        std::string full(o.Len, '\0');
        MYSQL_BIND one;
        std::memset(&one, 0, sizeof one);
        one.buffer_type = MYSQL_TYPE_BLOB;
        one.buffer = full.data();
        one.buffer_length = full.size();
        unsigned long len = 0;
        one.length = &len;
        if (mysql_stmt_fetch_column(FSt, &one, c, 0) != 0) Falhar();
        cell.Text = std::move(full);
      } else {
        cell.Text.assign(o.S.data(), o.Len);
      }
      if (o.Decimal) {
        double d = 0;
        // The decimal text is kept in Text and also parsed into Float. If parsing fails, Float is
        // 0.
        ParseDouble(cell.Text, d);
        cell.Float = d;
      } else if (o.Bit) {
        uint64_t v = 0;
        // BIT bytes are read big-endian: the bytes 0x01 0x02 give 258.
        for (unsigned char ch : cell.Text) v = (v << 8) | ch;
        cell.Integer = static_cast<int64_t>(v);
      }
    } else if (b.buffer_type == MYSQL_TYPE_LONGLONG) {
      cell.Integer = o.I;
    } else if (b.buffer_type == MYSQL_TYPE_DOUBLE) {
      cell.Float = o.F;
    } else {
      const MYSQL_TIME& t = o.T;
      if (b.buffer_type == MYSQL_TYPE_TIME) {
        cell.DateTime = TDbDateTime::Time(static_cast<int>(t.hour), static_cast<int>(t.minute),
                                          static_cast<int>(t.second));
        cell.DateTime.Negativo = t.neg != 0;
      } else if (t.year == 0 && t.month == 0 && t.day == 0) {
        // The "zero date" some ERPs store for "none" reads as empty.
        cell.Null = true;
      } else {
        cell.DateTime = TDbDateTime::Date(static_cast<int>(t.year), static_cast<int>(t.month),
                                          static_cast<int>(t.day));
        if (b.buffer_type == MYSQL_TYPE_DATETIME) {
          cell.DateTime.Hora = static_cast<int>(t.hour);
          cell.DateTime.Minuto = static_cast<int>(t.minute);
          cell.DateTime.Segundo = static_cast<int>(t.second);
        }
      }
      // The microseconds are copied in every case, including the zero date that was marked null.
      cell.DateTime.Microsegundo = static_cast<int>(t.second_part);
    }
  }

  MYSQL_STMT* FSt;
  TDbConnection& FConexao;
  std::vector<TSaida> FSaidas;
  std::vector<MYSQL_BIND> FBinds;
  std::vector<TDbQuery::TColumn> FColunas;
};

uint64_t TDbQuery::ExecSQL() {
  if (!FConexao) throw EDbError("Consulta sem conexão");
  // Any rows from an earlier Open are dropped before the statement runs.
  Close();
  return FConexao->Execute(FSql, FParams);
}

void TDbQuery::Open() {
  // Opening an open query does nothing. SetSQL or Close is needed to run it again.
  if (FActive) return;
  if (!FConexao) throw EDbError("Consulta sem conexão");
  MYSQL_STMT* st = static_cast<MYSQL_STMT*>(FConexao->ExecutarPreparada(FSql, FParams));
  // A statement without result columns is rejected after its result is released, and the query is
  // left closed.
  if (mysql_stmt_field_count(st) == 0) {
    FConexao->Liberar(st);
    Close();
    throw EDbError("A instrução não retornou registros: " + FSql);
  }
  try {
    TLeitorResultado leitor(st, *FConexao);
    FColumns = leitor.Colunas();
    FRows = leitor.LerLinhas();
  } catch (...) {
    // On a failure while reading, the query is closed so that it does not look active with partial
    // rows. The connection has already dropped the failed statement.
    Close();
    throw;
  }
  // Every row is in memory now, so the statement's result can be freed and the statement reused by
  // other queries.
  FConexao->Liberar(st);
  FActive = true;
  FCursor = 0;
  FEof = FRows.empty();
}

void TDbQuery::First() {
  FCursor = 0;
  FEof = FRows.empty();
}

void TDbQuery::Next() {
  if (FEof) return;
  // The cursor stops on the last row and only Eof changes. With 3 rows it moves 0 → 1 → 2, and the
  // next call sets Eof.
  if (FCursor + 1 < static_cast<int>(FRows.size()))
    ++FCursor;
  else
    FEof = true;
}

// Returns the first column whose name matches in ASCII letter case, or -1 when none does.
int TDbQuery::FindColumn(const std::string& Nome) const {
  for (size_t i = 0; i < FColumns.size(); ++i)
    if (text::SameTextAscii(FColumns[i].Name, Nome)) return static_cast<int>(i);
  return -1;
}

bool TDbQuery::HasField(const std::string& Nome) const { return FindColumn(Nome) >= 0; }

TDbField TDbQuery::FieldByName(const std::string& Nome) const {
  if (!FActive) throw EDbError("Consulta fechada");
  int c = FindColumn(Nome);
  if (c < 0) throw EDbError("Campo não encontrado: " + Nome);
  return TDbField(this, c);
}

TDbField TDbQuery::Fields(int Index) const {
  if (!FActive) throw EDbError("Consulta fechada");
  if (Index < 0 || Index >= FieldCount())
    throw EDbError("Índice de campo fora do intervalo: " + std::to_string(Index));
  return TDbField(this, Index);
}

const TDbQuery::TCell* TDbQuery::Cell(int Coluna) const {
  if (!FActive) throw EDbError("Consulta fechada");
  // With no rows there is no cell. The field readers treat this as null and return empty, 0 or a
  // default date.
  if (FRows.empty()) return nullptr;
  return &FRows[static_cast<size_t>(FCursor)][static_cast<size_t>(Coluna)];
}

// ---- Field --------------------------------------------------------------------

const std::string& TDbField::FieldName() const {
  return FQuery->FColumns[static_cast<size_t>(FColuna)].Name;
}

TDbFieldType TDbField::DataType() const {
  return FQuery->FColumns[static_cast<size_t>(FColuna)].Type;
}

bool TDbField::IsNull() const {
  // True when the result has no rows as well as when the value is NULL.
  const auto* c = FQuery->Cell(FColuna);
  return !c || c->Null;
}

std::string TDbField::AsString() const {
  const auto* c = FQuery->Cell(FColuna);
  // A NULL value, or a result with no rows, reads as an empty string.
  if (!c || c->Null) return "";
  switch (DataType()) {
    case dfInteger:
      return std::to_string(c->Integer);
    case dfFloat:
      return FormatFloatGeneral(c->Float);
    case dfDate:
      return FormatDate(c->DateTime);
    case dfTime:
      return FormatTime(c->DateTime);
    case dfDateTime:
      return FormatDateTime(c->DateTime);
    default:
      return c->Text;
  }
}

int64_t TDbField::AsInteger() const {
  const auto* c = FQuery->Cell(FColuna);
  if (!c || c->Null) return 0;
  switch (DataType()) {
    case dfInteger:
      return c->Integer;
    case dfFloat:
      // Nearest whole number, halves to even.
      return static_cast<int64_t>(std::nearbyint(c->Float));
    case dfDate:
    case dfTime:
    case dfDateTime:
      return 0;
    default: {
      int64_t v = 0;
      // Text is trimmed before parsing. Anything that is not a whole number throws and names the
      // field.
      if (!text::ParseInt64(text::TrimView(c->Text), v))
        throw EDbError("'" + c->Text + "' não é um número inteiro válido (campo " + FieldName() +
                       ")");
      return v;
    }
  }
}

double TDbField::AsFloat() const {
  const auto* c = FQuery->Cell(FColuna);
  if (!c || c->Null) return 0;
  switch (DataType()) {
    case dfInteger:
      return static_cast<double>(c->Integer);
    case dfFloat:
      return c->Float;
    case dfDate:
    case dfTime:
    case dfDateTime: {
      // Days since 30/12/1899 plus the fraction of the day.
      const TDbDateTime& d = c->DateTime;
      double dias = static_cast<double>(DaysFromCivil(d.Ano, static_cast<unsigned>(d.Mes),
                                                      static_cast<unsigned>(d.Dia)) -
                                        DaysFromCivil(1899, 12, 30));
      // Example: 31/12/1899 12:00 gives 1 day plus 0.5, which is 1.5. A negative time subtracts
      // the fraction instead.
      double frac = (d.Hora * 3600.0 + d.Minuto * 60.0 + d.Segundo) / 86400.0;
      return d.Negativo ? dias - frac : dias + frac;
    }
    default: {
      double v = 0;
      if (!ParseDouble(c->Text, v))
        throw EDbError("'" + c->Text + "' não é um número válido (campo " + FieldName() + ")");
      return v;
    }
  }
}

TDbDateTime TDbField::AsDateTime() const {
  const auto* c = FQuery->Cell(FColuna);
  if (!c || c->Null) return {};
  switch (DataType()) {
    case dfDate:
    case dfTime:
    case dfDateTime:
      return c->DateTime;
    case dfText: {
      TDbDateTime d;
      // Blank text reads as a default date instead of failing.
      if (text::Trim(c->Text).empty()) return d;
      if (!ParseDateTimeText(c->Text, d))
        throw EDbError("'" + c->Text + "' não é uma data válida (campo " + FieldName() + ")");
      return d;
    }
    default:
      return {};
  }
}

// Returns the first column of the first row as AsString gives it, and "" when there are no rows or
// the value is NULL. The query exists only inside this call.
std::string DbSelectValue(TDbConnection& Conexao, const std::string& Sql,
                          const TDbParams& Params) {
  TDbQuery q(Conexao);
  q.SetSQL(Sql);
  for (const auto& p : Params) q.SetParam(p.first, p.second);
  q.Open();
  if (q.RecordCount() == 0) return "";
  return q.Fields(0).AsString();
}

// ---- Script runner ------------------------------------------------------------

std::vector<std::string> TDbScriptRunner::Split(const std::string& Script) {
  std::vector<std::string> out;
  std::string cur;
  bool hasCode = false;
  // A piece that holds only whitespace and plain comments is dropped. A piece that is kept is
  // trimmed, but its comments stay in it.
  auto flush = [&]() {
    if (hasCode) {
      std::string t = text::Trim(cur);
      if (!t.empty()) out.push_back(std::move(t));
    }
    cur.clear();
    hasCode = false;
  };
  ScanSql(
      Script,
      [&](size_t& i) {
        char c = Script[i++];
        // Only semicolons outside quotes and comments split the script. Example: "a; -- x\n; b"
        // gives "a" and "b", because the middle piece holds only a comment.
        if (c == ';') {
          flush();
        } else {
          cur += c;
          if (!std::isspace(static_cast<unsigned char>(c))) hasCode = true;
        }
      },
      [&](size_t b, size_t e, bool code) {
        cur.append(Script, b, e - b);
        // A quoted string or name is code; a plain comment is not.
        char first = Script[b];
        if (code || first == '\'' || first == '"' || first == '`') hasCode = true;
      });
  flush();
  return out;
}

int TDbScriptRunner::Execute() {
  std::vector<std::string> stmts = Split(FScript);
  // Statements run in order over the text protocol. The first failure propagates, and statements
  // that already ran stay done.
  for (const auto& s : stmts) FConexao.ExecuteText(s);
  return static_cast<int>(stmts.size());
}

}  // namespace pos::db
