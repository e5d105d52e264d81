// Status and information: unreadable ports, attempts, the drawer-signal
// inversion, activity around a read, the capability cache and TxRx, with a
// scripted command set on the "NULL" port and a scripted printer on
// loopback TCP.
#include <deque>

#include "posprinter/pos_printer.h"
#include "tests/support/pos_printer_fixtures.h"

namespace pos::posprinter {

namespace {

// A command set whose status and information answers are scripted.
class TComandosRoteiro : public escpos::TPosPrinterClass {
 public:
  using escpos::TPosPrinterClass::TPosPrinterClass;
  // Adds the front scripted status to AStatus and keeps the last entry, so once the script runs
  // down every later read repeats it; an empty script throws, standing for a failed read.
  void LerStatus(escpos::TPosPrinterStatus& AStatus) override {
    ++Leituras;
    if (Status.empty()) throw std::runtime_error("sem resposta");
    AStatus = AStatus + Status.front();
    if (Status.size() > 1) Status.pop_front();
  }
  // Returns the scripted information text and counts the calls, so tests can see how often the
  // capabilities are read.
  std::string LerInfo() override {
    ++LeiturasInfo;
    return Info;
  }
  std::deque<escpos::TPosPrinterStatus> Status;
  std::string Info;
  int Leituras = 0;
  int LeiturasInfo = 0;
};

class StatusFixture : public EngineFixture {
 protected:
  // The scripted command set is installed as the external model on the "NULL" port, so status and
  // information reads reach the script.
  StatusFixture() : Roteiro(&Engine) {
    Engine.SetModeloExterno(&Roteiro);
    Engine.SetPorta("NULL");
  }
  TComandosRoteiro Roteiro;
};

}  // namespace

// An Epson on a file port: the status holds stApenasEscrita alone, the engine stays inactive and
// the output file is never created.
TEST_F(EngineFixture, WriteOnlyPortGivesApenasEscritaWithoutTouchingThePort) {
  UsarEpsonNoArquivo();
  Log.clear();
  const escpos::TPosPrinterStatus st = Engine.LerStatusImpressora(1);
  EXPECT_EQ(st.Word(), 2);
  EXPECT_EQ(Log, (std::vector<std::string>{"LerStatusImpressora( 1 )", "   stApenasEscrita, "}));
  EXPECT_FALSE(Engine.Ativo());
  EXPECT_FALSE(std::filesystem::exists(Saida));
}

TEST_F(StatusFixture, AtLeastOneAttemptIsMade) {
  // One scripted error repeats on every read, so any extra attempt would show in Leituras.
  Roteiro.Status = {escpos::TPosPrinterStatus{escpos::stErroLeitura}};
  for (int tentativas : {0, -5}) {
    Log.clear();
    Roteiro.Leituras = 0;
    EXPECT_EQ(Engine.LerStatusImpressora(tentativas),
              escpos::TPosPrinterStatus{escpos::stErroLeitura});
    EXPECT_EQ(Roteiro.Leituras, 1);
    EXPECT_EQ(Log.front(), "LerStatusImpressora( 1 )");
    EXPECT_EQ(Log.back(), "   stErroLeitura, ");
  }
}

TEST_F(StatusFixture, ReadingStopsAtTheFirstAnswerWithoutReadError) {
  Roteiro.Status = {escpos::TPosPrinterStatus{escpos::stErroLeitura},
                    escpos::TPosPrinterStatus{escpos::stErroLeitura},
                    escpos::TPosPrinterStatus{escpos::stPoucoPapel}};
  // First call: two read errors, then low paper, for three reads.
  EXPECT_EQ(Engine.LerStatusImpressora(3), escpos::TPosPrinterStatus{escpos::stPoucoPapel});
  EXPECT_EQ(Roteiro.Leituras, 3);

  // The script has popped down to its last entry, so the second call succeeds on its first read.
  Roteiro.Leituras = 0;
  EXPECT_EQ(Engine.LerStatusImpressora(3), escpos::TPosPrinterStatus{escpos::stPoucoPapel});
  EXPECT_EQ(Roteiro.Leituras, 1);

  Roteiro.Leituras = 0;
  // An error that stays through both attempts is returned with its other members.
  Roteiro.Status = {escpos::TPosPrinterStatus{escpos::stErroLeitura, escpos::stOffLine}};
  EXPECT_EQ(Engine.LerStatusImpressora(2),
            (escpos::TPosPrinterStatus{escpos::stErroLeitura, escpos::stOffLine}));
  EXPECT_EQ(Roteiro.Leituras, 2);
}

TEST_F(StatusFixture, InvertedDrawerSignalFlipsTheDrawerMember) {
  Engine.ConfigGaveta().SinalInvertido = true;
  Roteiro.Status = {escpos::TPosPrinterStatus{escpos::stGavetaAberta, escpos::stPoucoPapel}};
  // With the inverted signal a reported open drawer is removed, and an absent one is added.
  EXPECT_EQ(Engine.LerStatusImpressora(1), escpos::TPosPrinterStatus{escpos::stPoucoPapel});
  Roteiro.Status = {escpos::TPosPrinterStatus{}};
  EXPECT_EQ(Engine.LerStatusImpressora(1), escpos::TPosPrinterStatus{escpos::stGavetaAberta});
}

TEST_F(StatusFixture, ReadLeavesTheEngineAsActiveAsItWas) {
  Roteiro.Status = {escpos::TPosPrinterStatus{}};
  Engine.LerStatusImpressora(1);
  EXPECT_FALSE(Engine.Ativo());
  // An inactive engine is activated once and deactivated once around the read and ends inactive.
  EXPECT_EQ(LogConta("\r\nATIVAR - "), 1);
  EXPECT_EQ(LogConta("DESATIVAR - "), 1);
  // The empty set logs no member line.
  EXPECT_EQ(LogConta("   st"), 0);

  Engine.Ativar();
  // An engine that was active stays active, and its port stays open.
  Engine.LerStatusImpressora(1);
  EXPECT_TRUE(Engine.Ativo());
  EXPECT_TRUE(Engine.Device().Ativo());

  Engine.ControlePorta = true;
  // With ControlePorta the engine stays active but its port is closed after the read.
  Engine.LerStatusImpressora(1);
  EXPECT_TRUE(Engine.Ativo());
  EXPECT_FALSE(Engine.Device().Ativo());
}

TEST_F(StatusFixture, ErrorWhileReadingReachesTheCallerAfterActivityIsRestored) {
  Roteiro.Status.clear();  // the command set raises
  // The empty script throws; the exception reaches the caller only after engine and port are back
  // to inactive.
  EXPECT_THROW(Engine.LerStatusImpressora(1), std::runtime_error);
  EXPECT_FALSE(Engine.Ativo());
  EXPECT_FALSE(Engine.Device().Ativo());
}

TEST_F(EngineFixture, CapabilitiesOnAWriteOnlyPortAreMinusOneAndReadOnce) {
  UsarEpsonNoArquivo();
  // On a file port the capabilities are -1 without any information read, and an explicit read
  // throws with the device type's name.
  EXPECT_EQ(Engine.TemGuilhotina(), -1);
  EXPECT_EQ(Engine.TemCheque(), -1);
  EXPECT_EQ(Engine.TemMICR(), -1);
  EXPECT_FALSE(LogContem("LerInfoImpressora"));
  try {
    Engine.LerInfoImpressora();
    FAIL();
  } catch (const escpos::EPosPrinterException& e) {
    EXPECT_STREQ(e.what(), "Leitura de Informações não disponível na porta: dtFile");
  }
  EXPECT_FALSE(Engine.Ativo());
}

TEST_F(StatusFixture, CapabilitiesComeFromTheInformationLinesInOneRead) {
  // Fabricante is ignored, Cheque is missing and Autenticacao is not a number, so both read as 0;
  // all four come from the single read.
  Roteiro.Info = "Fabricante=ACME\nGuilhotina=1\n MICR=0\nAutenticacao=x\n";
  EXPECT_EQ(Engine.TemGuilhotina(), 1);
  EXPECT_EQ(Engine.TemMICR(), 0);
  EXPECT_EQ(Engine.TemCheque(), 0);        // missing line
  EXPECT_EQ(Engine.TemAutenticacao(), 0);  // not a number
  EXPECT_EQ(Roteiro.LeiturasInfo, 1);
  // The logged information shows its line feeds as [LF].
  EXPECT_TRUE(LogContem("   Fabricante=ACME[LF]Guilhotina=1[LF] MICR=0"));
  // Activation forgets them.
  Engine.Ativar();
  // After Ativar the cache is read again, hence the second information read.
  EXPECT_EQ(Engine.TemCheque(), 0);
  EXPECT_EQ(Roteiro.LeiturasInfo, 2);
}

TEST_F(EngineFixture, EpsonStatusAndInformationThroughALoopbackPrinter) {
  // Scripted replies for the Epson status and information requests, each command mapped to its
  // answer.
  TImpressoraTCP impressora({{Bytes({0x10, 0x04, 0x01}), Bytes({0x16})},  // drawer closed
                             {Bytes({0x10, 0x04, 0x02}), Bytes({0x12})},
                             {Bytes({0x10, 0x04, 0x04}), Bytes({0x0C})},  // paper low
                             {Bytes({0x1D, 0x49, 0x42}), std::string("EPSON", 6)},
                             {Bytes({0x1D, 0x49, 0x41}), std::string("1.05", 5)},
                             {Bytes({0x1D, 0x49, 0x43}), std::string("TM-T20", 7)},
                             {Bytes({0x1D, 0x49, 0x44}), std::string("SN77", 5)},
                             {Bytes({0x1D, 0x49, 0x32}), Bytes({0x02})}});
  Engine.SetModelo(escpos::ppEscPosEpson);
  Engine.SetPorta(impressora.NomePorta());
  // The status reads as low paper alone, and the engine is inactive again afterwards.
  EXPECT_EQ(Engine.LerStatusImpressora(1), escpos::TPosPrinterStatus{escpos::stPoucoPapel});
  EXPECT_FALSE(Engine.Ativo());
  EXPECT_TRUE(LogContem("   stPoucoPapel, "));
  EXPECT_TRUE(LogContem("TX -> [16][4][SOH]"));

  const std::string info = Engine.LerInfoImpressora();
  EXPECT_NE(info.find("Fabricante=EPSON"), std::string::npos) << info;
  EXPECT_NE(info.find("Modelo=TM-T20"), std::string::npos) << info;
  EXPECT_EQ(Engine.TemGuilhotina(), 1);
  EXPECT_EQ(Engine.TemCheque(), 0);
  EXPECT_GT(Engine.Trocas(), 0);
  // Every exchange with the scripted printer got an answer.
  EXPECT_EQ(Engine.TrocasRespondidas(), Engine.Trocas());
}

// A printer that takes the connection and never answers (a network printer
// that hangs, a serial port with nothing on it) is no healthy printer: every
// model that asks for its status reads stErroLeitura. Models without a
// status request send nothing and learn nothing.
TEST(SilentPrinter, StatusIsAReadErrorForEveryModel) {
  TImpressoraTCP silenciosa;  // no script: never answers
  const escpos::TPosPrinterStatus erro{escpos::stErroLeitura};
  const struct {
    escpos::TPosPrinterModelo Modelo;
    escpos::TPosPrinterStatus Esperado;
  } casos[] = {
      {escpos::ppEscPosEpson, erro}, {escpos::ppEscBematech, erro}, {escpos::ppEscDaruma, erro},
      {escpos::ppEscVox, erro},      {escpos::ppEscDiebold, erro},  {escpos::ppCustomPos, erro},
      {escpos::ppEscPosStar, erro},  {escpos::ppEscZJiang, erro},   {escpos::ppEscGPrinter, erro},
      {escpos::ppEscDatecs, erro},   {escpos::ppEscSunmi, erro},    {escpos::ppEscEpsonP2, {}},
      {escpos::ppTexto, {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(escpos::NomeModelo(c.Modelo));
    posprinter::TPosPrinter engine;
    engine.SetModelo(c.Modelo);
    engine.SetPorta(silenciosa.NomePorta());
    // The wait is settable, so that a silent printer costs the tests little.
    engine.Device().SetTimeOutMilissegundos(60);
    engine.TimeOutMinimoTCP = 60;
    // Models that request status read stErroLeitura; ppEscEpsonP2 and ppTexto expect the empty
    // set.
    EXPECT_EQ(engine.LerStatusImpressora(1), c.Esperado);
    EXPECT_EQ(engine.TrocasRespondidas(), 0);
    // Exchanges happen exactly for the models expecting the error, and none of them is answered.
    EXPECT_EQ(engine.Trocas() > 0, c.Esperado == erro);
    EXPECT_FALSE(engine.Ativo());
  }
}

TEST_F(EngineFixture, TxRxOnTcpWaitsAtLeastOneAndAHalfSecondsAndRestoresTheTimeOut) {
  // The scripted printer answers "!" to "?".
  TImpressoraTCP impressora(std::map<std::string, std::string>{{"?", "!"}});
  Engine.SetPorta(impressora.NomePorta());
  Engine.Device().ArqLOG = Pasta.Arquivo("porta.log");
  Engine.Ativar();
  // Time-out 0 takes the port's 300 ms, raised to the 1500 ms TCP minimum for this read, and the
  // port is back at 300 afterwards.
  EXPECT_EQ(Engine.TxRx("?", 1, 0, false), "!");
  EXPECT_EQ(Engine.Device().TimeOutMilissegundos(), 300);
  const std::string trace = LerArquivo(Pasta.Arquivo("porta.log"));
  EXPECT_NE(trace.find("LeString(1500, 1, )"), std::string::npos) << trace;
  // An empty command only reads: nothing more reaches the printer.
  EXPECT_EQ(Engine.TxRx("", 1, 50, false), "");
  EXPECT_EQ(impressora.Recebido(), "?");
  EXPECT_TRUE(LogContem("TX -> ?"));
  EXPECT_TRUE(LogContem("RX <- !"));
  // A lowered minimum leaves the port's own time-out.
  Engine.TimeOutMinimoTCP = 100;
  EXPECT_EQ(Engine.TxRx("?", 1, 0, false), "!");
  // With the minimum at 100, the read uses the port's own 300 ms.
  EXPECT_NE(LerArquivo(Pasta.Arquivo("porta.log")).find("LeString(300, 1, )"), std::string::npos);
}

}  // namespace pos::posprinter
