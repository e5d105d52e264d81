// The database layer against a real MariaDB server: the one started by
// scripts/servers/mariadb, found through the POS_TEST_MYSQL_* variables.
// Each test works in a database of its own, dropped at its end, so that the
// test processes CTest runs in parallel never meet.
#include "db/database.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/process_locale.h"

namespace pos::db {

namespace {

// Returns an empty string for an unset variable, so callers test for emptiness rather than for
// null.
std::string Env(const char* Nome) {
  const char* v = std::getenv(Nome);
  return v ? v : "";
}

// Server settings from the environment; empty HostName when missing.
TDbConnectionParams ServerParams() {
  // Database stays unset: these parameters reach the server itself, which the admin connections
  // that create and drop each test database need.
  TDbConnectionParams p;
  p.HostName = Env("POS_TEST_MYSQL_HOST");
  std::string porta = Env("POS_TEST_MYSQL_PORT");
  // A missing port gives 0, and so does text atoi cannot read, so SetUp's check catches both.
  p.Port = porta.empty() ? 0 : std::atoi(porta.c_str());
  p.User = Env("POS_TEST_MYSQL_USER");
  p.Password = Env("POS_TEST_MYSQL_PASSWORD");
  return p;
}

class DbTest : public ::testing::Test {
 protected:
  // When the assertion fails the test stops here with FBanco still empty, which tells TearDown
  // there is nothing to drop.
  void SetUp() override {
    FServer = ServerParams();
    ASSERT_FALSE(FServer.HostName.empty() || FServer.Port == 0)
        << "POS_TEST_MYSQL_HOST/PORT/USER/PASSWORD are not set: start the test server with "
           "scripts/servers/mariadb start DIR and export what it prints (scripts/test does it)";
    static std::atomic<int> contador{0};
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id keeps CTest's parallel processes apart and the counter keeps tests within one
    // process apart. Both come before the test name, so the cut below removes only the end of the
    // name. For process 4242 and its first test, OneNameUsedTwiceTakesTheSameValue, the name is
    // "pos_db_4242_0_OneNameUsedTwiceTakesTheSameValue".
    FBanco = "pos_db_" + std::to_string(getpid()) + "_" + std::to_string(contador++) + "_" +
             info->name();
    // MariaDB limits database names to 64 characters.
    if (FBanco.size() > 60) FBanco.resize(60);
    TDbConnection admin(FServer);
    // utf8mb4 lets the tests store text such as "Zé" and "ç".
    admin.ExecuteText("CREATE DATABASE `" + FBanco + "` CHARACTER SET utf8mb4");
    FParams = FServer;
    FParams.Database = FBanco;
    // Db only takes the parameters here; each test's first statement opens its session.
    Db.Configure(FParams);
  }
  // Db is disconnected before the drop, so its session and queries do not outlive the database. A
  // failed drop is reported with ADD_FAILURE, which marks the test as failed without throwing out
  // of TearDown.
  void TearDown() override {
    if (FBanco.empty()) return;
    Db.Disconnect();
    try {
      TDbConnection admin(FServer);
      admin.ExecuteText("DROP DATABASE IF EXISTS `" + FBanco + "`");
    } catch (const std::exception& e) {
      ADD_FAILURE() << "dropping " << FBanco << ": " << e.what();
    }
  }

  // The server parameters without a database, used by the admin connections.
  TDbConnectionParams FServer;
  // FServer plus this test's own database. Db is configured with it, and the connection tests copy
  // it and then spoil the copy.
  TDbConnectionParams FParams;
  std::string FBanco;
  // The connection under test, configured in SetUp and disconnected in TearDown.
  TDbConnection Db;
};

// ---- Text forms, without a server ------------------------------------------

TEST(DbText, FloatsPrintInShortestFormWithDecimalComma) {
  // Each value prints as the shortest text that reads back, with a comma for the decimal point.
  // For example, 2.25 is "2,25" and whole numbers have no comma. 1234567 stays plain, while 1e20
  // and 1.5e-7 switch to an "E" exponent, and 1/3 stops at 15 significant digits.
  const struct {
    double Valor;
    const char* Texto;
  } casos[] = {
      {1, "1"},           {0.5, "0,5"},        {2.25, "2,25"},      {-3.5, "-3,5"},
      {0, "0"},           {0.1, "0,1"},        {1234567, "1234567"}, {1e20, "1E20"},
      {1.5e-7, "1,5E-7"}, {1.0 / 3, "0,333333333333333"},
  };
  for (const auto& c : casos) EXPECT_EQ(FormatFloatGeneral(c.Valor), c.Texto) << c.Valor;
}

TEST(DbText, DatesAndTimesUseDayMonthYearAndHoursMinutes) {
  // 5 March 2024 at 07:05:59; a one-digit day, month, hour or minute is padded with a zero.
  TDbDateTime d = TDbDateTime::Date(2024, 3, 5);
  d.Hora = 7;
  d.Minuto = 5;
  d.Segundo = 59;
  EXPECT_EQ(FormatDate(d), "05/03/2024");
  // FormatTime drops the seconds that FormatDateTime keeps, and FormatSqlDate writes
  // year-month-day for SQL text.
  EXPECT_EQ(FormatTime(d), "07:05");
  EXPECT_EQ(FormatDateTime(d), "05/03/2024 07:05:59");
  EXPECT_EQ(FormatSqlDate(d), "2024-03-05");
  // A default TDbDateTime is day zero, 30/12/1899 at midnight.
  EXPECT_EQ(FormatDate(TDbDateTime{}), "30/12/1899");
  EXPECT_EQ(FormatTime(TDbDateTime{}), "00:00");
}

TEST(DbText, TryStrToDateAcceptsOnlyRealDayMonthYearDates) {
  // Dates are day/month/year with one or two digits, and blanks around them are allowed. 29
  // February passes in leap 2024 and fails in 2023, 31 April fails, and ISO order or trailing text
  // is refused. The date is compared only when parsing succeeds.
  const struct {
    const char* Texto;
    bool Ok;
    int A, M, D;
  } casos[] = {
      {"05/03/2024", true, 2024, 3, 5}, {"5/3/2024", true, 2024, 3, 5},
      {" 29/02/2024 ", true, 2024, 2, 29}, {"29/02/2023", false, 0, 0, 0},
      {"", false, 0, 0, 0},             {"2024-03-05", false, 0, 0, 0},
      {"31/04/2024", false, 0, 0, 0},   {"05/03/2024x", false, 0, 0, 0},
  };
  for (const auto& c : casos) {
    TDbDateTime d;
    EXPECT_EQ(TryStrToDate(c.Texto, d), c.Ok) << c.Texto;
    if (c.Ok) {
      EXPECT_EQ(d, TDbDateTime::Date(c.A, c.M, c.D)) << c.Texto;
    }
  }
}

TEST(DbScript, SplitsAtSemicolonsOutsideQuotesAndComments) {
  const struct {
    const char* Script;
    std::vector<std::string> Instrucoes;
  } casos[] = {
      {"select 1; select 2", {"select 1", "select 2"}},
      {"select 'a;b'; select 2;", {"select 'a;b'", "select 2"}},
      {"select \"a;b\";", {"select \"a;b\""}},
      {"select `a;b` from t;", {"select `a;b` from t"}},
      {"select 'it\\'s;'; x", {"select 'it\\'s;'", "x"}},
      {"select 'it''s;'; x", {"select 'it''s;'", "x"}},
      {"select 1 -- a;b\n; x", {"select 1 -- a;b", "x"}},
      {"select 1 # a;b\n; x", {"select 1 # a;b", "x"}},
      {"select 1 /* a;b */; x", {"select 1 /* a;b */", "x"}},
      {"select 5--1; x", {"select 5--1", "x"}},  // "--" without a blank is minus minus
      {" ;; \n ; ", {}},
      {"-- only a comment;\n", {}},
      {"update t set a = 1; /* trailing */", {"update t set a = 1"}},
      {"select 'unterminated; x", {"select 'unterminated; x"}},
  };
  for (const auto& c : casos)
    EXPECT_EQ(TDbScriptRunner::Split(c.Script), c.Instrucoes) << c.Script;
}

// ---- Against the server ---------------------------------------------------------

TEST_F(DbTest, BoundParametersCarryQuotesAndAreNeverPartOfTheText) {
  Db.ExecuteText("create table t (id int, txt varchar(100))");
  // The value holds quotes, a backslash, a semicolon, comment markers, a ":nome" placeholder and
  // an "or 1=1" clause. If any of it reached the SQL text, the insert would fail or the select
  // would match more rows.
  const std::string dificil = "O'Brien \"Zé\" \\ ; -- :nome ' or 1=1 #";
  EXPECT_EQ(Db.Execute("insert into t values (:id, :txt)", {{"id", 1}, {"txt", dificil}}), 1u);
  EXPECT_EQ(Db.Execute("insert into t values (:id, :txt)", {{"id", 2}, {"txt", "outro"}}), 1u);

  TDbQuery q(Db);
  // ":naoeparametro" sits in a string literal, so it is not a parameter, and :TXT is filled by
  // SetParam("txt"). id = 0 matches no row, so the single row found must come from the txt
  // comparison.
  q.SetSQL("select id, txt, ':naoeparametro' as literal from t where txt = :TXT or id = :id");
  q.SetParam("txt", dificil);  // names without regard to case
  q.SetParam("id", 0);
  q.Open();
  ASSERT_EQ(q.RecordCount(), 1);
  EXPECT_EQ(q.FieldByName("txt").AsString(), dificil);
  EXPECT_EQ(q.FieldByName("literal").AsString(), ":naoeparametro");
}

TEST_F(DbTest, OneNameUsedTwiceTakesTheSameValue) {
  // Both occurrences of :a take 3, so 3 + 2 * 3 gives 9.
  EXPECT_EQ(DbSelectValue(Db, "select :a + :b * :a", {{"a", 3}, {"b", 2}}), "9");
}

// The error names the parameter without its colon and comes from the query itself, before anything
// reaches the server; the query is left inactive.
TEST_F(DbTest, MissingParameterValueIsRefusedBeforeSending) {
  TDbQuery q(Db);
  q.SetSQL("select :empresa");
  try {
    q.Open();
    FAIL() << "no error";
  } catch (const EDbError& e) {
    EXPECT_STREQ(e.what(), "Parâmetro sem valor: empresa");
  }
  EXPECT_FALSE(q.Active());
}

TEST_F(DbTest, NullFieldsReadAsEmptyZeroAndDayZero) {
  // One null of every column type: each reader gives its empty value, and both the date and the
  // time text fall back to day zero.
  Db.ExecuteText(
      "create table t (i int, f double, d decimal(10,2), s varchar(10), dt date, tm time, "
      "ts datetime)");
  Db.ExecuteText("insert into t values (null, null, null, null, null, null, null)");
  TDbQuery q(Db);
  q.SetSQL("select * from t");
  q.Open();
  for (const char* campo : {"i", "f", "d", "s", "dt", "tm", "ts"}) {
    TDbField f = q.FieldByName(campo);
    EXPECT_TRUE(f.IsNull()) << campo;
    EXPECT_EQ(f.AsString(), "") << campo;
    EXPECT_EQ(f.AsInteger(), 0) << campo;
    EXPECT_EQ(f.AsFloat(), 0.0) << campo;
    EXPECT_EQ(f.AsDateString(), "30/12/1899") << campo;
    EXPECT_EQ(f.AsTimeString(), "00:00") << campo;
  }
}

TEST_F(DbTest, FieldsOfEachTypeFollowTheTextRules) {
  // DECIMAL columns and a literal 1.0 read as dfFloat and print in the shortest form, so 2.250
  // shows as "2,25" and 1.0 as "1". TINYINT and SMALLINT read as dfInteger, and the zero date
  // '0000-00-00' prints as empty text.
  Db.ExecuteText(
      "create table t (i int, u bigint unsigned, f double, d decimal(10,3), s varchar(50), "
      "dt date, tm time, ts datetime, zd date, ti tinyint, sm smallint)");
  Db.ExecuteText(
      "insert into t values (-42, 18446744073709551615, 0.5, 2.250, 'São João', '2024-03-05', "
      "'07:05:59', '2024-03-05 23:59:01', '0000-00-00', 1, -7)");
  TDbQuery q(Db);
  q.SetSQL("select t.*, 1.0 as um, cast(null as char) as nada from t");
  q.Open();
  const struct {
    const char* Campo;
    const char* Texto;
    TDbFieldType Tipo;
  } casos[] = {
      {"i", "-42", dfInteger},
      {"f", "0,5", dfFloat},
      {"d", "2,25", dfFloat},
      {"um", "1", dfFloat},
      {"s", "São João", dfText},
      {"dt", "05/03/2024", dfDate},
      {"tm", "07:05", dfTime},
      {"ts", "05/03/2024 23:59:01", dfDateTime},
      {"zd", "", dfDate},  // the zero date is empty
      {"ti", "1", dfInteger},
      {"sm", "-7", dfInteger},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(q.FieldByName(c.Campo).AsString(), c.Texto) << c.Campo;
    EXPECT_EQ(q.FieldByName(c.Campo).DataType(), c.Tipo) << c.Campo;
  }
  // Each reader converts across types: a TIME has day zero as its date, and the time text of a
  // DATETIME drops the seconds. A date read as a number counts days from 30/12/1899, so 05/03/2024
  // is 45292 (1 January 2024) plus 31 + 29 + 4 days, which gives 45356.
  EXPECT_EQ(q.FieldByName("i").AsInteger(), -42);
  EXPECT_EQ(q.FieldByName("d").AsFloat(), 2.25);
  EXPECT_EQ(q.FieldByName("f").AsInteger(), 0);  // 0.5 to the even neighbour
  EXPECT_EQ(q.FieldByName("dt").AsDateTime(), TDbDateTime::Date(2024, 3, 5));
  EXPECT_EQ(q.FieldByName("tm").AsDateString(), "30/12/1899");
  EXPECT_EQ(q.FieldByName("ts").AsTimeString(), "23:59");
  EXPECT_EQ(q.FieldByName("zd").AsDateString(), "30/12/1899");
  EXPECT_EQ(q.FieldByName("dt").AsFloat(), 45356.0);  // days since 30/12/1899
  EXPECT_TRUE(q.FieldByName("nada").IsNull());
}

// Creating the window sets the C library's locale from the environment; on a
// Brazilian workstation DECIMAL columns must read and print as in the C one.
TEST_F(DbTest, DecimalQuantitiesReadTheSameWhateverTheProcesssLocale) {
  Db.ExecuteText("create table q (n int, d decimal(10,3))");
  Db.ExecuteText("insert into q values (1, 0.5), (2, 1.5), (3, 2), (4, 12.25), (5, 0.125)");
  const char* textos[] = {"0,5", "1,5", "2", "12,25", "0,125"};
  const double valores[] = {0.5, 1.5, 2, 12.25, 0.125};
  for (const char* locale : {"C", "pt_BR.UTF-8"}) {
    SCOPED_TRACE(locale);
    TLocaleDoProcesso processo(locale);
    ASSERT_TRUE(processo.Ativo());
    TDbQuery q(Db);
    // cast(d as char) returns the server's own text, with a point as in "0.500"; AsFloat must read
    // it the same way in either locale.
    q.SetSQL("select d, cast(d as char) as t from q order by n");
    q.Open();
    // i and the cursor advance together; Eof is checked before each read, so a short result stops
    // the loop.
    for (size_t i = 0; i < 5; ++i, q.Next()) {
      ASSERT_FALSE(q.Eof());
      EXPECT_EQ(q.FieldByName("d").AsString(), textos[i]);
      EXPECT_EQ(q.FieldByName("d").AsFloat(), valores[i]);
      EXPECT_EQ(q.FieldByName("t").AsFloat(), valores[i]);  // text with "."
    }
    // Printing follows the same rule: the comma comes from the formatter, not from the process
    // locale.
    EXPECT_EQ(FormatFloatGeneral(1.5e-7), "1,5E-7");
  }
}

TEST_F(DbTest, TextFieldsConvertToNumbersAndDatesOrSayWhyNot) {
  TDbQuery q(Db);
  // Text columns are parsed when read: blanks around an integer are skipped, a decimal comma is
  // accepted, both ISO and day/month/year text become dates, and empty text is day zero. Text that
  // fits no reading throws EDbError naming the value and the field.
  q.SetSQL(
      "select ' 12 ' as n, '2,5' as f, 'abc' as x, '2024-03-05' as d, '05/03/2024' as br, "
      "'' as vazio");
  q.Open();
  EXPECT_EQ(q.FieldByName("n").AsInteger(), 12);
  EXPECT_EQ(q.FieldByName("f").AsFloat(), 2.5);
  EXPECT_EQ(q.FieldByName("d").AsDateString(), "05/03/2024");
  EXPECT_EQ(q.FieldByName("br").AsDateTime(), TDbDateTime::Date(2024, 3, 5));
  EXPECT_EQ(q.FieldByName("vazio").AsDateString(), "30/12/1899");
  try {
    q.FieldByName("x").AsInteger();
    FAIL() << "no error";
  } catch (const EDbError& e) {
    EXPECT_STREQ(e.what(), "'abc' não é um número inteiro válido (campo x)");
  }
  EXPECT_THROW(q.FieldByName("x").AsFloat(), EDbError);
  EXPECT_THROW(q.FieldByName("x").AsDateTime(), EDbError);
}

TEST_F(DbTest, LongTextAndBinaryValuesArriveWhole) {
  Db.ExecuteText("create table t (txt mediumtext, b blob)");
  std::string longo;
  // 20000 letters cycling from a to z, followed by the two-byte "ç", so the text ends on a
  // multibyte character.
  for (int i = 0; i < 20000; ++i) longo += static_cast<char>('a' + i % 26);
  // The length argument keeps the leading zero byte. 0xff and 0x80 are not valid UTF-8 on their
  // own, so the blob must come back byte for byte.
  std::string bytes("\x00\x01\xff\x80z", 5);
  Db.Execute("insert into t values (:t, :b)", {{"t", longo + "ç"}, {"b", bytes}});
  TDbQuery q(Db);
  q.SetSQL("select txt, b, 'curto' as c from t");
  q.Open();
  EXPECT_EQ(q.FieldByName("txt").AsString(), longo + "ç");
  EXPECT_EQ(q.FieldByName("b").AsString(), bytes);
  // BLOB columns report dfBlob, yet AsString still returns their raw bytes.
  EXPECT_EQ(q.FieldByName("b").DataType(), dfBlob);
  EXPECT_EQ(q.FieldByName("c").AsString(), "curto");
}

TEST_F(DbTest, DateAndTimeParametersMatchStoredValues) {
  Db.ExecuteText("create table t (d date, h time, ts datetime)");
  // quando is 31/12/2025 23:58:07.
  TDbDateTime quando = TDbDateTime::Date(2025, 12, 31);
  quando.Hora = 23;
  quando.Minuto = 58;
  quando.Segundo = 7;
  Db.Execute("insert into t values (:d, :h, :ts)",
             {{"d", TDbValue::Date(quando)}, {"h", TDbValue::Time(quando)},
              {"ts", TDbValue::DateTime(quando)}});
  TDbQuery q(Db);
  // The row is found only if each parameter compares equal to the value stored through the same
  // constructors. The time parameter is built with no date part, and RecordCount 1 shows that all
  // three matched.
  q.SetSQL("select d, h, ts from t where d = :d and h = :h and ts = :ts");
  q.SetParam("d", TDbValue::Date(TDbDateTime::Date(2025, 12, 31)));
  q.SetParam("h", TDbValue::Time(TDbDateTime::Time(23, 58, 7)));
  q.SetParam("ts", TDbValue::DateTime(quando));
  q.Open();
  ASSERT_EQ(q.RecordCount(), 1);
  EXPECT_EQ(q.FieldByName("d").AsString(), "31/12/2025");
  EXPECT_EQ(q.FieldByName("h").AsString(), "23:58");
  EXPECT_EQ(q.FieldByName("ts").AsDateTime(), quando);
}

TEST_F(DbTest, NavigationStaysOnTheLastRowAtEof) {
  Db.ExecuteText("create table t (id int)");
  Db.ExecuteText("insert into t values (1), (2), (3)");
  TDbQuery q(Db);
  q.SetSQL("select id from t order by id");
  q.Open();
  EXPECT_EQ(q.RecordCount(), 3);
  std::vector<int64_t> vistos;
  // After the last Next, Eof is true, but the fields still read the last row, 3.
  while (!q.Eof()) {
    // FieldByName ignores case, while Fields(0) keeps the name as the select wrote it.
    vistos.push_back(q.FieldByName("ID").AsInteger());
    q.Next();
  }
  EXPECT_EQ(vistos, (std::vector<int64_t>{1, 2, 3}));
  EXPECT_EQ(q.FieldByName("id").AsInteger(), 3);
  q.First();
  EXPECT_FALSE(q.Eof());
  EXPECT_EQ(q.FieldByName("id").AsInteger(), 1);
  EXPECT_EQ(q.Fields(0).FieldName(), "id");
  try {
    q.FieldByName("nome");
    FAIL() << "no error";
  } catch (const EDbError& e) {
    EXPECT_STREQ(e.what(), "Campo não encontrado: nome");
  }

  // SetSQL followed by Open runs the new text even though the query was open. On an empty result
  // Eof is true at once and fields read as null.
  q.SetSQL("select id from t where id > 10");
  q.Open();
  EXPECT_TRUE(q.Eof());
  EXPECT_EQ(q.RecordCount(), 0);
  EXPECT_TRUE(q.FieldByName("id").IsNull());
  EXPECT_EQ(q.FieldByName("id").AsString(), "");
}

// Open on an already active query keeps its rows, so the count stays 1 after the second insert;
// only Close followed by Open runs the statement again and sees 2.
TEST_F(DbTest, OpeningAnOpenQueryKeepsItsRows) {
  Db.ExecuteText("create table t (id int)");
  Db.ExecuteText("insert into t values (1)");
  TDbQuery q(Db);
  q.SetSQL("select count(*) as n from t");
  q.Open();
  Db.ExecuteText("insert into t values (2)");
  q.Open();
  EXPECT_EQ(q.FieldByName("n").AsInteger(), 1);
  q.Close();
  q.Open();
  EXPECT_EQ(q.FieldByName("n").AsInteger(), 2);
}

TEST_F(DbTest, ServerErrorsCarryTheServerMessage) {
  TDbQuery q(Db);
  q.SetSQL("selec 1");
  try {
    q.Open();
    FAIL() << "no error";
  } catch (const EDbError& e) {
    // 1064 is the server's SQL syntax error; only the message's opening words are checked.
    EXPECT_EQ(e.Codigo(), 1064u);
    EXPECT_NE(std::string(e.what()).find("You have an error in your SQL syntax"),
              std::string::npos)
        << e.what();
  }
  try {
    Db.Execute("update nao_existe set a = :a", {{"a", 1}});
    FAIL() << "no error";
  } catch (const EDbError& e) {
    // 1146 is the server's missing-table error; here the whole message must match, including the
    // test database's name.
    EXPECT_EQ(e.Codigo(), 1146u);
    EXPECT_EQ(std::string(e.what()), "Table '" + FBanco + ".nao_existe' doesn't exist");
  }
  // The session survives its errors.
  EXPECT_EQ(DbSelectValue(Db, "select 7"), "7");
}

TEST_F(DbTest, ConnectionErrorsCarryTheClientMessage) {
  TDbConnectionParams errada = FParams;
  errada.Password = "senha errada";
  TDbConnection c1(errada);
  try {
    c1.Connect();
    FAIL() << "no error";
  } catch (const EDbError& e) {
    // 1045 is access denied; Connect throws and leaves the connection disconnected.
    EXPECT_EQ(e.Codigo(), 1045u);
    EXPECT_NE(std::string(e.what()).find("Access denied for user"), std::string::npos)
        << e.what();
  }
  EXPECT_FALSE(c1.Connected());

  // A port nobody listens on (privileged and unused on loopback).
  TDbConnectionParams fechada = FParams;
  // Open on a query over an unconnected connection connects first, so the client's connect error
  // reaches Open; both 2002 and 2003 are accepted as the client's "Can't connect" codes.
  fechada.Port = 1;
  TDbConnection c2(fechada);
  TDbQuery q(c2);
  q.SetSQL("select 1");
  try {
    q.Open();
    FAIL() << "no error";
  } catch (const EDbError& e) {
    EXPECT_TRUE(e.Codigo() == 2002u || e.Codigo() == 2003u) << e.Codigo();
    EXPECT_NE(std::string(e.what()).find("Can't connect"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(q.Active());
}

TEST_F(DbTest, DisconnectClosesEveryOpenQueryAndTheNextOpenReconnects) {
  // Both queries share Db. Disconnect closes every query opened on it, after which a closed query
  // reports Eof and refuses field reads.
  TDbQuery a(Db), b(Db);
  a.SetSQL("select 1 as x");
  b.SetSQL("select connection_id() as id");
  a.Open();
  b.Open();
  int64_t sessao = b.FieldByName("id").AsInteger();
  Db.Disconnect();
  EXPECT_FALSE(Db.Connected());
  EXPECT_FALSE(a.Active());
  EXPECT_FALSE(b.Active());
  EXPECT_TRUE(a.Eof());
  EXPECT_THROW(a.FieldByName("x"), EDbError);
  // Reopening b reconnects Db, and connection_id differs because a new session was opened.
  b.Open();
  EXPECT_TRUE(Db.Connected());
  EXPECT_NE(b.FieldByName("id").AsInteger(), sessao);

  // Configure disconnects too.
  a.Open();
  // Configure closes the open queries on the connection, as Disconnect does.
  Db.Configure(FParams);
  EXPECT_FALSE(a.Active());
}

TEST_F(DbTest, ALostSessionDisconnectsAndTheNextStatementReconnects) {
  TDbQuery walked(Db);
  // The session id lets a separate admin connection kill Db's session. The admin block ends first,
  // so its own session closes before Db is used again.
  walked.SetSQL("select connection_id() as id");
  walked.Open();
  int64_t sessao = walked.FieldByName("id").AsInteger();
  {
    TDbConnection admin(FServer);
    admin.Execute("kill connection :id", {{"id", sessao}});
  }
  try {
    // The first statement after the kill fails with one of the codes a dropped session can report.
    // That failure alone disconnects Db and closes walked, and the statement after it reconnects.
    DbSelectValue(Db, "select 1");
    FAIL() << "no error";
  } catch (const EDbError& e) {
    EXPECT_TRUE(e.Codigo() == 2006u || e.Codigo() == 2013u || e.Codigo() == 4031u)
        << e.Codigo() << " " << e.what();
  }
  EXPECT_FALSE(Db.Connected());
  EXPECT_FALSE(walked.Active());
  EXPECT_EQ(DbSelectValue(Db, "select 1"), "1");
}

TEST_F(DbTest, TransactionsCommitRollBackAndRollBackWhenAbandoned) {
  // InnoDB is needed because rollback only takes effect in a transactional engine.
  Db.ExecuteText("create table t (id int) engine=InnoDB");
  // conta runs through Db too, so after the disconnect below it also reconnects.
  auto conta = [&] { return DbSelectValue(Db, "select count(*) from t"); };

  Db.StartTransaction();
  Db.ExecuteText("insert into t values (1)");
  Db.Commit();
  EXPECT_EQ(conta(), "1");

  Db.StartTransaction();
  Db.ExecuteText("insert into t values (2)");
  Db.Rollback();
  EXPECT_EQ(conta(), "1");

  {
    // TDbTransaction starts a transaction, and leaving the block without Commit rolls it back, so
    // 3 is not kept.
    TDbTransaction tr(Db);
    Db.Execute("insert into t values (:v)", {{"v", 3}});
    EXPECT_TRUE(Db.InTransaction());
  }  // no Commit: rolled back
  EXPECT_EQ(conta(), "1");
  EXPECT_FALSE(Db.InTransaction());

  {
    TDbTransaction tr(Db);
    Db.Execute("insert into t values (:v)", {{"v", 4}});
    // Commit on the guard keeps 4, and leaving the block afterwards does not undo it, so the count
    // becomes 2.
    tr.Commit();
  }
  EXPECT_EQ(conta(), "2");

  // A disconnection drops what was not committed.
  Db.StartTransaction();
  Db.ExecuteText("insert into t values (5)");
  // Disconnect drops the open transaction, so 5 is lost and InTransaction is false.
  Db.Disconnect();
  EXPECT_FALSE(Db.InTransaction());
  EXPECT_EQ(conta(), "2");
}

TEST_F(DbTest, ExecuteReturnsAffectedRows) {
  Db.ExecuteText("create table t (id int, v int)");
  // Every way of running a statement returns the server's affected-row count: three rows inserted,
  // ids 2 and 3 updated, id 1 deleted.
  EXPECT_EQ(Db.ExecuteText("insert into t values (1, 0), (2, 0), (3, 0)"), 3u);
  EXPECT_EQ(Db.Execute("update t set v = 1 where id >= :id", {{"id", 2}}), 2u);
  TDbQuery q(Db);
  q.SetSQL("delete from t where id = :id");
  q.SetParam("id", 1);
  EXPECT_EQ(q.ExecSQL(), 1u);
}

TEST_F(DbTest, ScriptRunsInOrderAndStopsAtTheFirstFailure) {
  // Add appends text, and Execute splits it into statements and returns how many it ran, here 3.
  TDbScriptRunner processor(Db);
  processor.Add("create table t (id int, txt varchar(50)); ");
  processor.Add("insert into t values (1, 'a;b'); ");
  processor.Add("insert into t values (2, \"c;d\"); ");
  EXPECT_EQ(processor.Execute(), 3);
  EXPECT_EQ(DbSelectValue(Db, "select group_concat(txt order by id) from t"), "a;b,c;d");

  processor.Clear();
  // The first update runs, the missing table stops the run, and the second update never runs. With
  // no transaction the first change stays, hence "x,c;d".
  processor.Add("update t set txt = 'x' where id = 1; insert into nada values (1); ");
  processor.Add("update t set txt = 'y' where id = 2;");
  try {
    processor.Execute();
    FAIL() << "no error";
  } catch (const EDbError& e) {
    EXPECT_EQ(std::string(e.what()), "Table '" + FBanco + ".nada' doesn't exist");
  }
  EXPECT_EQ(DbSelectValue(Db, "select group_concat(txt order by id) from t"), "x,c;d");
}

TEST_F(DbTest, SchemaFileCreatesTheErpTables) {
  // DB_SOURCE_DIR is a string literal, joined with the file name at compile time.
  std::ifstream in(DB_SOURCE_DIR "/erp_schema.sql");
  ASSERT_TRUE(in) << DB_SOURCE_DIR "/erp_schema.sql";
  std::stringstream ss;
  ss << in.rdbuf();
  TDbScriptRunner processor(Db);
  processor.SetScript(ss.str());
  processor.Execute();
  TDbQuery q(Db);
  q.SetSQL(
      "select table_name as nome from information_schema.tables where table_schema = :b "
      "order by table_name");
  q.SetParam("b", FBanco);
  q.Open();
  std::vector<std::string> tabelas;
  // The schema's tables, sorted by name, must be exactly these ten.
  for (; !q.Eof(); q.Next()) tabelas.push_back(q.FieldByName("nome").AsString());
  EXPECT_EQ(tabelas, (std::vector<std::string>{"cliente", "items_atendimento", "log", "mesa",
                                               "parametrizacao", "parametros",
                                               "parametros_producao", "produto", "subgrupo",
                                               "usuario"}));
  // An item inserted with only its key columns waits to be printed.
  Db.ExecuteText("insert into items_atendimento (mesa, quantidade) values (1, 1)");
  EXPECT_EQ(DbSelectValue(Db, "select concat(pedido, '/', impresso, '/', entregue) "
                              "from items_atendimento"),
            "0/0/0");
}

}  // namespace

}  // namespace pos::db
