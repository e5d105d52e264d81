// The port facade: port-name grammar, settings, activation rules, trace log,
// positioned output and the callback port kind.
#include "device/device.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>

#include "device/device_raw.h"
#include "tests/support/device_fixtures.h"
#include "tests/support/expect_bytes.h"

namespace pos::device {

namespace {

// Splits the log at "\r\n"; a final "\r\n" adds no empty entry because p then equals the size:
// "a\r\nb\r\n" gives "a" and "b". Text after the last "\r\n" is taken up to the end.
std::vector<std::string> LinhasDoLog(const std::string& Nome) {
  std::vector<std::string> r;
  std::string Conteudo = LerArquivo(Nome);
  size_t p = 0;
  while (p < Conteudo.size()) {
    size_t f = Conteudo.find("\r\n", p);
    if (f == std::string::npos) f = Conteudo.size();
    r.push_back(Conteudo.substr(p, f - p));
    // When no "\r\n" was left, f is the size and p goes past it, which ends the loop.
    p = f + 2;
  }
  return r;
}

// Log text without the "-- dd/mm hh:nn:ss:zzz " prefix.
std::string SemHora(const std::string& Linha) { return Linha.size() > 22 ? Linha.substr(22) : Linha; }

// The prefix before a colon is matched in any letter case, and a name that fits no rule, or an
// empty one, is dtNenhum.
TEST(DeviceGrammar, PortNamesSelectTheirKind) {
  struct Caso {
    const char* Porta;
    TDeviceType Tipo;
  } Casos[] = {
      {"*", dtRawPrinter},
      {"NULL", dtNenhum},
      {"null:qualquer", dtNenhum},
      {"TCP:192.168.0.5:9100", dtTCP},
      {"tcp:impressora", dtTCP},
      {"RAW:Cozinha", dtRawPrinter},
      {"raw:cozinha", dtRawPrinter},
      {"BTH:00:11:22", dtBlueTooth},
      {"saida.txt", dtFile},
      {"LPT1.TXT", dtFile},  // the file rule comes before the parallel one
      {"FILE:saida", dtFile},
      {"LPT1", dtParallel},
      {"/dev/lp0", dtParallel},
      {"/dev/usb/lp1", dtParallel},
      {"COM1", dtSerial},
      {"com3", dtSerial},
      {"\\\\.\\COM10", dtSerial},
      {"/dev/ttyS0", dtSerial},
      {"/dev/ttyUSB0", dtSerial},
      {"/dev/ttyACM1", dtSerial},
      {"/dev/pts/4", dtSerial},
      {"DLL:EPSON", dtHook},
      {"USB", dtUSB},
      {"\\\\?\\USB#VID_04B8", dtUSB},
      {"pasta\\arquivo", dtFile},
      {"/tmp/cupom", dtFile},
      {"relatorio/cupom", dtFile},
      {"Balcao", dtNenhum},
      {"", dtNenhum},
  };
  TDevice Dev;
  for (const Caso& c : Casos) EXPECT_EQ(Dev.DeduzirTipoPorta(c.Porta), c.Tipo) << c.Porta;
}

TEST(DeviceGrammar, AnyNameIsClassifiedWithoutFailing) {
  TDevice Dev;
  std::string Binario = Bytes({0x00, 0xFF, 0x1B, '/', 0x80, '\\', 0x00});
  // Binary bytes, a 200000-character name, a relative path, bare prefixes and non-ASCII text must
  // all be classified and stored without an exception.
  for (const std::string& Nome : {Binario, std::string(200000, 'A'), std::string("../../etc/passwd"),
                                  std::string("TCP:"), std::string("RAW:"), std::string(":"), std::string("COM"),
                                  std::string("\xC3\xA7\xC3\xA3o")}) {
    EXPECT_NO_THROW(Dev.DeduzirTipoPorta(Nome));
    EXPECT_NO_THROW(Dev.SetPorta(Nome));
  }
}

// RAW queue names keep their case and inner blanks; serial, parallel and file names such as
// "lpt1.txt" are stored upper-cased; blanks around the name are dropped.
TEST(DevicePorta, IsStoredTrimmedWithSerialAndParallelNamesInUpperCase) {
  struct Caso {
    const char* Entrada;
    const char* Guardada;
    TDeviceType Tipo;
  } Casos[] = {
      {"  RAW:Fila da Cozinha  ", "RAW:Fila da Cozinha", dtRawPrinter},
      {"raw:MinhaFila", "raw:MinhaFila", dtRawPrinter},
      {"com2", "COM2", dtSerial},
      {"lpt1", "LPT1", dtParallel},
      {"lpt1.txt", "LPT1.TXT", dtFile},
      {"/dev/ttyUSB0", "/dev/ttyUSB0", dtSerial},
  };
  for (const Caso& c : Casos) {
    TDevice Dev;
    Dev.SetPorta(c.Entrada);
    EXPECT_EQ(Dev.Porta(), c.Guardada);
    EXPECT_EQ(Dev.DeviceType(), c.Tipo) << c.Entrada;
  }
}

TEST(DevicePorta, CannotChangeWhileActiveButTheSameValueIsAccepted) {
  TDevice Dev;
  Dev.SetPorta("NULL");
  Dev.Ativar();
  // Setting the same name while active is accepted; a different one throws and leaves both the
  // port and the active state as they were.
  EXPECT_NO_THROW(Dev.SetPorta("NULL"));
  try {
    Dev.SetPorta("COM1");
    FAIL() << "the port changed while open";
  } catch (const std::runtime_error& E) {
    EXPECT_STREQ(E.what(), "Não é possível mudar a Porta com o Dispositivo Ativo");
  }
  EXPECT_EQ(Dev.Porta(), "NULL");
  EXPECT_TRUE(Dev.Ativo());
  Dev.Desativar();
  EXPECT_FALSE(Dev.Ativo());
  // Once deactivated, the port changes and its kind follows.
  Dev.SetPorta("COM1");
  EXPECT_EQ(Dev.DeviceType(), dtSerial);
}

TEST(DeviceTipo, MustAgreeWithThePortName) {
  TDevice Dev;
  Dev.SetPorta("TCP:10.0.0.1");
  try {
    // A kind that contradicts the name throws, and the kind deduced from the name stays.
    Dev.SetDeviceType(dtRawPrinter);
    FAIL();
  } catch (const std::runtime_error& E) {
    EXPECT_STREQ(E.what(), "Tipo de dispositivo informado não condiz com o valor da Porta");
  }
  EXPECT_EQ(Dev.DeviceType(), dtTCP);

  // A file name may be driven as a serial line and a serial name as a file.
  Dev.SetPorta("/tmp/saida");
  Dev.SetDeviceType(dtSerial);
  EXPECT_TRUE(Dev.IsSerialPort());
  Dev.SetPorta("COM1");
  Dev.SetDeviceType(dtFile);
  EXPECT_TRUE(Dev.IsTXTFilePort());
  // TCP is neither the kind deduced for "COM1" nor the allowed file swap, so it still throws.
  EXPECT_THROW(Dev.SetDeviceType(dtTCP), std::runtime_error);
  // Nenhum and parallel are not checked.
  Dev.SetDeviceType(dtParallel);
  EXPECT_TRUE(Dev.IsParallelPort());
  Dev.SetDeviceType(dtNenhum);
  EXPECT_EQ(Dev.DeviceType(), dtNenhum);
}

TEST(DeviceAtivar, NullPortOpensSendsNothingAndReadsNothing) {
  TDevice Dev;
  Dev.SetPorta("NULL");
  Dev.SetAtivo(true);
  EXPECT_TRUE(Dev.Ativo());
  // The NULL kind takes sends without error, while its reads give "" and 0 and BytesParaLer gives
  // 0.
  EXPECT_NO_THROW(Dev.EnviaString("abc"));
  EXPECT_EQ(Dev.LeString(10, 3), "");
  EXPECT_EQ(Dev.LeByte(10), 0);
  EXPECT_EQ(Dev.BytesParaLer(), 0);
  Dev.SetAtivo(false);
  EXPECT_FALSE(Dev.Ativo());
}

TEST(DeviceAtivar, EmptyOrUnknownPortIsNotDefined) {
  // "   " is trimmed to empty, so it fails like "" with the same message.
  for (const char* Porta : {"", "Balcao", "   "}) {
    TDevice Dev;
    Dev.SetPorta(Porta);
    try {
      Dev.Ativar();
      FAIL() << Porta;
    } catch (const std::runtime_error& E) {
      EXPECT_STREQ(E.what(), "Porta não definida");
    }
    EXPECT_FALSE(Dev.Ativo());
  }
}

TEST(DeviceSettings, DefaultsAfterCreation) {
  TDevice Dev;
  EXPECT_EQ(Dev.Porta(), "");
  EXPECT_EQ(Dev.DeviceType(), dtNenhum);
  EXPECT_FALSE(Dev.Ativo());
  EXPECT_EQ(Dev.TimeOutMilissegundos(), 3000);
  EXPECT_EQ(Dev.TimeOut(), 3);
  EXPECT_EQ(Dev.Baud(), 9600);
  EXPECT_EQ(Dev.Data(), 8);
  EXPECT_EQ(Dev.Parity(), pNone);
  EXPECT_EQ(Dev.Stop(), s1);
  EXPECT_EQ(Dev.HandShake(), hsNenhum);
  EXPECT_FALSE(Dev.SoftFlow());
  EXPECT_FALSE(Dev.HardFlow());
  EXPECT_EQ(Dev.ParamsString(), "");
  EXPECT_EQ(Dev.MaxBandwidth(), 0);
  EXPECT_EQ(Dev.SendBytesCount, 0);
  EXPECT_EQ(Dev.SendBytesInterval, 0);
  EXPECT_TRUE(Dev.ProcessMessages);
  EXPECT_EQ(Dev.NomeDocumento(), "TDevice");
  EXPECT_EQ(Dev.ArqLOG, "");
  EXPECT_EQ(Dev.PosImp.Linha, 0);
  EXPECT_EQ(Dev.PosImp.Coluna, 0);
  // With no port set yet, DeviceAtivo is the base TDeviceClass.
  EXPECT_EQ(Dev.DeviceAtivo()->ClassName(), "TDeviceClass");
}

TEST(DeviceSettings, TimeOutInSecondsAndMilliseconds) {
  struct Caso {
    int Segundos;
    int Milissegundos;
  } Casos[] = {{0, 1000}, {1, 1000}, {-5, 1000}, {2, 2000}, {7, 7000}};
  for (const Caso& c : Casos) {
    TDevice Dev;
    Dev.SetTimeOut(c.Segundos);
    EXPECT_EQ(Dev.TimeOutMilissegundos(), c.Milissegundos) << c.Segundos;
  }
  TDevice Dev;
  Dev.SetTimeOutMilissegundos(300);
  EXPECT_EQ(Dev.TimeOut(), 1);
  Dev.SetTimeOutMilissegundos(2999);
  EXPECT_EQ(Dev.TimeOut(), 2);
}

TEST(DeviceSettings, NomeDocumentoIsTrimmed) {
  TDevice Dev;
  Dev.SetNomeDocumento("  Comanda 12 ");
  EXPECT_EQ(Dev.NomeDocumento(), "Comanda 12");
  Dev.SetNomeDocumento("   ");
  // A blank name falls back to the default "TDevice".
  EXPECT_EQ(Dev.NomeDocumento(), "TDevice");
}

TEST(DeviceSettings, AssignCopiesSerialSettingsChunkingAndHooks) {
  TDevice Origem;
  Origem.SetBaud(19200);
  Origem.SetParity(pEven);
  Origem.SetData(7);
  Origem.SetStop(s2);
  Origem.SetHandShake(hsXON_XOFF);
  Origem.SendBytesCount = 5;
  Origem.SendBytesInterval = 9;
  Origem.ProcessMessages = false;
  int Chamadas = 0;
  Origem.HookEnviaString = [&](const AnsiString&) { ++Chamadas; };

  TDevice Destino;
  Destino.Assign(Origem);
  EXPECT_EQ(Destino.Baud(), 19200);
  EXPECT_EQ(Destino.Parity(), pEven);
  EXPECT_EQ(Destino.Data(), 7);
  EXPECT_EQ(Destino.Stop(), s2);
  EXPECT_EQ(Destino.HandShake(), hsXON_XOFF);
  EXPECT_TRUE(Destino.SoftFlow());
  EXPECT_EQ(Destino.SendBytesCount, 5);
  EXPECT_EQ(Destino.SendBytesInterval, 9);
  EXPECT_FALSE(Destino.ProcessMessages);
  ASSERT_TRUE(Destino.HookEnviaString);
  // The copied hook still updates the counter captured by Origem's lambda, so Assign copied the
  // callable together with its captures.
  Destino.HookEnviaString("x");
  EXPECT_EQ(Chamadas, 1);
}

TEST(DeviceClass, NeedsAFacadeOwner) {
  try {
    TDeviceClass Sozinha(nullptr);
    FAIL();
  } catch (const std::runtime_error& E) {
    EXPECT_STREQ(E.what(), "Dono de TDeviceClass deve ser TDevice");
  }
}

// ---- Trace log ---------------------------------------------------------------

TEST(DeviceLog, LinesCarryTheTimeAndTheReadableData) {
  const std::string Log = ArquivoTemporario("device_log");
  TDevice Dev;
  Dev.ArqLOG = Log;
  Dev.SetPorta("NULL");
  Dev.Ativar();
  // Control bytes appear in the log as bracketed names, while printable ones stay as they are.
  Dev.EnviaString(Bytes({0x1B, 0x40, 'O', 'k', 0x0A}));
  Dev.SetTimeOutMilissegundos(300);
  // Logged as LeString(300, ...), so the time-out 0 is replaced by the port's setting before the
  // log line is written.
  Dev.LeString(0, 0, "\r");
  Dev.LeByte();
  Dev.EmLinha(0);
  Dev.Desativar();
  // The empty port makes Ativar throw; the exception is swallowed so the log, where it shows as
  // "Exception: ...", can be checked.
  try {
    Dev.SetPorta("");
    Dev.Ativar();
  } catch (const std::runtime_error&) {
  }

  auto Linhas = LinhasDoLog(Log);
  // Two-digit day, month, hour, minute and second, then three-digit milliseconds and one blank
  // before the text.
  std::regex Formato(R"(^-- \d\d/\d\d \d\d:\d\d:\d\d:\d\d\d .*)");
  std::vector<std::string> Textos;
  for (const auto& l : Linhas) {
    EXPECT_TRUE(std::regex_match(l, Formato)) << l;
    Textos.push_back(SemHora(l));
  }
  // Results of LeString, LeByte and EmLinha get their own line indented by two blanks; calls into
  // the port kind are indented by three.
  std::vector<std::string> Esperado = {
      "SetPorta(NULL)",
      "DeduzirTipoPorta(NULL)",
      "  dtNenhum",
      "Ativar - Porta Nenhum: NULL",
      "   TDeviceClass.Conectar(NULL, 3000)",
      "EnviaString([ESC]@Ok[LF])",
      "SetTimeOutMilissegundos(300)",
      "LeString(300, 0, [CR])",
      "  ",
      "LeByte(300)",
      "  0",
      "EmLinha(0)",
      "  True",
      "Desativar",
      "   TDeviceClass.Desconectar(True)",
      "SetPorta()",
      "DeduzirTipoPorta()",
      "  dtNenhum",
      "Ativar - Porta Nenhum: ",
      "Exception: Porta não definida",
  };
  EXPECT_EQ(Textos, Esperado);
  std::remove(Log.c_str());
}

TEST(DeviceLog, NothingIsWrittenWithoutALogFile) {
  const std::string Pasta = ArquivoTemporario("device_semlog");
  // A fresh empty folder becomes the working directory, so the rmdir below succeeds only if the
  // device wrote nothing into it.
  ASSERT_EQ(::mkdir(Pasta.c_str(), 0755), 0);
  char Antes[4096];
  ASSERT_TRUE(::getcwd(Antes, sizeof Antes));
  // chdir changes the working directory of the whole test process until it is restored.
  ASSERT_EQ(::chdir(Pasta.c_str()), 0);
  {
    TDevice Dev;
    Dev.SetPorta("NULL");
    Dev.Ativar();
    Dev.EnviaString("abc");
    Dev.Desativar();
  }
  ASSERT_EQ(::chdir(Antes), 0);
  EXPECT_EQ(::rmdir(Pasta.c_str()), 0) << "something was written next to the program";
}

TEST(DeviceLog, AnUnwritableLogNeverFailsTheOperation) {
  TDevice Dev;
  // A folder that does not exist makes every log write fail; those failures must not reach the
  // caller.
  Dev.ArqLOG = "/nonexistent-folder/sub/trace.log";
  Dev.SetPorta("NULL");
  EXPECT_NO_THROW(Dev.Ativar());
  EXPECT_NO_THROW(Dev.EnviaString("abc"));
}

// ---- Positioned output ------------------------------------------------------

TEST(DeviceImprimePos, MovesByLineFeedsCarriageReturnBlanksAndFormFeed) {
  const std::string Arq = ArquivoTemporario("imprime_pos") + ".txt";
  TDevice Dev;
  Dev.SetPorta(Arq);
  Dev.Ativar();
  struct Passo {
    int Linha, Coluna;
    const char* Texto;
    std::string Bytes;  // what this call adds to the output
  } Passos[] = {
      {2, 5, "AB", "\n\n     AB"},   // down two lines, five blanks
      {2, 9, "C", "  C"},             // same line, blanks up to column 9
      {2, 3, "D", "\r   D"},          // left of the current column: CR first
      {1, 0, "E", "\x0C\n\rE"},       // above the current line: form feed, then down again
      {-1, 0, "ignorado", ""},
      {3, 0, "", ""},
  };
  std::string Tudo;
  for (const Passo& p : Passos) {
    Dev.ImprimePos(p.Linha, p.Coluna, p.Texto);
    Tudo += p.Bytes;
    EXPECT_BYTES(LerArquivo(Arq), Tudo) << p.Texto;
  }
  // After "E" at (1,0) the column moved by its one character; the negative line and the empty text
  // moved nothing.
  EXPECT_EQ(Dev.PosImp.Linha, 1);
  EXPECT_EQ(Dev.PosImp.Coluna, 1);
  Dev.Desativar();
  std::remove(Arq.c_str());
}

// ---- Callback kind --------------------------------------------------------------

TEST(DeviceHook, ForwardsEveryCallToTheHooks) {
  TDevice Dev;
  std::vector<std::string> Chamadas;
  // HookAtivar receives the port name and a text built from the serial, bandwidth and chunk
  // settings; HookDesativar receives the port name only.
  Dev.HookAtivar = [&](const std::string& Porta, const std::string& Params) {
    Chamadas.push_back("Ativar " + Porta + " | " + Params);
  };
  Dev.HookDesativar = [&](const std::string& Porta) { Chamadas.push_back("Desativar " + Porta); };
  Dev.HookEnviaString = [&](const AnsiString& s) { Chamadas.push_back("Envia " + s); };
  // The library answers in pieces: "OK", then "\r\nmais".
  std::vector<AnsiString> Respostas = {"OK", "\r\nmais"};
  size_t Proxima = 0;
  Dev.HookLeString = [&](int, int, AnsiString& Retorno) {
    Retorno = Proxima < Respostas.size() ? Respostas[Proxima++] : "";
  };

  Dev.SetPorta("DLL:VOX");
  ASSERT_EQ(Dev.DeviceType(), dtHook);
  Dev.Ativar();
  Dev.EnviaString("texto");
  // The first piece holds no "\r\n", so the read calls the hook again and returns the text before
  // the terminator, "OK".
  EXPECT_EQ(Dev.LeString(500, 0, "\r\n"), "OK");
  Dev.Desativar();

  std::vector<std::string> Esperado = {
      "Ativar DLL:VOX | BAUD=9600 DATA=8 PARITY=N STOP=1 HANDSHAKE= MAXBANDWIDTH=0 SENDBYTESCOUNT=0 "
      "SENDBYTESINTERVAL=0",
      "Envia texto",
      "Desativar DLL:VOX",
  };
  EXPECT_EQ(Chamadas, Esperado);
}

TEST(DeviceHook, ReadStopsAtTheTimeOutWhenTheLibraryAnswersNothing) {
  TDevice Dev;
  int Chamadas = 0;
  // The hook always answers empty, so the read can only end at its 50 ms time-out, giving "".
  Dev.HookLeString = [&](int, int, AnsiString& Retorno) {
    ++Chamadas;
    Retorno.clear();
  };
  Dev.SetPorta("DLL");
  Dev.Ativar();
  EXPECT_EQ(Dev.LeString(50, 4), "");
  EXPECT_GE(Chamadas, 1);
}

}  // namespace

}  // namespace pos::device
