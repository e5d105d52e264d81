/*
 * Checks the ERP.INI reading and writing against exact file bytes, each fixture test in a fresh
 * temporary folder. Escrever plants raw Windows-1252 content, and Conteudo reads back what the
 * code wrote. Round trips use ConfigCompleta, whose every field differs from its default, so a
 * dropped or swapped key shows up. The password cases pair Encripta and Desencripta with the
 * refusals of MotivoSenhaNaoArmazenavel. The later cases cover ParametrosConexao,
 * LerAjustesControle, GravarTimerErpIni and ValoresInvalidos, which must name each bad value by
 * its window label and its file key.
 */
#include "db/erp_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/expect_bytes.h"

namespace pos::db {

namespace {

namespace fs = std::filesystem;

class ErpIniTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing XXXXXX in place, which is why it gets the writable buffer of
    // modelo; a null result means no folder was made, so the test stops before the path is used.
    std::string modelo = (fs::temp_directory_path() / "erp_ini_XXXXXX").string();
    ASSERT_NE(mkdtemp(modelo.data()), nullptr);
    FPasta = modelo;
    Arquivo = FPasta + "/ERP.INI";
  }
  // remove_all also clears a folder that a test left in the file's place.
  void TearDown() override { fs::remove_all(FPasta); }

  std::string Conteudo() const {
    // Binary mode keeps CR LF and the Windows-1252 bytes exactly as stored, so comparisons see
    // what is on disk.
    std::ifstream in(Arquivo, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  void Escrever(const std::string& Bytes) const {
    // Replaces the whole file with raw bytes and no conversion, so tests can plant lower-case
    // keys, foreign sections or scrambled passwords.
    std::ofstream out(Arquivo, std::ios::binary);
    out << Bytes;
  }

  std::string FPasta;
  std::string Arquivo;
};

TErpConfig ConfigCompleta() {
  // Login and password hold non-ASCII characters (ç, €) to exercise the Windows-1252 conversion.
  // Counter 1's model is lower case to show upper-casing on write. The grouping switches alternate
  // so MESAn and DELIVERYn differ for each counter (counter 1: MESA1=1, DELIVERY1=0).
  TErpConfig c;
  c.Timer = true;
  c.Database = "erp_loja";
  c.Host = "192.168.0.10";
  c.Login = "joão";
  c.Password = "S3nh@ ç€";
  c.Port = "3307";
  c.Empresa = "2";
  for (int n = 0; n < 5; ++n) {
    TErpBalcao& b = c.Balcoes[static_cast<size_t>(n)];
    b.Impressora = "Cozinha " + std::to_string(n + 1);
    b.Modelo = n == 0 ? "epson p2" : "BEMATECH";
    b.AgrupaMesa = n % 2 == 0;
    b.AgrupaDelivery = n % 2 == 1;
  }
  return c;
}

TEST_F(ErpIniTest, MissingFileGivesEveryDefault) {
  TErpConfig c = LerErpIni(Arquivo);
  EXPECT_FALSE(c.Timer);
  EXPECT_EQ(c.Host, "LOCALHOST");
  EXPECT_EQ(c.Database, "ERP");
  EXPECT_EQ(c.Login, "caixa");
  EXPECT_EQ(c.Password, "");
  EXPECT_EQ(c.Port, "3306");
  EXPECT_EQ(c.Empresa, "1");
  for (const auto& b : c.Balcoes) EXPECT_EQ(b, TErpBalcao{});
  EXPECT_FALSE(fs::exists(Arquivo));  // nothing is created by reading
}

TEST_F(ErpIniTest, WritesEveryEntryInOrderInWindows1252) {
  GravarErpIni(ConfigCompleta(), Arquivo);
  // The MESA and DELIVERY keys land in the first section right after TIMER, because they share
  // [ENTREGA ATENDIMENTO]. Sections are separated by two empty lines, and "ã" becomes the single
  // byte E3.
  std::string esperado =
      "[ENTREGA ATENDIMENTO]\r\n"
      "TIMER=1\r\n"
      "MESA1=1\r\nMESA2=0\r\nMESA3=1\r\nMESA4=0\r\nMESA5=1\r\n"
      "DELIVERY1=0\r\nDELIVERY2=1\r\nDELIVERY3=0\r\nDELIVERY4=1\r\nDELIVERY5=0\r\n"
      "\r\n\r\n"
      "[MONITOR]\r\n"
      "DATABASE=erp_loja\r\n"
      "HOST=192.168.0.10\r\n"
      "LOGIN=jo\xE3o\r\n"
      "PASSWORD=" +
      std::string("\xF6\x96\xCB\xCD\xE5\x85\x42\x25", 8) +  // "S3nh@ ç€" XOR A5
      "\r\n"
      "PORT=3307\r\n"
      "EMPRESA=2\r\n"
      "\r\n\r\n"
      "[IMPRESSORAS]\r\n"
      "OUTRAS=Cozinha 1\r\nTIPO=EPSON P2\r\n"
      "OUTRAS2=Cozinha 2\r\nTIPO2=BEMATECH\r\n"
      "OUTRAS3=Cozinha 3\r\nTIPO3=BEMATECH\r\n"
      "OUTRAS4=Cozinha 4\r\nTIPO4=BEMATECH\r\n"
      "OUTRAS5=Cozinha 5\r\nTIPO5=BEMATECH\r\n";
  EXPECT_BYTES(Conteudo(), esperado);
  // Writing again over the file changes nothing.
  GravarErpIni(ConfigCompleta(), Arquivo);
  EXPECT_BYTES(Conteudo(), esperado);
}

TEST_F(ErpIniTest, ReadsBackWhatItWrote) {
  TErpConfig c = ConfigCompleta();
  GravarErpIni(c, Arquivo);
  TErpConfig lida = LerErpIni(Arquivo);
  c.Balcoes[0].Modelo = "EPSON P2";  // models are saved in upper case
  EXPECT_EQ(lida, c);
}

TEST_F(ErpIniTest, SectionsAndKeysMatchWithoutRegardToCase) {
  Escrever(
      "; kept by the ERP's own tools\r\n"
      "[Outro Programa]\r\nchave=valor\r\n"
      "[monitor]\r\nhost=servidor\r\nPort=3310\r\n"
      "[Impressoras]\r\noutras2=Bar\r\ntipo2=vox\r\n"
      "[entrega atendimento]\r\ntimer=7\r\nmesa3=abc\r\nDelivery4=-1\r\n");
  // timer=7 is nonzero and reads true, mesa3=abc is read as 0 and so false, and Delivery4=-1 is
  // nonzero and so true.
  TErpConfig c = LerErpIni(Arquivo);
  EXPECT_EQ(c.Host, "servidor");
  EXPECT_EQ(c.Port, "3310");
  EXPECT_EQ(c.Database, "ERP");  // still the default
  EXPECT_EQ(c.Balcoes[1].Impressora, "Bar");
  EXPECT_EQ(c.Balcoes[1].Modelo, "vox");  // upper case only when written
  EXPECT_TRUE(c.Timer);                   // any number but 0 is true
  EXPECT_FALSE(c.Balcoes[2].AgrupaMesa);  // not a number: 0
  EXPECT_TRUE(c.Balcoes[3].AgrupaDelivery);

  // Writing updates the keys where they are and keeps everything else.
  c.Host = "novo";
  GravarErpIni(c, Arquivo);
  std::string depois = Conteudo();
  EXPECT_NE(depois.find("[Outro Programa]\r\nchave=valor\r\n"), std::string::npos) << depois;
  EXPECT_NE(depois.find("[monitor]\r\nhost=novo\r\nPort=3310\r\n"), std::string::npos) << depois;
  // The key is updated under its existing spelling "host", so no upper-case HOST= line is
  // appended; find is case-sensitive, which is what gives this check meaning.
  EXPECT_EQ(depois.find("HOST="), std::string::npos) << depois;
  EXPECT_EQ(LerErpIni(Arquivo).Host, "novo");
}

TEST_F(ErpIniTest, FileIsReadableByItsOwnerOnly) {
  Escrever("[MONITOR]\r\nHOST=x\r\n");
  // A wider mode set beforehand shows that writing does not inherit the old permissions but ends
  // at 0600.
  chmod(Arquivo.c_str(), 0644);
  GravarErpIni(ConfigCompleta(), Arquivo);
  struct stat st {};
  ASSERT_EQ(stat(Arquivo.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // No temporary file is left beside it.
  int arquivos = 0;
  // Exactly one entry means the atomic replacement left no temporary file behind.
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(FPasta)) ++arquivos;
  EXPECT_EQ(arquivos, 1);
}

TEST(ErpIniSenha, ScramblingUndoesItself) {
  for (const std::string& senha :
       {std::string("caixa"), std::string("S3nh@ ç€"), std::string("ÿ\x7f!"),
        std::string(255, 'x'), std::string("\xE2\x80\x9A")}) {
    std::string cifrada = Encripta(senha);
    // This holds for every sample because XOR with a nonzero key changes every byte.
    EXPECT_NE(cifrada, senha);
    EXPECT_EQ(Desencripta(cifrada), senha);
  }
  EXPECT_EQ(Encripta("a"), "\xC3\x84");  // 'a' 0x61 XOR 0xA5 = 0xC4 "Ä"
  // A byte Windows-1252 leaves undefined travels as its C1 control.
  EXPECT_EQ(Encripta("$"), "\xC2\x81");  // 0x24 XOR 0xA5 = 0x81
  // Only the first 255 bytes are scrambled, so the 45 extra characters vanish.
  EXPECT_EQ(Encripta(std::string(300, 'a')), Encripta(std::string(255, 'a')));
  EXPECT_THROW(Encripta("😀"), EErpConfig);
}

TEST_F(ErpIniTest, StoredPasswordDiffersInEveryByteAndReadsBackExactly) {
  TErpConfig c;
  c.Password = "caixa#123 ;=[x]";
  GravarErpIni(c, Arquivo);
  std::string conteudo = Conteudo();
  size_t p = conteudo.find("PASSWORD=");
  ASSERT_NE(p, std::string::npos);
  // 9 is the length of "PASSWORD=". The sample holds ;, =, [, ] and a blank, all characters the
  // INI syntax uses, to show they pass through scrambled.
  std::string armazenada = conteudo.substr(p + 9, c.Password.size());
  for (size_t i = 0; i < c.Password.size(); ++i)
    EXPECT_EQ(static_cast<unsigned char>(armazenada[i]),
              static_cast<unsigned char>(c.Password[i]) ^ ChaveSenhaErpIni);
  EXPECT_EQ(LerErpIni(Arquivo).Password, c.Password);
}

TEST_F(ErpIniTest, PasswordsThatCannotBeStoredFaithfullyAreRefused) {
  // Windows-1252 bytes whose scrambled byte is CR, LF, zero, blank or tab.
  const std::string paraCR = "\xC2\xA8";    // "¨" 0xA8
  // Worked: 0xA8 XOR 0xA5 = 0x0D (CR), 0xAF gives 0x0A (LF), 0xA5 gives 0, 0x85 gives 0x20 (blank)
  // and 0xAC gives 0x09 (tab).
  const std::string paraLF = "\xC2\xAF";    // "¯" 0xAF
  const std::string paraZero = "\xC2\xA5";  // "¥" 0xA5
  const std::string paraEspaco = "\xE2\x80\xA6";  // "…" 0x85
  const std::string paraTab = "\xC2\xAC";   // "¬" 0xAC
  // Positions count characters from 1: "ab" followed by the character that scrambles to CR gives
  // position 3.
  const struct {
    std::string Senha;
    std::string Motivo;  // part of the message
  } recusadas[] = {
      {"abc😀", "não existe na página de código Windows-1252"},
      {"日本", "não existe na página de código Windows-1252"},
      {std::string(256, 'x'), "mais de 255 caracteres"},
      {"ab" + paraCR + "c", "na posição 3"},
      {"ab" + paraLF, "na posição 3"},
      {paraZero + "abc", "na posição 1"},
      {paraEspaco + "abc", "na posição 1"},
      {"abc" + paraTab, "na posição 4"},
      {std::string("ab\xff"), "não é UTF-8 válido"},
      // Scrambled to '"' at both ends, which Windows tools would strip.
      {"\xE2\x80\xA1x\xE2\x80\xA1", "começa e termina com o caractere \"\xE2\x80\xA1\""},
  };
  // An existing file with an old password lets each refusal prove that nothing at all is written.
  Escrever("[MONITOR]\r\nPASSWORD=antiga\r\n");
  const std::string antes = Conteudo();
  for (const auto& r : recusadas) {
    TErpConfig c;
    c.Password = r.Senha;
    EXPECT_NE(MotivoSenhaNaoArmazenavel(r.Senha), "");
    try {
      GravarErpIni(c, Arquivo);
      ADD_FAILURE() << "accepted: " << r.Senha;
    } catch (const EErpConfig& e) {
      EXPECT_NE(std::string(e.what()).find("A senha não pode ser gravada no ERP.INI"),
                std::string::npos)
          << e.what();
      EXPECT_NE(std::string(e.what()).find(r.Motivo), std::string::npos) << e.what();
    }
    EXPECT_EQ(Conteudo(), antes) << "the file was touched for " << r.Senha;
  }
  // The same characters inside the password are harmless.
  TErpConfig c;
  // Blank and tab are refused only at either end of the stored value; in the middle they read back
  // unchanged.
  c.Password = "a" + paraEspaco + paraTab + "b";
  EXPECT_EQ(MotivoSenhaNaoArmazenavel(c.Password), "");
  GravarErpIni(c, Arquivo);
  EXPECT_EQ(LerErpIni(Arquivo).Password, c.Password);
}

TEST_F(ErpIniTest, OtherValuesOutsideWindows1252OrWithLineBreaksAreRefused) {
  TErpConfig c;
  c.Balcoes[2].Impressora = "Cozinha ☕";
  try {
    GravarErpIni(c, Arquivo);
    FAIL() << "no error";
  } catch (const EErpConfig& e) {
    EXPECT_NE(std::string(e.what()).find("OUTRAS3"), std::string::npos) << e.what();
  }
  c = TErpConfig{};
  c.Host = "a\nb";
  EXPECT_THROW(GravarErpIni(c, Arquivo), EErpConfig);
  // The refusal comes before any file is created.
  EXPECT_FALSE(fs::exists(Arquivo));
}

TEST_F(ErpIniTest, LongerPasswordInTheFileReadsAsItsFirst255Characters) {
  // Each byte 'a' ^ 0xA5 = 0xC4 unscrambles to 'a', and reading keeps only the first 255.
  Escrever("[MONITOR]\r\nPASSWORD=" + std::string(300, 'a' ^ 0xA5) + "\r\n");
  EXPECT_EQ(LerErpIni(Arquivo).Password, std::string(255, 'a'));
}

TEST(ErpIniConexao, ConnectionSettingsComeFromTheConfig) {
  TErpConfig c = ConfigCompleta();
  // Blanks around the number are allowed, as TextoParaInteiro accepts them.
  c.Port = " 3307 ";
  TDbConnectionParams p = ParametrosConexao(c);
  EXPECT_EQ(p.HostName, "192.168.0.10");
  EXPECT_EQ(p.Port, 3307);
  EXPECT_EQ(p.Database, "erp_loja");
  EXPECT_EQ(p.User, "joão");
  EXPECT_EQ(p.Password, "S3nh@ ç€");

  // The 20-digit value overflows and is reported as not a valid whole number rather than as out of
  // range; "70000" parses and fails only the 1..65535 range.
  for (const char* porta : {"abc", "", "33o6", "3306.5", "99999999999999999999"}) {
    c.Port = porta;
    try {
      ParametrosConexao(c);
      ADD_FAILURE() << "accepted port " << porta;
    } catch (const EErpConfig& e) {
      EXPECT_EQ(std::string(e.what()),
                "Port: '" + std::string(porta) + "' não é um número inteiro válido");
    }
  }
  c.Port = "70000";
  EXPECT_THROW(ParametrosConexao(c), EErpConfig);
}

TEST_F(ErpIniTest, PacingKeysAreOptionalAndABadValueKeepsItsDefault) {
  EXPECT_EQ(LerAjustesControle(Arquivo).IntervaloMs, 10000);

  // Only TEMPO_LIMITE_BANCO ("x3", not a number) and TEMPO_LIMITE_IMPRESSAO (0, below 1) are
  // refused. SONDA_MS=0 is within its range, so the two errors come in key order and the other
  // four values are taken.
  Escrever("[CONTROLE]\r\nINTERVALO_MS=1500\r\nTEMPO_LIMITE_BANCO=x3\r\n"
           "TEMPO_LIMITE_IMPRESSAO=0\r\nALERTA_RETIDO=5\r\nSONDA_MS=0\r\nEXCLUSIVO=0\r\n");
  const TAjustesControle a = LerAjustesControle(Arquivo);
  EXPECT_EQ(a.IntervaloMs, 1500);
  EXPECT_EQ(a.TempoLimiteBanco, 15);
  EXPECT_EQ(a.TempoLimiteImpressao, 10);
  EXPECT_EQ(a.AlertaRetido, 5);
  EXPECT_EQ(a.SondaMs, 0);
  EXPECT_FALSE(a.Exclusivo);
  ASSERT_EQ(a.Erros.size(), 2u);
  EXPECT_EQ(a.Erros[0], "ERP.INI, [CONTROLE] TEMPO_LIMITE_BANCO: 'x3' não é um número inteiro válido");
  EXPECT_EQ(a.Erros[1],
            "ERP.INI, [CONTROLE] TEMPO_LIMITE_IMPRESSAO: fora do intervalo de 1 a 300: 0");
}

TEST_F(ErpIniTest, TimerAloneIsWrittenAndEverythingElseIsKept) {
  // A missing file gets just the switch.
  GravarTimerErpIni(true, Arquivo);
  EXPECT_EQ(Conteudo(), "[ENTREGA ATENDIMENTO]\r\nTIMER=1\r\n");

  GravarErpIni(ConfigCompleta(), Arquivo);
  // A foreign section is appended after the full write, so the timer-only write must keep both it
  // and every setting.
  Escrever(Conteudo() + "[OUTRO PROGRAMA]\r\nCHAVE=valor\r\n");
  GravarTimerErpIni(false, Arquivo);
  TErpConfig esperada = LerErpIni(Arquivo);
  EXPECT_FALSE(esperada.Timer);
  // Restoring Timer to its earlier value makes the comparison show that nothing else changed.
  esperada.Timer = true;
  TErpConfig gravada = ConfigCompleta();
  gravada.Balcoes[0].Modelo = "EPSON P2";  // models are stored in upper case
  EXPECT_TRUE(esperada == gravada);
  EXPECT_NE(Conteudo().find("[OUTRO PROGRAMA]\r\nCHAVE=valor\r\n"), std::string::npos) << Conteudo();
}

TEST_F(ErpIniTest, TimerIsNotWrittenIntoAFileThatCannotBeRead) {
  // A folder in the file's place cannot be read, whoever runs the test.
  ASSERT_TRUE(fs::create_directory(Arquivo));
  try {
    GravarTimerErpIni(true, Arquivo);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    // rfind at position 0 is a prefix check: the message starts with the path and a colon,
    // followed by the system's reason.
    EXPECT_EQ(std::string(e.what()).rfind("Não foi possível ler " + Arquivo + ": ", 0), 0u)
        << e.what();
  }
  EXPECT_TRUE(fs::is_directory(Arquivo));
  // An empty folder shows that nothing was written after the read failed.
  EXPECT_TRUE(fs::is_empty(Arquivo));
}

// Each wrong value is named by its field and its key; the others are not.
TEST(ErpIniValidacao, EveryValueThatCannotBeUsedOrSavedIsNamed) {
  EXPECT_TRUE(ValoresInvalidos(ConfigCompleta()).empty());
  // The defaults are valid too: the empty password and port 3306 pass.
  EXPECT_TRUE(ValoresInvalidos(TErpConfig{}).empty());

  struct Caso {
    void (*Estragar)(TErpConfig&);
    const char* Campo;
    const char* Chave;
    const char* Motivo;
  } casos[] = {
      {[](TErpConfig& c) { c.Port = "45132x"; }, "Port", "[MONITOR] PORT",
       "'45132x' não é um número inteiro válido"},
      {[](TErpConfig& c) { c.Port = "70000"; }, "Port", "[MONITOR] PORT",
       "fora do intervalo de 1 a 65535: 70000"},
      {[](TErpConfig& c) { c.Port = ""; }, "Port", "[MONITOR] PORT",
       "'' não é um número inteiro válido"},
      {[](TErpConfig& c) { c.Empresa = "um"; }, "Empresa", "[MONITOR] EMPRESA",
       "'um' não é um número inteiro válido"},
      {[](TErpConfig& c) { c.Host = "a\nb"; }, "Host", "[MONITOR] HOST",
       "contém uma quebra de linha ou um byte zero"},
      {[](TErpConfig& c) { c.Password = std::string(256, 'x'); }, "Password",
       "[MONITOR] PASSWORD", "tem mais de 255 caracteres."},
      {[](TErpConfig& c) { c.Balcoes[2].Impressora = "Cozinha ☕"; }, "Balcão 3, Impressora",
       "[IMPRESSORAS] OUTRAS3",
       "contém o caractere \"☕\", que não existe na página de código Windows-1252"},
      {[](TErpConfig& c) { c.Balcoes[4].Impressora = "x\ry"; }, "Balcão 5, Impressão",
       "[IMPRESSORAS] OUTRAS5", "contém uma quebra de linha ou um byte zero"},
      {[](TErpConfig& c) { c.Balcoes[0].Modelo = "EPSON ☕"; }, "Balcão 1, Modelo",
       "[IMPRESSORAS] TIPO",
       "contém o caractere \"☕\", que não existe na página de código Windows-1252"},
  };
  // Each case spoils one field of a valid config, so exactly one report is expected; counter 5's
  // queue is labelled "Impressão" while counter 3's reads "Impressora".
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.Chave);
    TErpConfig c = ConfigCompleta();
    caso.Estragar(c);
    const std::vector<TValorInvalido> r = ValoresInvalidos(c);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].Campo, caso.Campo);
    EXPECT_EQ(r[0].Chave, caso.Chave);
    EXPECT_EQ(r[0].Motivo, caso.Motivo);
  }

  // Two wrong values: both, in the window's order.
  TErpConfig c = ConfigCompleta();
  // Empresa is spoiled first yet Port is reported first, showing that the order follows the
  // window, not the assignments.
  c.Empresa = "x";
  c.Port = "y";
  const std::vector<TValorInvalido> r = ValoresInvalidos(c);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].Campo, "Port");
  EXPECT_EQ(r[1].Campo, "Empresa");
}

}  // namespace

}  // namespace pos::db
