// Serial port kind on a pseudo-terminal pair: the facade opens the slave side
// by its path, the test plays the printer on the master side.
#include "device/device_serial.h"

#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "device/device.h"
#include "tests/support/device_fixtures.h"
#include "tests/support/expect_bytes.h"

namespace pos::device {

namespace device_serial_linux {
// The tests compare its result with the speed set through SetBaud, including 12345, for which no
// classic termios constant exists.
int VelocidadeAtual(int Fd);
}

namespace {

using Relogio = std::chrono::steady_clock;
using namespace std::chrono_literals;

class DeviceSerial : public ::testing::Test {
 protected:
  // The pseudo-terminal's slave path must be classified as a serial port for the tests to reach
  // TDeviceSerial.
  void SetUp() override {
    Dev.SetPorta(Pty.Nome());
    ASSERT_EQ(Dev.DeviceType(), dtSerial);
  }
  TParPty Pty;
  // Declared after Pty, so the device is destroyed and its line closed before the pseudo-terminal
  // pair goes away.
  TDevice Dev;
};

// A pseudo-terminal keeps speed, stop bits and flow control but forces eight
// data bits without parity, so those two are checked through the settings only.
TEST_F(DeviceSerial, SettingsReachTheLine) {
  // Set before Ativar, so these settings are applied when the line opens.
  Dev.SetBaud(19200);
  Dev.SetStop(s2);
  Dev.Ativar();
  termios t = Pty.Atributos();
  EXPECT_EQ(cfgetospeed(&t), B19200);
  EXPECT_EQ(cfgetispeed(&t), B19200);
  EXPECT_TRUE(t.c_cflag & CSTOPB);
  // With no handshake, neither software nor hardware flow control is on.
  EXPECT_FALSE(t.c_iflag & IXON);
  EXPECT_FALSE(t.c_cflag & CRTSCTS);
  // Raw line: no echo, no translation of line ends.
  EXPECT_FALSE(t.c_lflag & (ECHO | ICANON));
  EXPECT_FALSE(t.c_oflag & OPOST);
  EXPECT_FALSE(t.c_iflag & (ICRNL | INLCR));

  // Changes while open apply at once.
  Dev.SetBaud(115200);
  Dev.SetStop(s1);
  Dev.SetHandShake(hsXON_XOFF);
  t = Pty.Atributos();
  EXPECT_EQ(cfgetospeed(&t), B115200);
  EXPECT_FALSE(t.c_cflag & CSTOPB);
  // XON/XOFF turns on both IXON and IXOFF.
  EXPECT_TRUE((t.c_iflag & IXON) && (t.c_iflag & IXOFF));
  Dev.SetHardFlow(true);
  t = Pty.Atributos();
  EXPECT_TRUE(t.c_cflag & CRTSCTS);
  // Switching to hardware flow turns software flow off, because both flow flags follow the single
  // handshake value.
  EXPECT_FALSE(t.c_iflag & IXON);

  // One and a half stop bits do not exist in termios: the line takes two.
  Dev.SetStop(s1eMeio);
  EXPECT_TRUE(Pty.Atributos().c_cflag & CSTOPB);
  // 4000000 is the top of SetBaud's range.
  Dev.SetBaud(4000000);
  EXPECT_EQ(cfgetospeed(&(t = Pty.Atributos())), B4000000);
}

TEST(DeviceSerialSpeed, EverySpeedInRangeReachesTheLine) {
  TParPty Pty;
  TDevice Dev;
  Dev.SetPorta(Pty.Nome());
  Dev.Ativar();
  struct Caso {
    int Baud;
    speed_t Constante;
  } Casos[] = {{50, B50}, {300, B300}, {1200, B1200}, {2400, B2400}, {4800, B4800}, {9600, B9600},
               {38400, B38400}, {57600, B57600}, {230400, B230400}, {921600, B921600}};
  // Each speed is set while the line is open and read back from the slave's attributes.
  for (const Caso& c : Casos) {
    Dev.SetBaud(c.Baud);
    termios t = Pty.Atributos();
    EXPECT_EQ(cfgetospeed(&t), c.Constante) << c.Baud;
  }
  // Speeds outside the classic table are set too.
  Dev.SetBaud(12345);
  // 12345 is read back as a plain number through VelocidadeAtual, since no B constant exists for
  // it.
  EXPECT_EQ(device_serial_linux::VelocidadeAtual(Pty.Escravo()), 12345);
  Dev.SetBaud(9600);
  // Returning to 9600 checks that a classic speed is applied again after a custom one.
  EXPECT_EQ(device_serial_linux::VelocidadeAtual(Pty.Escravo()), 9600);
}

TEST_F(DeviceSerial, BytesCrossBothWays) {
  Dev.Ativar();
  // The command mixes control bytes, NUL and 0xFF. On a raw line with no handshake, all of them
  // must arrive unchanged.
  const std::string Comando = Bytes({0x1B, 0x40, 0x00, 0xFF, 0x0A, 0x0D, 0x11, 0x13, 'x'});
  Dev.EnviaString(Comando);
  EXPECT_BYTES(Pty.Ler(Comando.size()), Comando);
  Dev.EnviaByte(0x10);
  EXPECT_BYTES(Pty.Ler(1), Bytes({0x10}));

  Pty.Escrever(Bytes({0x12, 0x00, 0xFF}));
  // The read asks for 3 bytes and returns once all three have arrived, well within its 2000 ms
  // time-out.
  EXPECT_BYTES(Dev.LeString(2000, 3), Bytes({0x12, 0x00, 0xFF}));
}

TEST_F(DeviceSerial, OnStatusReportsTheLine) {
  std::vector<std::string> Eventos;
  // Each event is recorded as its numeric reason and its value.
  Dev.OnStatus = [&](TSerialStatusMotivo Motivo, const std::string& Valor) {
    Eventos.push_back(std::to_string(static_cast<int>(Motivo)) + ":" + Valor);
  };
  Dev.Ativar();
  Dev.EnviaString("abc");
  Pty.Escrever("z");
  Dev.LeString(1000, 1);
  Dev.Desativar();
  // Exactly four events, in this order: the connection with the port as given, 3 bytes sent, 1
  // byte read, and the close. Nothing else may be reported.
  std::vector<std::string> Esperado = {std::to_string(smConectado) + ":" + Pty.Nome(),
                                       std::to_string(smBytesEnviados) + ":3", std::to_string(smBytesLidos) + ":1",
                                       std::to_string(smFechado) + ":" + Pty.Nome()};
  EXPECT_EQ(Eventos, Esperado);
}

TEST_F(DeviceSerial, ReadModes) {
  Dev.Ativar();
  // Up to a terminator: the terminator is cut off, what follows stays for the next read.
  Pty.Escrever("modelo X\r\nresto");
  EXPECT_EQ(Dev.LeString(2000, 0, "\r\n"), "modelo X");
  // The five bytes of "resto" are still pending after the terminator was consumed.
  EXPECT_EQ(Dev.BytesParaLer(), 5);
  EXPECT_EQ(Dev.LeString(2000, 2), "re");
  // One packet: what is there.
  EXPECT_EQ(Dev.LeString(2000), "sto");
  // One byte.
  Pty.Escrever("\x14");
  EXPECT_EQ(Dev.LeByte(2000), 0x14);
}

TEST_F(DeviceSerial, ReadsEndAtTheirTimeOutWithAShortAnswer) {
  Dev.Ativar();
  Pty.Escrever("ab");
  auto Inicio = Relogio::now();
  // Only two of five bytes arrive, so the read waits the whole 200 ms and returns the short
  // answer; 190 ms allows for timer slack.
  EXPECT_EQ(Dev.LeString(200, 5), "ab");
  EXPECT_GE(Relogio::now() - Inicio, 190ms);
  // With nothing pending, the terminator read and the byte read end at their time-outs with empty
  // text and 0.
  EXPECT_EQ(Dev.LeString(100, 0, "\n"), "");
  EXPECT_EQ(Dev.LeByte(50), 0);
}

TEST_F(DeviceSerial, PeerGoneEndsAReadEarly) {
  Dev.Ativar();
  Pty.Escrever("xy");
  // The pause lets the bytes reach the slave before the master side closes.
  std::this_thread::sleep_for(50ms);
  Pty.FecharMestre();
  auto Inicio = Relogio::now();
  try {
    Dev.LeString(5000, 10);
  } catch (const std::runtime_error&) {
    // an error is as good as a short answer; waiting the whole time-out is not
  }
  // What matters is ending well before the 5000 ms time-out, whether by an error or by a short
  // answer.
  EXPECT_LT(Relogio::now() - Inicio, 4s);
}

TEST_F(DeviceSerial, LimparDiscardsPendingInput) {
  Dev.Ativar();
  Pty.Escrever("lixo antigo");
  // The pause lets the old bytes arrive, so that Limpar has something to discard.
  std::this_thread::sleep_for(50ms);
  Dev.Limpar();
  EXPECT_EQ(Dev.BytesParaLer(), 0);
  Pty.Escrever("novo");
  EXPECT_EQ(Dev.LeString(1000, 4), "novo");
}

TEST_F(DeviceSerial, ChunkedSendLogsEachChunk) {
  const std::string Log = ArquivoTemporario("serial_log");
  Dev.ArqLOG = Log;
  Dev.SendBytesCount = 4;
  Dev.Ativar();
  Dev.EnviaString("0123456789");
  EXPECT_EQ(Pty.Ler(10), "0123456789");
  std::string Conteudo = LerArquivo(Log);
  // Each search starts after the previous match, so the send's log line and the chunks 4, 4 and 2
  // are checked in order.
  size_t p1 = Conteudo.find("  TDeviceSerial.EnviaString\r\n");
  size_t p2 = Conteudo.find(" BytesToSend:4\r\n", p1);
  size_t p3 = Conteudo.find(" BytesToSend:4\r\n", p2 + 1);
  size_t p4 = Conteudo.find(" BytesToSend:2\r\n", p3 + 1);
  EXPECT_NE(p1, std::string::npos);
  EXPECT_NE(p4, std::string::npos) << Conteudo;
  std::remove(Log.c_str());

  // Without a chunk size everything goes as one chunk.
  TParPty Outro;
  TDevice Inteiro;
  Inteiro.ArqLOG = ArquivoTemporario("serial_log");
  Inteiro.SetPorta(Outro.Nome());
  Inteiro.Ativar();
  Inteiro.EnviaString("0123456789");
  EXPECT_EQ(Outro.Ler(10), "0123456789");
  // Without a chunk size, the single chunk carries all 10 bytes.
  EXPECT_NE(LerArquivo(Inteiro.ArqLOG).find(" BytesToSend:10\r\n"), std::string::npos);
  std::remove(Inteiro.ArqLOG.c_str());
}

TEST_F(DeviceSerial, TenWritesThatTakeNothingFailTheSend) {
  const std::string Log = ArquivoTemporario("serial_falha");
  Dev.ArqLOG = Log;
  // A 200 ms time-out gives each chunk 20 ms, so ten failures in a row end the send in about 200
  // ms once the buffer is full.
  Dev.SetTimeOutMilissegundos(200);
  Dev.Ativar();
  // Nobody reads the master side: the line's buffer fills and stays full.
  std::string Grande(4 << 20, 'z');
  try {
    Dev.EnviaString(Grande);
    FAIL() << "a send into a full line was reported as done";
  } catch (const std::runtime_error& E) {
    EXPECT_EQ(std::string(E.what()), "Erro ao enviar dados para a porta: " + Pty.Nome());
  }
  std::string Conteudo = LerArquivo(Log);
  // The tenth failure raises, so FailCount:10 is logged and FailCount:11 never is.
  EXPECT_NE(Conteudo.find("  FailCount:10\r\n"), std::string::npos);
  EXPECT_EQ(Conteudo.find("  FailCount:11"), std::string::npos);
  std::remove(Log.c_str());
}

TEST_F(DeviceSerial, EmLinhaWaitsForCtsWithHardwareHandshake) {
  Dev.Ativar();
  // Without hardware handshake no modem line is checked, and the answer is true at once.
  EXPECT_TRUE(Dev.EmLinha(1));
  // A pseudo-terminal has no CTS line: not ready, after the whole time-out
  // (EmLinha(0) waits one second).
  Dev.SetHandShake(hsRTS_CTS);
  auto Inicio = Relogio::now();
  EXPECT_FALSE(Dev.EmLinha(0));
  EXPECT_GE(Relogio::now() - Inicio, 990ms);
  Dev.Desativar();
  // After Desativar the channel is closed, so EmLinha returns false without waiting.
  EXPECT_FALSE(Dev.DeviceSerial()->EmLinha(10));
}

TEST(DeviceSerialPorta, MissingDeviceIsNotFound) {
  // COM64 maps to /dev/ttyS63. The message names the port as typed, not the device path.
  for (const std::string Porta : {"COM64", "/dev/ttyUSB987"}) {
    TDevice Dev;
    Dev.SetPorta(Porta);
    try {
      Dev.Ativar();
      FAIL() << Porta;
    } catch (const std::runtime_error& E) {
      EXPECT_EQ(std::string(E.what()), "Porta " + Porta + " não encontrada");
    }
    EXPECT_FALSE(Dev.Ativo());
  }
}

TEST(DeviceSerialPorta, NotATerminalIsRefusedWithTheSystemMessage) {
  const std::string Arq = ArquivoTemporario("nao_tty");
  { std::ofstream(Arq) << "x"; }
  TDevice Dev;
  Dev.SetPorta(Arq);
  // The kind is forced to serial for a regular file path. The file opens, fails the terminal
  // check, and the message must contain the path.
  Dev.SetDeviceType(dtSerial);
  try {
    Dev.Ativar();
    FAIL();
  } catch (const std::runtime_error& E) {
    EXPECT_NE(std::string(E.what()).find(Arq), std::string::npos) << E.what();
  }
  EXPECT_FALSE(Dev.Ativo());
  std::remove(Arq.c_str());
}

TEST(DeviceSerialPorta, ComNamesMapToLinuxDevices) {
  struct Caso {
    const char* Porta;
    const char* Dispositivo;
  } Casos[] = {{"COM1", "/dev/ttyS0"},     {"COM10", "/dev/ttyS9"},      {"\\\\.\\COM3", "/dev/ttyS2"},
               {"/dev/ttyUSB0", "/dev/ttyUSB0"}, {"COM0", "COM0"},     {"COMX", "COMX"}};
  // "COM10" maps to ttyS9 (n - 1). "COM0" and "COMX" are not COM names and stay as given, and the
  // device-path prefix form maps like a plain COM3.
  for (const Caso& c : Casos) EXPECT_EQ(TDeviceSerial::NomeDispositivo(c.Porta), c.Dispositivo) << c.Porta;
}

TEST(DeviceSerialSettings, OutOfRangeValuesRaiseAndKeepTheOldValue) {
  TDevice Dev;
  Dev.SetBaud(19200);
  try {
    // 49 and 4000001 lie just outside 50..4000000; the error leaves 19200 in place.
    Dev.SetBaud(49);
    FAIL();
  } catch (const std::runtime_error& E) {
    EXPECT_STREQ(E.what(),
                 "Valor deve estar na faixa de 50 a 4000000.\nNormalmente os equipamentos Seriais utilizam: 9600");
  }
  EXPECT_EQ(Dev.Baud(), 19200);
  EXPECT_THROW(Dev.SetBaud(4000001), std::runtime_error);
  try {
    Dev.SetData(9);
    FAIL();
  } catch (const std::runtime_error& E) {
    EXPECT_STREQ(E.what(), "Valor deve estar na faixa de 5 a 8.\nNormalmente os equipamentos Seriais utilizam: 7 ou 8");
  }
  // 9 and 4 lie just outside 5..8, and the default 8 is kept.
  EXPECT_THROW(Dev.SetData(4), std::runtime_error);
  EXPECT_EQ(Dev.Data(), 8);
}

TEST(DeviceSerialSettings, FlowSwitchesFollowTheHandshake) {
  TDevice Dev;
  Dev.SetHardFlow(true);
  EXPECT_EQ(Dev.HandShake(), hsRTS_CTS);
  Dev.SetSoftFlow(false);  // not the selected one: nothing changes
  EXPECT_EQ(Dev.HandShake(), hsRTS_CTS);
  Dev.SetSoftFlow(true);
  EXPECT_EQ(Dev.HandShake(), hsXON_XOFF);
  EXPECT_FALSE(Dev.HardFlow());
  Dev.SetSoftFlow(false);
  // Turning off the selected switch falls back to no handshake.
  EXPECT_EQ(Dev.HandShake(), hsNenhum);
  Dev.SetHandShake(hsDTR_DSR);
  // DTR/DSR clears both flow flags.
  EXPECT_FALSE(Dev.HardFlow());
  EXPECT_FALSE(Dev.SoftFlow());
}

TEST(DeviceSerialSettings, ParamsStringIsReadAndWritten) {
  struct Caso {
    const char* Texto;
    const char* Lido;
  } Casos[] = {
      {"BAUD=19200 PARITY=E HANDSHAKE=RTS/CTS", "BAUD=19200 PARITY=E HANDSHAKE=RTS/CTS HARDFLOW"},
      {"", ""},
      {"baud 38400 data 7 stop 2", "BAUD=38400 DATA=7 STOP=2"},
      {"BAUD = 4800", "BAUD=4800"},
      {"STOP=1,5 PARITY=mark", "PARITY=M STOP=1,5"},
      {"SOFTFLOW", "HANDSHAKE=XON/XOFF SOFTFLOW"},
      {"HANDSHAKE=DTR/DSR", "HANDSHAKE=DTR/DSR"},
      {"SENDBYTESCOUNT=64 SENDBYTESINTERVAL=5", "SENDBYTESCOUNT=64 SENDBYTESINTERVAL=5"},
      // What cannot be read keeps the default.
      {"BAUD=rapido DATA=9 PARITY=X STOP=3 HANDSHAKE=talvez", ""},
      {"BAUD=10 BAUD=19200", ""},
      {"BAUD=99999999999999999999", ""},
      {"\x01\xFF lixo = = =", ""},
  };
  for (const Caso& c : Casos) {
    TDevice Dev;
    // Every case starts from 1200 baud, so a text that sets nothing must still return to the
    // defaults and read back "".
    Dev.SetBaud(1200);  // to be restored by every write
    Dev.SetParamsString(c.Texto);
    // The read-back order is fixed by ParametrosSerial, not by the input: "STOP=1,5 PARITY=mark"
    // comes back as "PARITY=M STOP=1,5".
    EXPECT_EQ(Dev.ParamsString(), c.Lido) << c.Texto;
  }
}

TEST(DeviceSerialSettings, SetDefaultValuesRestoresTheLineAndThePosition) {
  TDevice Dev;
  Dev.SetParamsString("BAUD=1200 DATA=7 PARITY=O STOP=2 HANDSHAKE=DTR/DSR");
  Dev.PosImp = {3, 4};
  // SetDefaultValues resets the serial settings and moves the print position back to 0, 0.
  Dev.SetDefaultValues();
  EXPECT_EQ(Dev.ParamsString(), "");
  EXPECT_EQ(Dev.PosImp.Linha, 0);
  EXPECT_EQ(Dev.PosImp.Coluna, 0);
}

TEST(DeviceSerialSettings, DeviceToStringListsEveryItem) {
  TDevice Dev;
  // The full listing names every item even at its default, with an empty HANDSHAKE for none; the
  // exceptions-only listing is empty.
  EXPECT_EQ(Dev.DeviceToString(false),
            "BAUD=9600 DATA=8 PARITY=N STOP=1 HANDSHAKE= MAXBANDWIDTH=0 SENDBYTESCOUNT=0 SENDBYTESINTERVAL=0");
  EXPECT_EQ(Dev.DeviceToString(true), "");
}

TEST(DeviceSerialSettings, MaxBandwidthIsHeldByTheActiveSerialKind) {
  TParPty Pty;
  TDevice Dev;
  Dev.SetMaxBandwidth(500);  // the base kind holds nothing
  EXPECT_EQ(Dev.MaxBandwidth(), 0);
  Dev.SetPorta(Pty.Nome());
  // Once the port names a serial device, the value is held and is written back in the parameters.
  Dev.SetParamsString("MAXBANDWIDTH=2000");
  EXPECT_EQ(Dev.MaxBandwidth(), 2000);
  EXPECT_EQ(Dev.ParamsString(), "MAXBANDWIDTH=2000");
  Dev.Ativar();
  // 400 bytes at 2000 bytes/s: the limit spreads the chunks over time.
  Dev.SendBytesCount = 100;
  auto Inicio = Relogio::now();
  Dev.EnviaString(std::string(400, 'b'));
  // 400 bytes at 2000 bytes/s span 200 ms. The 140 ms bound leaves room for one chunk going out at
  // once and for timer slack.
  EXPECT_GE(Relogio::now() - Inicio, 140ms);
  EXPECT_EQ(Pty.Ler(400).size(), 400u);
}

TEST(DeviceSerialPortas, FindsComAndUsbAdaptersWithoutFailing) {
  TDevice Dev;
  std::vector<std::string> Lista{"antes"};
  EXPECT_NO_THROW(Dev.AcharPortasSeriais(Lista, 4));
  ASSERT_FALSE(Lista.empty());
  EXPECT_EQ(Lista[0], "antes");
  // Only the entries after "antes" are new, and each must be a COM name or a USB serial device
  // path; which entries appear depends on the machine.
  for (size_t i = 1; i < Lista.size(); ++i) {
    const std::string& n = Lista[i];
    EXPECT_TRUE(n.rfind("COM", 0) == 0 || n.rfind("/dev/ttyUSB", 0) == 0 || n.rfind("/dev/ttyACM", 0) == 0) << n;
  }
}

}  // namespace

}  // namespace pos::device
