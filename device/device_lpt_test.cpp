// File and parallel-device port kind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>

#include "device/device.h"
#include "device/device_raw.h"
#include "tests/support/device_fixtures.h"
#include "tests/support/expect_bytes.h"

namespace pos::device {

namespace {

using Relogio = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The temporary stream closes at the end of the statement, so the bytes are on disk before the
// test reads them.
void Gravar(const std::string& Nome, const std::string& Dados) { std::ofstream(Nome, std::ios::binary) << Dados; }

TEST(DeviceLPT, FileIsEmptiedOnActivationAndEachSendAppends) {
  const std::string Arq = ArquivoTemporario("cupom") + ".txt";
  // Old content proves that activation empties the file rather than appending to it.
  Gravar(Arq, "conteudo antigo");
  TDevice Dev;
  Dev.SetPorta(Arq);
  ASSERT_EQ(Dev.DeviceType(), dtFile);
  Dev.Ativar();
  EXPECT_EQ(LerArquivo(Arq), "");
  // ESC and NUL bytes show that a send writes bytes unchanged, and the second send is appended
  // after the first.
  Dev.EnviaString(Bytes({0x1B, 0x40, 'A', 0x00}));
  Dev.EnviaString("B\r\n");
  EXPECT_BYTES(LerArquivo(Arq), Bytes({0x1B, 0x40, 'A', 0x00, 'B', 0x0D, 0x0A}));
  Dev.Desativar();
  // Opening again starts a new, empty file.
  Dev.Ativar();
  EXPECT_EQ(LerArquivo(Arq), "");
  Dev.Desativar();
  std::remove(Arq.c_str());
}

TEST(DeviceLPT, FilePrefixIsDroppedFromTheFileName) {
  struct Caso {
    const char* Porta;
    const char* Arquivo;
  } Casos[] = {{"FILE:/tmp/a.prn", "/tmp/a.prn"}, {"file:saida", "saida"},  {"saida.txt", "saida.txt"},
               {"LPT1", "/dev/lp0"},              {"LPT3", "/dev/lp2"},   {"LPT1.TXT", "LPT1.TXT"},
               {"/dev/usb/lp0", "/dev/usb/lp0"},  {"FILE:", ""}};
  // Covers an upper- and a lower-case FILE: prefix and LPTn becoming /dev/lp(n-1). It also covers
  // names kept whole: "LPT1.TXT", whose tail is not a number, and a path. A bare "FILE:" gives an
  // empty name.
  for (const Caso& c : Casos) EXPECT_EQ(TDeviceLPT::ObterNomeArquivo(c.Porta), c.Arquivo) << c.Porta;

  const std::string Arq = ArquivoTemporario("prefixo");
  TDevice Dev;
  Dev.SetPorta("FILE:" + Arq);
  Dev.Ativar();
  Dev.EnviaString("x");
  EXPECT_EQ(LerArquivo(Arq), "x");
  std::remove(Arq.c_str());
}

TEST(DeviceLPT, ChunksWithPausesAreWrittenAndLogged) {
  const std::string Arq = ArquivoTemporario("blocos") + ".txt";
  const std::string Log = ArquivoTemporario("blocos_log");
  TDevice Dev;
  Dev.ArqLOG = Log;
  Dev.SendBytesCount = 3;
  Dev.SendBytesInterval = 10;
  Dev.SetPorta(Arq);
  Dev.Ativar();
  auto Inicio = Relogio::now();
  Dev.EnviaString("1234567");
  // Seven bytes in chunks of 3 go out as 3, 3 and 1, each followed by a 10 ms pause, so at least
  // 30 ms pass.
  EXPECT_GE(Relogio::now() - Inicio, 30ms);  // a pause after each of the three chunks
  EXPECT_EQ(LerArquivo(Arq), "1234567");

  std::istringstream s(LerArquivo(Log));
  std::vector<std::string> Linhas;
  std::string Linha;
  bool Enviando = false;
  while (std::getline(s, Linha)) {
    // Drops each log line's fixed 22-character prefix and its last character, the carriage return
    // of the "\r\n" line end.
    std::string Texto = Linha.substr(22, Linha.size() - 23);
    // Only lines from this send on are compared, so the lines logged by activation are left out.
    if (Texto == "EnviaString(1234567)") Enviando = true;
    if (Enviando) Linhas.push_back(Texto);
  }
  std::vector<std::string> Esperado = {"EnviaString(1234567)", "  TDeviceLPT.EnviaString ",
                                       "  BytesToSend:3",      "  Sleep(10)",
                                       "  BytesToSend:3",      "  Sleep(10)",
                                       "  BytesToSend:1",      "  Sleep(10)"};
  EXPECT_EQ(Linhas, Esperado);

  // Activation logged the file name and the deletion of the old file.
  std::string Tudo = LerArquivo(Log);
  EXPECT_NE(Tudo.find("  NomeArq: " + Arq + "\r\n"), std::string::npos);
  std::remove(Arq.c_str());
  std::remove(Log.c_str());
}

TEST(DeviceLPT, PathThatCannotBeOpenedRaisesNamingIt) {
  const std::string Arq = "/nonexistent-folder-pos/saida.txt";
  TDevice Dev;
  Dev.SetPorta(Arq);
  try {
    // Ativar must throw; reaching FAIL means it did not.
    Dev.Ativar();
    FAIL();
  } catch (const EFileError& E) {
    // The kind is the type; the words stay as the operator knows them, the
    // prefix once.
    EXPECT_EQ(std::string(E.what()), "EFileError: " + Arq + ": " + text::SysErrorMessage(ENOENT));
  }
  EXPECT_FALSE(Dev.Ativo());
}

TEST(DeviceLPT, WriteErrorDuringASendReachesTheCaller) {
  // The file disappears with its folder between activation and send.
  const std::string Pasta = ArquivoTemporario("some");
  // A folder of its own lets the test remove the file's parent after activation. EnviaString
  // reopens the file on each send, so the open fails there.
  ASSERT_EQ(::mkdir(Pasta.c_str(), 0755), 0);
  const std::string Arq = Pasta + "/saida.txt";
  TDevice Dev;
  Dev.SetPorta(Arq);
  Dev.Ativar();
  std::remove(Arq.c_str());
  ASSERT_EQ(::rmdir(Pasta.c_str()), 0);
  EXPECT_THROW(Dev.EnviaString("perdido"), std::runtime_error);
}

TEST(DeviceLPT, DeviceNodesAreWrittenButNeverDeleted) {
  // A terminal device driven as a file: activation must not delete it, and
  // the bytes reach the device.
  TParPty Pty;
  // Raw mode lets the terminal pass the bytes through unchanged, so the other side reads them
  // exactly.
  termios t = Pty.Atributos();
  ::cfmakeraw(&t);
  ::tcsetattr(Pty.Escravo(), TCSANOW, &t);

  TDevice Dev;
  Dev.SetPorta(Pty.Nome());
  // Forcing dtFile takes Conectar into its delete branch. Only the plain-file check keeps the
  // device node from being removed.
  Dev.SetDeviceType(dtFile);
  Dev.Ativar();
  struct stat st {};
  ASSERT_EQ(::stat(Pty.Nome().c_str(), &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  Dev.EnviaString("no dispositivo");

  // 14 is the length of "no dispositivo".
  EXPECT_EQ(Pty.Ler(14), "no dispositivo");
  Dev.Desativar();
}

TEST(DeviceLPT, MissingParallelDeviceRaisesAndIsNotCreated) {
  TDevice Dev;
  // LPT9 maps to /dev/lp8 by the n-1 rule.
  Dev.SetPorta("LPT9");
  ASSERT_EQ(Dev.DeviceType(), dtParallel);
  struct stat st {};
  bool Existia = ::stat("/dev/lp8", &st) == 0;
  // On a machine with that device, activation could succeed, so the expectation would not hold.
  if (Existia) GTEST_SKIP() << "this machine has a /dev/lp8";
  try {
    Dev.Ativar();
    FAIL();
  } catch (const std::runtime_error& E) {
    EXPECT_NE(std::string(E.what()).find("/dev/lp8"), std::string::npos) << E.what();
  }
  EXPECT_FALSE(Dev.Ativo());
  // A regular file there would mean the open created one. It is removed so the machine is left as
  // found.
  if (::stat("/dev/lp8", &st) == 0 && S_ISREG(st.st_mode)) {
    std::remove("/dev/lp8");
    ADD_FAILURE() << "a plain file was made in place of the device";
  }
}

TEST(DeviceLPT, ReadingReturnsNothing) {
  const std::string Arq = ArquivoTemporario("leitura") + ".txt";
  TDevice Dev;
  Dev.SetPorta(Arq);
  Dev.Ativar();
  // This port kind has no read path. The test expects an empty answer, nothing pending and the
  // port reported online.
  EXPECT_EQ(Dev.LeString(1000, 4), "");
  EXPECT_EQ(Dev.BytesParaLer(), 0);
  EXPECT_TRUE(Dev.EmLinha(1));
  Dev.Desativar();
  std::remove(Arq.c_str());
}

}  // namespace

}  // namespace pos::device
