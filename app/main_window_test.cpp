// The window on the offscreen platform: layout by designer names, ERP.INI
// through the controls (a damaged file, Gravar's checks, the polling switch
// stored at once), the tab and timer rules, the first run, the close
// refusal, Portuguese boxes and calendar, what the operator must be able to
// read, and against a real MariaDB and a real CUPS with loopback printers
// (both started by the test script): the printer lists, the listing grid,
// the test print and the reprint.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <sstream>
#include <vector>

#include "app/main_window.h"
#include "db/erp_config.h"
#include "dispatch/counter_status.h"
#include "posprinter/pos_printer.h"
#include "tests/integration/erp_database.h"
#include "tests/support/raw_queue.h"

namespace pos::app {

namespace {

using namespace std::chrono_literals;

std::string Env(const char* nome) {
  const char* v = std::getenv(nome);
  return v ? v : "";
}

bool Contem(const std::string& texto, const std::string& parte) {
  return texto.find(parte) != std::string::npos;
}

std::string LerArquivo(const QString& caminho) {
  std::ifstream f(caminho.toStdString(), std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// The bytes the engine sends for `texto` on model EPSON (its code page).
std::string BytesEpson(const std::string& texto) {
  posprinter::TPosPrinter motor;
  motor.SetModelo(escpos::ppEscPosEpson);
  return motor.CodificarPaginaDeCodigo(texto);
}

int Luminancia(QRgb c) { return (qRed(c) * 299 + qGreen(c) * 587 + qBlue(c) * 114) / 1000; }

// Each test runs in a fresh working directory (ERP.INI lives there) with a
// window whose message boxes are recorded instead of shown.
class JanelaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FPasta.isValid());
    FAnterior = QDir::currentPath();
    QDir::setCurrent(FPasta.path());
  }
  void TearDown() override {
    FJanela.reset();
    QDir::setCurrent(FAnterior);
  }

  TForm_Controleimpressao& Janela() {
    if (!FJanela) {
      FJanela = std::make_unique<TForm_Controleimpressao>();
      if (!FCaixasReais) {
        FJanela->OnMensagem = [this](QMessageBox::Icon, const QString&, const QString& texto) {
          FMensagens.push_back(texto.toStdString());
        };
        FJanela->OnConfirmar = [this](const QString&, const QString&) { return FResposta; };
      }
    }
    return *FJanela;
  }
  std::string Ini() const { return LerArquivo(FPasta.filePath("ERP.INI")); }
  std::string StatusBar() { return Janela().statusBar()->currentMessage().toStdString(); }
  // The window's control of that name and type. A missing one ends the test
  // as a failure naming it, never as a crash at its first use.
  template <typename T>
  T* Controle(const char* nome) {
    T* c = Janela().findChild<T*>(nome);
    if (c == nullptr) throw std::runtime_error(std::string("the window has no such control: ") + nome);
    return c;
  }
  void EscreverIni(const std::string& texto) {
    std::ofstream(FPasta.filePath("ERP.INI").toStdString(), std::ios::binary) << texto;
  }

  QTemporaryDir FPasta;
  QString FAnterior;
  std::unique_ptr<TForm_Controleimpressao> FJanela;
  std::vector<std::string> FMensagens;
  bool FResposta = false;
  bool FCaixasReais = false;  // real message boxes, answered by the test
};

TEST_F(JanelaTest, LayoutHasEveryControlWithItsCaptionAndSize) {
  EXPECT_EQ(Janela().windowTitle(), "Controle de impressão");
  EXPECT_EQ(Janela().size(), QSize(1015, 701));
  EXPECT_EQ(Controle<QWidget>("Panel4")->height(), 51);
  EXPECT_EQ(Controle<QCheckBox>("CheckBox1")->text(), "Timer ativo");
  EXPECT_FALSE(Controle<QCheckBox>("CheckBox1")->isChecked());
  EXPECT_EQ(Controle<QToolButton>("SpeedButton1")->text(), "Fechar      ");
  EXPECT_EQ(Controle<QLabel>("Image2")->size(), QSize(194, 39));
  EXPECT_EQ(Controle<QGroupBox>("GroupBox1")->title(), "Configurações de Conexão");
  EXPECT_EQ(Controle<QLineEdit>("port")->width(), 41);
  EXPECT_EQ(Controle<QLineEdit>("empresa")->width(), 54);
  EXPECT_EQ(Controle<QLineEdit>("senha")->echoMode(), QLineEdit::Password);
  EXPECT_EQ(Controle<QPushButton>("Button2")->text(), "Gravar");

  auto* abas = Controle<QTabWidget>("PageControl1");
  ASSERT_EQ(abas->count(), 2);
  EXPECT_EQ(abas->tabText(0), "Configurações Gerais");
  EXPECT_EQ(abas->tabText(1), "Listagem de impressões");

  const QStringList modelos = {"EPSON",  "EPSON P2", "BEMATECH", "DARUMA", "VOX",    "DIEBOLD",
                               "CUSTOM", "STAR",     "ZJIANG",   "GPRINTER", "DATECS", "SUNMI"};
  for (int n = 1; n <= 5; ++n) {
    SCOPED_TRACE(n);
    const QString sufixo = QString::number(n);
    auto* box = Controle<QGroupBox>(("GroupBoxbalcao" + sufixo).toUtf8());
    EXPECT_EQ(box->title(), "Balcão " + sufixo);
    EXPECT_EQ(box->height(), 81);
    EXPECT_EQ(Controle<QComboBox>(("Edit" + sufixo).toUtf8())->width(), 280);
    auto* tipo = Controle<QComboBox>(n == 1 ? QByteArray("tipo") : ("tipo" + sufixo).toUtf8());
    EXPECT_EQ(tipo->width(), 145);
    QStringList itens;
    for (int i = 0; i < tipo->count(); ++i) itens << tipo->itemText(i);
    EXPECT_EQ(itens, modelos);
    EXPECT_EQ(Controle<QCheckBox>(("ckmesa" + sufixo).toUtf8())->text(), "Agrupar - Pedido de mesa");
    EXPECT_EQ(Controle<QCheckBox>(("ckdelivery" + sufixo).toUtf8())->text(), "Agrupar - Pedido delivery");
  }
  const auto rotulos = Controle<QGroupBox>("GroupBoxbalcao5")->findChildren<QLabel*>();
  EXPECT_TRUE(std::any_of(rotulos.begin(), rotulos.end(),
                          [](QLabel* l) { return l->text() == "Impressão"; }));

  EXPECT_EQ(Controle<QWidget>("Panel3")->height(), 57);
  EXPECT_EQ(Controle<QDateEdit>("data")->width(), 121);
  EXPECT_TRUE(Controle<QDateEdit>("data")->calendarPopup());
  EXPECT_EQ(Controle<QPushButton>("Button3")->text(), "Listar/Atualizar");
  auto* grade = Controle<QTreeView>("Grid1");
  EXPECT_EQ(grade->height(), 420);
  const QStringList colunas = {"Data", "Tipo", "Cliente", "Mesa", "Comanda", "Controle",
                               "Situação", "Código", "Descrição", "Qtde", "Hora entregue",
                               "Ticket", "Atendente", "Código"};
  QStringList titulos;
  for (int c = 0; c < grade->model()->columnCount(); ++c) {
    titulos << grade->model()->headerData(c, Qt::Horizontal).toString();
  }
  EXPECT_EQ(titulos, colunas);
  EXPECT_TRUE(grade->isColumnHidden(1));
  for (int n = 1; n <= 5; ++n) {
    EXPECT_EQ(Controle<QPushButton>(("BotaoTeste" + QString::number(n)).toUtf8())->text(),
              "Imprimir teste");
  }
  EXPECT_EQ(Controle<QPushButton>("BotaoReimprimir")->text(), "Reimprimir");
}

// The first run: nothing is set up, so the window opens on the settings
// and stays until the operator puts it away; nothing is written by showing.
TEST_F(JanelaTest, FirstRunWithoutAFileOpensOnTheSettingsAndStays) {
  Janela().show();
  EXPECT_EQ(Controle<QLineEdit>("host")->text(), "LOCALHOST");
  EXPECT_EQ(Controle<QLineEdit>("base")->text(), "ERP");
  EXPECT_EQ(Controle<QLineEdit>("usuario")->text(), "caixa");
  EXPECT_EQ(Controle<QLineEdit>("senha")->text(), "");
  EXPECT_EQ(Controle<QLineEdit>("port")->text(), "3306");
  EXPECT_EQ(Controle<QLineEdit>("empresa")->text(), "1");
  EXPECT_FALSE(Controle<QCheckBox>("CheckBox1")->isChecked());
  EXPECT_EQ(Controle<QDateEdit>("data")->date(), QDate::currentDate());
  EXPECT_EQ(Controle<QTabWidget>("PageControl1")->currentIndex(), 0);
  EXPECT_EQ(Controle<QComboBox>("Edit1")->currentText(), "");
  EXPECT_TRUE(Contem(StatusBar(), "Primeira execução")) << StatusBar();

  auto* timer2 = Janela().findChild<QTimer*>("Timer2");
  ASSERT_NE(timer2, nullptr);
  EXPECT_FALSE(timer2->isActive());
  Janela().Timer2Timer();  // even if it fired
  EXPECT_TRUE(Janela().isVisible());
  EXPECT_FALSE(Janela().isMinimized());
  EXPECT_FALSE(QFile::exists("ERP.INI"));
  EXPECT_TRUE(FMensagens.empty());
}

// Without a notification area the window does not hide (nobody could bring
// it back) and the status bar says so, not that it is minimised.
TEST_F(JanelaTest, WithoutANotificationAreaTheWindowStaysAndSaysWhy) {
  if (QSystemTrayIcon::isSystemTrayAvailable()) GTEST_SKIP() << "this desktop has a tray";
  EscreverIni("[MONITOR]\r\nHOST=erp\r\n");
  Janela().show();
  Janela().Timer2Timer();
  EXPECT_TRUE(Janela().isVisible());
  EXPECT_FALSE(Janela().isMinimized());
  EXPECT_TRUE(Contem(StatusBar(), "Sem área de notificação")) << StatusBar();
  EXPECT_FALSE(Contem(StatusBar(), "minimizada")) << StatusBar();
}

TEST_F(JanelaTest, EmptyHostOpensTheSettingsTab) {
  EscreverIni("[MONITOR]\r\nHOST=\r\n");
  Janela().show();
  EXPECT_EQ(Controle<QTabWidget>("PageControl1")->currentIndex(), 0);
}

TEST_F(JanelaTest, TimerSetInTheFileStartsPolling) {
  EscreverIni("[ENTREGA ATENDIMENTO]\r\nTIMER=1\r\n");
  Janela().show();
  EXPECT_TRUE(Controle<QCheckBox>("CheckBox1")->isChecked());
  auto* timer1 = Janela().findChild<QTimer*>("Timer1");
  ASSERT_NE(timer1, nullptr);
  EXPECT_TRUE(timer1->isActive());
  EXPECT_EQ(timer1->interval(), 10000);
  EXPECT_EQ(Janela().DicaBandeja(), "Controle de impressão gastronômico\nImpressão ativa");

  // Unchecking stops it; a file with TIMER=0 unchecks on the next showing.
  EscreverIni("[ENTREGA ATENDIMENTO]\r\nTIMER=0\r\n");
  Janela().hide();
  Janela().show();
  EXPECT_FALSE(Controle<QCheckBox>("CheckBox1")->isChecked());
  EXPECT_FALSE(timer1->isActive());
  EXPECT_EQ(Janela().DicaBandeja(), "Controle de impressão gastronômico\nImpressão desligada");
}

TEST_F(JanelaTest, PaceComesFromTheControlSectionAndTheCycleNeverRestartsAnUntickedTimer) {
  EscreverIni("[ENTREGA ATENDIMENTO]\r\nTIMER=1\r\n[CONTROLE]\r\nINTERVALO_MS=1500\r\n");
  Janela().show();
  auto* timer1 = Janela().findChild<QTimer*>("Timer1");
  ASSERT_NE(timer1, nullptr);
  EXPECT_EQ(timer1->interval(), 1500);
  // The operator unticks "Timer ativo" while a cycle runs: its end must not
  // switch polling back on.
  Janela().AtivarTimer(false);
  Controle<QCheckBox>("CheckBox1")->setChecked(false);
  Janela().AtivarTimer(true);
  EXPECT_FALSE(timer1->isActive());
}

// The fast lane runs while polling is on, at its own pace, and is shown on
// the settings tab; 0 switches it off.
TEST_F(JanelaTest, FastLaneFollowsPollingAndItsSetting) {
  EscreverIni("[ENTREGA ATENDIMENTO]\r\nTIMER=1\r\n[CONTROLE]\r\nSONDA_MS=500\r\n");
  Janela().show();
  auto* sonda = Janela().findChild<QTimer*>("TimerSonda");
  ASSERT_NE(sonda, nullptr);
  EXPECT_TRUE(sonda->isActive());
  EXPECT_EQ(sonda->interval(), 500);
  EXPECT_EQ(Controle<QLabel>("sonda")->text(), "Consulta rápida de novos itens: a cada 0.5 s");
  Controle<QCheckBox>("CheckBox1")->setChecked(false);
  EXPECT_FALSE(sonda->isActive());

  EscreverIni("[ENTREGA ATENDIMENTO]\r\nTIMER=1\r\n[CONTROLE]\r\nSONDA_MS=0\r\n");
  Janela().hide();
  Janela().show();
  EXPECT_FALSE(sonda->isActive());
  EXPECT_EQ(Controle<QLabel>("sonda")->text(), "Consulta rápida de novos itens: desligada");
}

// A controller in waiting says who is active, in its status line and tray.
TEST_F(JanelaTest, StandbyShowsWhoIsActive) {
  EscreverIni("[ENTREGA ATENDIMENTO]\r\nTIMER=1\r\n");
  Janela().show();
  dispatch::TRelatorioCiclo r;
  r.Fim = std::time(nullptr);
  r.Espera = "Em espera: o controle ativo está em cozinha-pc";
  Janela().RelatarCiclo(r);
  EXPECT_EQ(Controle<QLabel>("estadoCiclo")->text().toStdString(), r.Espera);
  EXPECT_EQ(Controle<QLabel>("estadoBalcao3")->text().toStdString(), r.Espera);
  EXPECT_EQ(Janela().DicaBandeja().toStdString(), "Controle de impressão gastronômico\n" + r.Espera);
  EXPECT_FALSE(Janela().BandejaEmAlerta());
}

// What a cycle reports reaches the counter's line, the status bar, the tray
// picture and tool tip, and one notification per new fault.
TEST_F(JanelaTest, CycleReportShowsOnTheCountersTheTrayAndOneNotificationPerNewFault) {
  EscreverIni("[ENTREGA ATENDIMENTO]\r\nTIMER=1\r\n");
  std::vector<std::string> notificacoes;
  Janela().OnNotificar = [&](const QString&, const QString& texto) {
    notificacoes.push_back(texto.toStdString());
  };
  Janela().show();
  dispatch::TRelatorioCiclo r;
  r.Fim = std::time(nullptr);
  for (int n = 1; n <= db::kNumeroBalcoes; ++n) {
    r.Balcoes[static_cast<size_t>(n - 1)].Balcao = n;
    r.Balcoes[static_cast<size_t>(n - 1)].Verificado = true;
  }
  dispatch::TEstadoBalcao& bar = r.Balcoes[1];
  bar.Fila = "bar";
  bar.Modelo = "BEMATECH";
  bar.Problema = "Impressora não encontrada [bar]";
  bar.ItensAguardando = 3;
  bar.AguardandoDesde = "20:14";
  dispatch::TMemoriaFalhas memoria;
  for (int ciclo = 0; ciclo < 2; ++ciclo) {
    memoria.Comparar(r);
    Janela().RelatarCiclo(r);
  }
  const std::string linha =
      "Balcão 2 — bar (BEMATECH): Impressora não encontrada [bar]; 3 itens aguardando desde 20:14";
  EXPECT_EQ(Controle<QLabel>("estadoBalcao2")->text().toStdString(), linha);
  EXPECT_EQ(Controle<QLabel>("estadoBalcao1")->text().toStdString(), "Balcão 1: sem fila configurada");
  EXPECT_TRUE(Janela().BandejaEmAlerta());
  EXPECT_EQ(Janela().DicaBandeja().toStdString(),
            "Controle de impressão gastronômico\nImpressão ativa com falhas:\n" + linha);
  EXPECT_EQ(notificacoes, std::vector<std::string>{linha});
  EXPECT_TRUE(FMensagens.empty());  // never a box

  bar.Problema.clear();
  bar.ItensAguardando = 0;
  memoria.Comparar(r);
  Janela().RelatarCiclo(r);
  EXPECT_FALSE(Janela().BandejaEmAlerta());
  EXPECT_EQ(Janela().DicaBandeja(), "Controle de impressão gastronômico\nImpressão ativa");
  EXPECT_EQ(notificacoes.size(), 2u);
  EXPECT_EQ(Controle<QLabel>("estadoBalcao2")->text().toStdString(), "Balcão 2 — bar (BEMATECH): ok");
}

TEST_F(JanelaTest, SaveWritesEveryEntryAndShowingReadsItBack) {
  Janela().show();
  Controle<QLineEdit>("host")->setText("erp.local");
  Controle<QLineEdit>("port")->setText("3307");
  Controle<QLineEdit>("base")->setText("RESTAURANTE");
  Controle<QLineEdit>("usuario")->setText("cozinha");
  Controle<QLineEdit>("senha")->setText("s3nh@ Çé");
  Controle<QLineEdit>("empresa")->setText("2");
  Controle<QComboBox>("Edit3")->setCurrentText("fila-pizza");
  Controle<QComboBox>("tipo")->setCurrentText("epson");
  Controle<QComboBox>("tipo5")->setCurrentText("Star");
  Controle<QCheckBox>("ckmesa2")->setChecked(true);
  Controle<QCheckBox>("ckdelivery4")->setChecked(true);
  Controle<QPushButton>("Button2")->click();
  ASSERT_EQ(FMensagens, std::vector<std::string>{"Configurações salvas com sucesso!"});
  // The list keeps what was typed until the window is shown again.
  EXPECT_EQ(Controle<QComboBox>("tipo")->currentText(), "epson");

  const db::TErpConfig gravada = db::LerErpIni();
  EXPECT_EQ(gravada.Host, "erp.local");
  EXPECT_EQ(gravada.Password, "s3nh@ Çé");
  EXPECT_EQ(gravada.Balcoes[0].Modelo, "EPSON");
  EXPECT_EQ(gravada.Balcoes[4].Modelo, "STAR");
  EXPECT_EQ(gravada.Balcoes[2].Impressora, "fila-pizza");
  EXPECT_EQ(QFile::permissions("ERP.INI") & (QFile::ReadGroup | QFile::ReadOther), 0);

  Janela().hide();
  Janela().show();
  EXPECT_EQ(Controle<QLineEdit>("senha")->text(), "s3nh@ Çé");
  EXPECT_EQ(Controle<QComboBox>("tipo")->currentText(), "EPSON");
  // A queue that is not installed is appended to the list and selected.
  auto* edit3 = Controle<QComboBox>("Edit3");
  EXPECT_EQ(edit3->currentText(), "fila-pizza");
  EXPECT_EQ(edit3->currentIndex(), edit3->count() - 1);
  EXPECT_TRUE(Controle<QCheckBox>("ckmesa2")->isChecked());
  EXPECT_TRUE(Controle<QCheckBox>("ckdelivery4")->isChecked());
  EXPECT_FALSE(Controle<QCheckBox>("ckmesa1")->isChecked());
  EXPECT_EQ(Janela().Impressora(3), "fila-pizza");
  EXPECT_EQ(Janela().Modelo(1), "EPSON");
  EXPECT_TRUE(Janela().AgruparMesa(2));
  EXPECT_TRUE(Janela().AgruparDelivery(4));
}

// A port that is not a number: named with its key and the file, every other
// setting loads, the connection refuses while it is wrong, Gravar refuses it
// and, once fixed, writes back the counters as they were loaded.
TEST_F(JanelaTest, BadPortInTheFileIsNamedAndEverythingElseStillLoads) {
  EscreverIni(
      "[MONITOR]\r\nPORT=45132x\r\nHOST=h\r\n[IMPRESSORAS]\r\nOUTRAS=fila\r\nTIPO=EPSON\r\n"
      "[ENTREGA ATENDIMENTO]\r\nMESA1=1\r\nTIMER=1\r\n");
  Janela().show();
  ASSERT_EQ(FMensagens.size(), 1u);
  EXPECT_TRUE(Contem(FMensagens[0], "[MONITOR] PORT: '45132x' não é um número inteiro válido"))
      << FMensagens[0];
  EXPECT_TRUE(Contem(FMensagens[0], FPasta.filePath("ERP.INI").toStdString())) << FMensagens[0];
  EXPECT_EQ(Controle<QLineEdit>("port")->text(), "45132x");
  EXPECT_EQ(Controle<QComboBox>("Edit1")->currentText(), "fila");
  EXPECT_EQ(Controle<QComboBox>("tipo")->currentText(), "EPSON");
  EXPECT_TRUE(Controle<QCheckBox>("ckmesa1")->isChecked());
  EXPECT_TRUE(Controle<QCheckBox>("CheckBox1")->isChecked());

  // The database is not reached with a port nobody chose.
  FMensagens.clear();
  Controle<QPushButton>("Button3")->click();
  ASSERT_EQ(FMensagens.size(), 1u);
  EXPECT_TRUE(Contem(FMensagens[0], "Não foi possível listar as impressões de ")) << FMensagens[0];
  EXPECT_TRUE(Contem(FMensagens[0], "Port: '45132x' não é um número inteiro válido")) << FMensagens[0];

  const std::string antes = Ini();
  FMensagens.clear();
  Controle<QPushButton>("Button2")->click();
  ASSERT_EQ(FMensagens.size(), 1u);
  EXPECT_TRUE(Contem(FMensagens[0], "Nada foi gravado")) << FMensagens[0];
  EXPECT_TRUE(Contem(FMensagens[0], "Port: '45132x' não é um número inteiro válido")) << FMensagens[0];
  EXPECT_EQ(Ini(), antes);

  Controle<QLineEdit>("port")->setText("3307");
  FMensagens.clear();
  Controle<QPushButton>("Button2")->click();
  ASSERT_EQ(FMensagens, std::vector<std::string>{"Configurações salvas com sucesso!"});
  const db::TErpConfig gravada = db::LerErpIni();
  EXPECT_EQ(gravada.Port, "3307");
  EXPECT_EQ(gravada.Host, "h");
  EXPECT_EQ(gravada.Balcoes[0].Impressora, "fila");
  EXPECT_EQ(gravada.Balcoes[0].Modelo, "EPSON");
  EXPECT_TRUE(gravada.Balcoes[0].AgrupaMesa);
  EXPECT_TRUE(gravada.Timer);
}

// Gravar checks every field before writing: one wrong field, named, and the
// file stays as it was.
TEST_F(JanelaTest, GravarWritesNothingWhileAFieldIsWrongAndNamesIt) {
  const struct {
    const char* controle;
    const char* valor;
    const char* esperado;
  } casos[] = {
      {"port", "abc", "Port: 'abc' não é um número inteiro válido"},
      {"port", "0", "Port: fora do intervalo de 1 a 65535: 0"},
      {"empresa", "1a", "Empresa: '1a' não é um número inteiro válido"},
      {"Edit3", "Cozinha ☕", "Balcão 3, Impressora: contém o caractere \"☕\""},
      {"host", "", nullptr},  // an empty host is a choice, not an error
  };
  EscreverIni("[MONITOR]\r\nHOST=erp\r\nPORT=3306\r\n");
  Janela().show();
  for (const auto& c : casos) {
    SCOPED_TRACE(c.controle);
    EscreverIni("[MONITOR]\r\nHOST=erp\r\nPORT=3306\r\n");
    Janela().hide();
    Janela().show();
    const std::string antes = Ini();
    if (auto* edit = Janela().findChild<QLineEdit*>(c.controle)) {
      edit->setText(QString::fromUtf8(c.valor));
    } else {
      Controle<QComboBox>(c.controle)->setCurrentText(QString::fromUtf8(c.valor));
    }
    FMensagens.clear();
    Controle<QPushButton>("Button2")->click();
    ASSERT_EQ(FMensagens.size(), 1u);
    if (c.esperado == nullptr) {
      EXPECT_EQ(FMensagens[0], "Configurações salvas com sucesso!");
      continue;
    }
    EXPECT_TRUE(Contem(FMensagens[0], "Nada foi gravado")) << FMensagens[0];
    EXPECT_TRUE(Contem(FMensagens[0], c.esperado)) << FMensagens[0];
    EXPECT_EQ(Ini(), antes);
  }
}

// "Timer ativo" is stored when the operator flips it: reopening the window
// (or the next login) keeps polling as it was left. Loading the file into
// the box writes nothing.
TEST_F(JanelaTest, TimerAtivoIsStoredWhenItChangesAndSurvivesShowingAgain) {
  EscreverIni("[MONITOR]\r\nHOST=erp\r\n[OUTRO]\r\nX=1\r\n");
  Janela().show();
  const std::string carregado = Ini();
  EXPECT_EQ(carregado, "[MONITOR]\r\nHOST=erp\r\n[OUTRO]\r\nX=1\r\n");

  Controle<QCheckBox>("CheckBox1")->click();
  EXPECT_TRUE(db::LerErpIni().Timer);
  EXPECT_EQ(db::LerErpIni().Host, "erp");
  EXPECT_TRUE(Contem(Ini(), "[OUTRO]\r\nX=1\r\n")) << Ini();

  Janela().hide();
  Janela().show();
  EXPECT_TRUE(Controle<QCheckBox>("CheckBox1")->isChecked());
  EXPECT_TRUE(Janela().findChild<QTimer*>("Timer1")->isActive());

  Controle<QCheckBox>("CheckBox1")->click();
  EXPECT_FALSE(db::LerErpIni().Timer);
  EXPECT_TRUE(FMensagens.empty()) << FMensagens[0];
}

// A settings file that cannot be read loads nothing; then nothing is written
// over it, neither by Gravar nor by the polling switch, and the database is
// not reached with settings that did not come from it.
TEST_F(JanelaTest, AFileThatCannotBeReadIsNeverWrittenOver) {
  // A folder in the file's place cannot be read, whoever runs the test.
  ASSERT_TRUE(QDir(FPasta.path()).mkdir("ERP.INI"));
  Janela().show();
  ASSERT_EQ(FMensagens.size(), 1u);
  EXPECT_TRUE(Contem(FMensagens[0], "Não foi possível ler as configurações: Não foi possível ler "))
      << FMensagens[0];

  FMensagens.clear();
  Controle<QPushButton>("Button2")->click();
  Controle<QCheckBox>("CheckBox1")->click();
  Controle<QPushButton>("Button3")->click();
  ASSERT_EQ(FMensagens.size(), 3u);
  EXPECT_TRUE(Contem(FMensagens[0], "Nada foi gravado")) << FMensagens[0];
  EXPECT_TRUE(Contem(FMensagens[1], "não foi gravado")) << FMensagens[1];
  EXPECT_TRUE(Contem(FMensagens[2], "As configurações não foram lidas")) << FMensagens[2];
  EXPECT_TRUE(QFileInfo(FPasta.filePath("ERP.INI")).isDir());
  EXPECT_TRUE(QDir(FPasta.filePath("ERP.INI")).isEmpty());
}

TEST_F(JanelaTest, InstalledQueuesFillThePrinterLists) {
  const std::string servidor = Env("CUPS_SERVER");
  ASSERT_FALSE(servidor.empty()) << "CUPS_SERVER is not set: run through scripts/test";
  const TFilaRaw instalada("janela", "127.0.0.1:9");
  const std::string fila = instalada.Nome();
  EscreverIni("[IMPRESSORAS]\r\nOUTRAS2=" + fila + "\r\n");
  Janela().show();
  auto* edit1 = Controle<QComboBox>("Edit1");
  EXPECT_GE(edit1->findText(QString::fromStdString(fila)), 0);
  auto* edit2 = Controle<QComboBox>("Edit2");
  EXPECT_EQ(edit2->currentText().toStdString(), fila);
  // The installed queue is selected, not appended a second time.
  EXPECT_EQ(edit2->findText(QString::fromStdString(fila)), edit2->currentIndex());
  // Counter 1 had no saved queue: an empty entry was appended and selected.
  EXPECT_EQ(edit1->count(), edit2->count() + 1);
  EXPECT_EQ(edit1->currentText(), "");
}

TEST_F(JanelaTest, CloseIsRefusedAndFecharAsksFirst) {
  Janela().show();
  EXPECT_FALSE(Janela().close());
  EXPECT_TRUE(Janela().isVisible());

  FResposta = false;
  Controle<QToolButton>("SpeedButton1")->click();
  EXPECT_TRUE(Janela().isVisible());
  EXPECT_FALSE(Janela().FormCloseQuery());

  FResposta = true;
  Controle<QToolButton>("SpeedButton1")->click();
  EXPECT_TRUE(Janela().FormCloseQuery());
}

TEST_F(JanelaTest, HidesItselfAfterOneSecondAndComesBackFromTheTray) {
  Janela().show();
  auto* timer2 = Janela().findChild<QTimer*>("Timer2");
  ASSERT_NE(timer2, nullptr);
  EXPECT_EQ(timer2->interval(), 1000);
  Janela().Timer2Timer();
  EXPECT_FALSE(timer2->isActive());
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    EXPECT_FALSE(Janela().isVisible());
  } else {
    // Nowhere to hide to: the window minimises instead of disappearing.
    EXPECT_TRUE(Janela().isVisible());
  }
  Janela().TrayIcon1DblClick();
  EXPECT_TRUE(Janela().isVisible());
  EXPECT_FALSE(Janela().isMinimized());
}

// The boxes the operator answers: our own Portuguese buttons, whatever the
// toolkit's translations.
TEST_F(JanelaTest, MessageBoxButtonsArePortuguese) {
  FCaixasReais = true;
  EscreverIni("[MONITOR]\r\nHOST=erp\r\n");
  Janela().show();
  QStringList botoes;
  // Answers the next box that opens by the button captioned `clicar`.
  auto responder = [&](const QString& clicar) {
    auto* relogio = new QTimer(&Janela());
    relogio->setInterval(20);
    QObject::connect(relogio, &QTimer::timeout, relogio, [&botoes, clicar, relogio] {
      auto* caixa = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (caixa == nullptr) return;
      relogio->stop();
      relogio->deleteLater();
      for (QAbstractButton* b : caixa->buttons()) botoes << b->text();
      for (QAbstractButton* b : caixa->buttons()) {
        if (b->text() == clicar) b->click();
      }
    });
    relogio->start();
  };

  responder("Não");
  Controle<QToolButton>("SpeedButton1")->click();
  botoes.sort();
  EXPECT_EQ(botoes, QStringList({"Não", "Sim"}));
  EXPECT_FALSE(Janela().Finalizando());

  botoes.clear();
  responder("OK");
  Controle<QPushButton>("Button2")->click();  // "Configurações salvas com sucesso!"
  EXPECT_EQ(botoes, QStringList({"OK"}));

  botoes.clear();
  responder("Sim");
  Controle<QToolButton>("SpeedButton1")->click();
  EXPECT_TRUE(Janela().Finalizando());
}

TEST_F(JanelaTest, DatesAndTheCalendarArePortugueseWhateverTheSystemLocale) {
  const QLocale antes;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  Janela().show();
  QLocale::setDefault(antes);
  const QLocale ptBr(QLocale::Portuguese, QLocale::Brazil);
  auto* data = Controle<QDateEdit>("data");
  EXPECT_EQ(data->locale(), ptBr);
  EXPECT_EQ(data->text(), QDate::currentDate().toString("dd/MM/yyyy"));
  QCalendarWidget* calendario = data->calendarWidget();
  ASSERT_NE(calendario, nullptr);
  EXPECT_EQ(calendario->locale(), ptBr);
  EXPECT_EQ(calendario->firstDayOfWeek(), Qt::Sunday);
  auto* mes = calendario->findChild<QToolButton*>("qt_calendar_monthbutton");
  ASSERT_NE(mes, nullptr);
  EXPECT_EQ(mes->text(), ptBr.standaloneMonthName(calendario->monthShown()));
}

// What must read at a glance on the dark banner: the ticked "Timer ativo"
// and "Fechar" under the mouse.
TEST_F(JanelaTest, TimerTickAndFecharUnderTheMouseStayReadable) {
  EscreverIni("[MONITOR]\r\nHOST=erp\r\n");
  Janela().show();
  QApplication::processEvents();
  auto* barra = Controle<QWidget>("Panel4");

  // The tick changes the box enough to see: many pixels, each by much (a
  // pale tick on a white box changes none by that much).
  auto* timer = Controle<QCheckBox>("CheckBox1");
  const QRect caixa(timer->geometry().topLeft(), QSize(timer->height(), timer->height()));
  const QImage desmarcada = barra->grab(caixa).toImage();
  timer->setChecked(true);
  const QImage marcada = barra->grab(caixa).toImage();
  ASSERT_EQ(desmarcada.size(), marcada.size());
  int mudaram = 0;
  for (int y = 0; y < marcada.height(); ++y) {
    for (int x = 0; x < marcada.width(); ++x) {
      if (std::abs(Luminancia(marcada.pixel(x, y)) - Luminancia(desmarcada.pixel(x, y))) > 60) ++mudaram;
    }
  }
  EXPECT_GT(mudaram, caixa.width() * caixa.height() / 10) << "a tick nobody sees";

  // Under the mouse, "Fechar" keeps its white caption on a dark ground.
  auto* fechar = Controle<QToolButton>("SpeedButton1");
  for (const bool sobre : {false, true}) {
    SCOPED_TRACE(sobre ? "hovered" : "at rest");
    fechar->setAttribute(Qt::WA_UnderMouse, sobre);
    fechar->update();
    const QImage botao = barra->grab(fechar->geometry()).toImage();
    int claros = 0;
    for (int y = 0; y < botao.height(); ++y) {
      for (int x = 0; x < botao.width(); ++x) claros += Luminancia(botao.pixel(x, y)) > 200;
    }
    const int total = botao.width() * botao.height();
    EXPECT_GT(claros, total / 100) << "no caption to read";
    EXPECT_LT(claros, total / 3) << "a light ground under a white caption";
  }
}

// At the window's size the listing shows every column that matters, with
// its caption, without scrolling.
TEST_F(JanelaTest, ListingColumnsFitTheWindowWithTheirCaptions) {
  EscreverIni("[MONITOR]\r\nHOST=erp\r\n");
  Janela().show();
  Controle<QTabWidget>("PageControl1")->setCurrentIndex(1);
  QApplication::processEvents();
  auto* grade = Controle<QTreeView>("Grid1");
  const int largura = grade->viewport()->width();
  const QFontMetrics fm(grade->header()->font());
  for (int c = 0; c < grade->model()->columnCount(); ++c) {
    if (grade->isColumnHidden(c)) continue;
    const QString titulo = grade->model()->headerData(c, Qt::Horizontal).toString();
    SCOPED_TRACE(titulo.toStdString());
    EXPECT_LE(grade->columnViewportPosition(c) + grade->columnWidth(c), largura);
    EXPECT_GE(grade->columnWidth(c), fm.horizontalAdvance(titulo));
  }
  EXPECT_EQ(grade->horizontalScrollBar()->maximum(), 0);
}

// The test print takes the tickets' road to a real CUPS queue and its
// loopback printer; each outcome shows on its counter's line, never in a box.
TEST_F(JanelaTest, TestPrintGoesThroughTheCountersQueueAndShowsOnItsLine) {
  TFilaCupsTeste fila("teste");
  EscreverIni("[MONITOR]\r\nHOST=erp\r\n[IMPRESSORAS]\r\nOUTRAS2=" + fila.Nome() +
              "\r\nTIPO2=EPSON\r\nOUTRAS3=fila_que_nao_existe\r\nTIPO3=EPSON\r\n"
              "OUTRAS4=" + fila.Nome() + "\r\nTIPO4=HAL9000\r\n");
  Janela().show();

  Controle<QPushButton>("BotaoTeste2")->click();
  const auto trabalhos = fila.Impressora().EsperarTrabalhos(1, 30s);
  ASSERT_EQ(trabalhos.size(), 1u) << Controle<QLabel>("estadoBalcao2")->text().toStdString();
  const std::string& bytes = trabalhos[0];
  for (const std::string& parte :
       {BytesEpson("TESTE DE IMPRESSÃO"), BytesEpson("Balcão: 2"), fila.Nome(),
        std::string("Modelo: EPSON"), BytesEpson("áàâãéêíóôõúüç ÁÀÂÃÉÊÍÓÔÕÚÜÇ"),
        std::string("\x1D\x56\x01", 3)}) {
    EXPECT_TRUE(Contem(bytes, parte)) << "the ticket lacks \"" << parte << "\"";
  }
  EXPECT_EQ(bytes.substr(0, 2), std::string("\x1B\x40", 2));  // the printer's reset first
  const std::string linha2 = Controle<QLabel>("estadoBalcao2")->text().toStdString();
  EXPECT_TRUE(Contem(linha2, "Balcão 2 — " + fila.Nome() + " (EPSON): teste de impressão enviado às "))
      << linha2;

  const struct {
    const char* botao;
    const char* linha;
    const char* esperado;
  } falhas[] = {
      {"BotaoTeste1", "estadoBalcao1", "Balcão 1: teste de impressão não enviado"},
      {"BotaoTeste1", "estadoBalcao1", "Nenhuma fila de impressão configurada"},
      {"BotaoTeste3", "estadoBalcao3", "o teste de impressão falhou"},
      {"BotaoTeste3", "estadoBalcao3", "Impressora não encontrada [fila_que_nao_existe]"},
      {"BotaoTeste4", "estadoBalcao4", "Modelo de impressora desconhecido: \"HAL9000\""},
  };
  for (const auto& f : falhas) {
    Controle<QPushButton>(f.botao)->click();
    const std::string linha = Controle<QLabel>(f.linha)->text().toStdString();
    EXPECT_TRUE(Contem(linha, f.esperado)) << linha;
    EXPECT_TRUE(Contem(Controle<QLabel>(f.linha)->styleSheet().toStdString(), "#b00000"));
  }
  EXPECT_EQ(fila.Impressora().Trabalhos(500ms).size(), 1u);
  EXPECT_TRUE(FMensagens.empty()) << FMensagens[0];
}

// A queue the print server stopped takes the test ticket and keeps it; one
// that refuses jobs refuses it. Either way the line says the ticket does not
// come out, and how to start the queue again.
TEST_F(JanelaTest, TestPrintOnAStoppedOrRejectingQueueSaysHowToStartItAgain) {
  TFilaCupsTeste parada("parada");
  TFilaCupsTeste recusa("recusa");
  ASSERT_EQ(std::system(("cupsdisable " + parada.Nome()).c_str()), 0);
  ASSERT_EQ(std::system(("cupsreject " + recusa.Nome()).c_str()), 0);
  EscreverIni("[MONITOR]\r\nHOST=erp\r\n[IMPRESSORAS]\r\nOUTRAS2=" + parada.Nome() +
              "\r\nTIPO2=EPSON\r\nOUTRAS3=" + recusa.Nome() + "\r\nTIPO3=EPSON\r\n");
  Janela().show();

  const struct {
    const char* botao;
    const char* linha;
    std::vector<std::string> partes;
  } casos[] = {
      {"BotaoTeste2", "estadoBalcao2",
       {"Balcão 2 — " + parada.Nome() + " (EPSON): teste de impressão retido na fila desde ",
        "; fila parada no servidor de impressão: os tickets não saem até a fila ser reativada (cupsenable " +
            parada.Nome() + ", ou na página de administração do CUPS)"}},
      {"BotaoTeste3", "estadoBalcao3",
       {"Balcão 3 — " + recusa.Nome() + " (EPSON): o teste de impressão falhou (",
        "; a fila recusa trabalhos: nenhum ticket entra até ela voltar a aceitar (cupsaccept " + recusa.Nome() +
            ", ou na página de administração do CUPS)"}},
  };
  for (const auto& c : casos) {
    Controle<QPushButton>(c.botao)->click();
    const std::string linha = Controle<QLabel>(c.linha)->text().toStdString();
    for (const std::string& parte : c.partes) EXPECT_TRUE(Contem(linha, parte)) << linha;
    EXPECT_FALSE(Contem(linha, "enviado")) << linha;
    EXPECT_TRUE(Contem(Controle<QLabel>(c.linha)->styleSheet().toStdString(), "#b00000"));
  }
  EXPECT_TRUE(FMensagens.empty()) << FMensagens[0];

  // The held ticket is the one that comes out once the queue runs again.
  EXPECT_TRUE(parada.Impressora().Trabalhos(500ms).empty());
  ASSERT_EQ(std::system(("cupsenable " + parada.Nome()).c_str()), 0);
  const auto trabalhos = parada.Impressora().EsperarTrabalhos(1, 30s);
  ASSERT_EQ(trabalhos.size(), 1u);
  EXPECT_TRUE(Contem(trabalhos[0], BytesEpson("TESTE DE IMPRESSÃO")));
  EXPECT_TRUE(recusa.Impressora().Trabalhos(500ms).empty());
}

// The window is created as on the workstation: the C library's locale comes
// from the environment (the @pt_BR run names pt_BR.UTF-8, which must exist).
TEST(Locale, TheEnvironmentsLocaleIsInEffect) {
  const char* pedido = std::getenv("LC_ALL");
  if (pedido == nullptr || *pedido == 0) return;
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), pedido)
      << "locale " << pedido << " is not installed (scripts/setup generates it)";
}

// ---- Listing against the real database ---------------------------------------

class ListagemTest : public JanelaTest {
 protected:
  static constexpr int kTicket = 11;
  static constexpr int kCodigo = 13;  // the item key, the last column

  void SetUp() override {
    JanelaTest::SetUp();
    FBanco = std::make_unique<TBancoErpTeste>();
    FConfig.Host = FBanco->Params().HostName;
    FConfig.Port = std::to_string(FBanco->Params().Port);
    FConfig.Database = FBanco->Params().Database;
    FConfig.Login = FBanco->Params().User;
    FConfig.Password = FBanco->Params().Password;
    db::GravarErpIni(FConfig);
  }
  void TearDown() override {
    JanelaTest::TearDown();
    FBanco.reset();
  }
  void Exec(const std::string& sql) { FBanco->Exec(sql); }
  // Selects the listed items with these keys (column "Código", the last).
  void Selecionar(const std::set<std::string>& chaves) {
    auto* grade = Controle<QTreeView>("Grid1");
    grade->clearSelection();
    auto* modelo = qobject_cast<QStandardItemModel*>(grade->model());
    for (int g = 0; g < modelo->rowCount(); ++g) {
      QStandardItem* grupo = modelo->item(g);
      for (int r = 0; r < grupo->rowCount(); ++r) {
        if (chaves.count(grupo->child(r, kCodigo)->text().toStdString())) {
          grade->selectionModel()->select(grupo->child(r, 0)->index(),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
      }
    }
  }
  // Every listed item's row, cell texts by column, by item key.
  std::map<std::string, std::vector<std::string>> Linhas() {
    auto* modelo = qobject_cast<QStandardItemModel*>(Controle<QTreeView>("Grid1")->model());
    std::map<std::string, std::vector<std::string>> linhas;
    for (int g = 0; g < modelo->rowCount(); ++g) {
      QStandardItem* grupo = modelo->item(g);
      for (int r = 0; r < grupo->rowCount(); ++r) {
        std::vector<std::string> celulas;
        for (int c = 0; c < modelo->columnCount(); ++c) {
          celulas.push_back(grupo->child(r, c)->text().toStdString());
        }
        linhas[celulas[kCodigo]] = celulas;
      }
    }
    return linhas;
  }
  // The ticket journal's tables, made by the script an administrator runs.
  void CriarDiario() {
    db::TDbScriptRunner script(FBanco->Admin());
    script.SetScript(LerArquivo(QString(POS_SOURCE_DIR "/db/controle_impressao_tickets.sql")));
    script.Execute();
  }
  std::unique_ptr<TBancoErpTeste> FBanco;
  db::TErpConfig FConfig;
};

TEST_F(ListagemTest, GridGroupsTheDaysPrintedItemsByTypeInQueryOrder) {
  Exec("INSERT INTO cliente (codigo, razao) VALUES (7, 'Padaria Central')");
  Exec(
      "INSERT INTO items_atendimento (codigo, data, tipo, cliente, retirar, mesa, produto, "
      "nomeproduto, quantidade, status, impresso) VALUES "
      "(1, CURDATE(), 'P', 0, '', 4, 10, 'PIZZA', 1, 'A', 1),"
      "(2, CURDATE(), 'D', 7, '', 0, 11, 'SUCO', 2, 'F', 1),"
      "(3, CURDATE(), 'P', 0, 'Ana', 5, 12, 'SALADA', 1, 'C', 1),"
      "(4, CURDATE(), 'P', 0, '', 6, 13, 'NAO IMPRESSO', 1, 'A', 0),"
      "(5, CURDATE(), 'X', 0, 'Rui', 0, 14, 'OUTRO', 1, 'A', 1)");
  Janela().show();
  ASSERT_TRUE(FMensagens.empty()) << FMensagens[0];
  Controle<QPushButton>("Button3")->click();
  ASSERT_TRUE(FMensagens.empty()) << FMensagens[0];

  auto* modelo = qobject_cast<QStandardItemModel*>(Controle<QTreeView>("Grid1")->model());
  ASSERT_NE(modelo, nullptr);
  // Groups: "" (an unknown type), "DELIVERY", "MESA".
  ASSERT_EQ(modelo->rowCount(), 3);
  EXPECT_EQ(modelo->item(0)->text(), "Tipo: ");
  EXPECT_EQ(modelo->item(1)->text(), "Tipo: DELIVERY");
  EXPECT_EQ(modelo->item(2)->text(), "Tipo: MESA");
  QStandardItem* mesa = modelo->item(2);
  ASSERT_EQ(mesa->rowCount(), 2);
  EXPECT_EQ(mesa->child(0, kCodigo)->text(), "3");  // newest item key first
  EXPECT_EQ(mesa->child(0, 2)->text(), "Ana");
  EXPECT_EQ(mesa->child(0, 6)->text(), "Cancelado");
  EXPECT_EQ(mesa->child(1, kCodigo)->text(), "1");
  EXPECT_EQ(mesa->child(1, 8)->text(), "PIZZA");
  EXPECT_EQ(modelo->item(1)->child(0, 2)->text(), "Padaria Central");
  EXPECT_TRUE(Controle<QTreeView>("Grid1")->isExpanded(modelo->index(2, 0)));
}

// Column "Ticket" says where each item's latest ticket is: the journal row
// with the highest key among the item's own, a row never sent not counting.
TEST_F(ListagemTest, TicketColumnSaysWhereEachItemsLatestTicketIs) {
  CriarDiario();
  // Tickets by key; the items each carries are in the table below.
  Exec("INSERT INTO controle_impressao_ticket (codigo, empresa, balcao, fila, modelo, itens, "
       "texto, trabalho, estado, reimpressao_de, motivo, criado, aceito) VALUES "
       "(10, 1, 1, 'cozinha', 'EPSON', '1,9', '', 7, 'F', NULL, NULL, NOW(), NOW()),"
       "(11, 1, 1, 'cozinha', 'EPSON', '2', '', 8, 'I', NULL, NULL, NOW(), NOW()),"
       "(12, 1, 1, 'cozinha', 'EPSON', '3', '', 9, 'R', NULL, 'cancelado', NOW(), NOW()),"
       "(13, 1, 1, 'cozinha', 'EPSON', '4', '', 10, 'R', NULL, 'abortado', NOW(), NOW()),"
       "(14, 1, 1, 'cozinha', 'EPSON', '5', '', 11, 'F', NULL, 'cancelado no servidor de impressão', "
       "NOW(), NOW()),"
       "(15, 1, 1, 'cozinha', 'EPSON', '6', '', 12, 'I', NULL, NULL, NOW(), NOW()),"
       "(16, 1, 1, 'cozinha', 'EPSON', '8', '', 13, 'I', NULL, NULL, NOW(), NOW()),"
       "(17, 1, 1, 'cozinha', 'EPSON', '11', '', 14, 'R', NULL, 'cancelado', NOW(), NOW()),"
       "(20, 1, 1, 'cozinha', 'EPSON', '3', '', 20, 'F', 12, NULL, NOW(), CONCAT(CURDATE(), ' 20:14:00')),"
       "(21, 1, 1, 'cozinha', 'EPSON', '4', '', 21, 'I', 13, NULL, NOW(), CONCAT(CURDATE(), ' 20:14:59')),"
       "(22, 1, 1, 'cozinha', 'EPSON', '6', '', 0, 'N', NULL, NULL, NOW(), NULL),"
       "(23, 1, 1, 'cozinha', 'EPSON', '8', '', 0, 'E', NULL, NULL, NOW(), NULL)");
  const struct {
    const char* item;
    const char* tickets;  // the journal's rows carrying it
    const char* esperado;
  } casos[] = {
      {"1", "10", "na fila"},
      {"9", "10", "na fila"},  // the same grouped ticket
      {"2", "11", "impresso"},
      {"3", "12, 20", "reimpresso às 20:14 (na fila)"},
      {"4", "13, 21", "reimpresso às 20:14"},
      {"5", "14", "não saiu: cancelado no servidor de impressão; reimpressão pendente"},
      {"6", "15, 22", "impresso"},  // the newer row was never sent
      {"8", "16, 23", "enviando"},  // the newer row counts, whatever the older says
      {"11", "17", "reimpresso"},   // its reprint's row gone (pruned)
      {"7", "", ""},
  };
  std::string itens, valores;
  for (const auto& c : casos) {
    itens += std::string(itens.empty() ? "" : ",") + "(" + c.item +
             ", CURDATE(), 'P', 10, 'PIZZA', 1, 'A', 1)";
    std::istringstream tickets(c.tickets);
    for (std::string t; std::getline(tickets, t, ',');) {
      valores += std::string(valores.empty() ? "" : ",") + "(" + c.item + ", " + t + ")";
    }
  }
  Exec("INSERT INTO items_atendimento (codigo, data, tipo, produto, nomeproduto, quantidade, "
       "status, impresso) VALUES " + itens);
  Exec("INSERT INTO controle_impressao_ticket_item (item, ticket) VALUES " + valores);

  Janela().show();
  Controle<QPushButton>("Button3")->click();
  ASSERT_TRUE(FMensagens.empty()) << FMensagens[0];
  const auto linhas = Linhas();
  ASSERT_EQ(linhas.size(), std::size(casos));
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string("item ") + c.item);
    const auto linha = linhas.find(c.item);
    ASSERT_NE(linha, linhas.end());
    EXPECT_EQ(linha->second[kTicket], c.esperado);
    EXPECT_EQ(linha->second[8], "PIZZA");
  }
}

// Where the journal's tables do not exist (or this user may not read them)
// the listing is the same as with an empty journal: every column but
// "Ticket" as ever, that one empty, and no complaint.
TEST_F(ListagemTest, WithoutTheJournalTablesTheListingIsUnchangedAndTheTicketColumnEmpty) {
  Exec("INSERT INTO items_atendimento (codigo, data, tipo, retirar, mesa, produto, nomeproduto, "
       "quantidade, status, impresso, hora_entregue) VALUES "
       "(1, CURDATE(), 'P', 'Ana', 4, 10, 'PIZZA', 1, 'A', 1, '12:01'),"
       "(2, CURDATE(), 'D', 'Rui', 0, 11, 'SUCO', 2, 'F', 1, '12:02')");
  Janela().show();
  Controle<QPushButton>("Button3")->click();
  ASSERT_TRUE(FMensagens.empty()) << FMensagens[0];
  const auto semDiario = Linhas();
  ASSERT_EQ(semDiario.size(), 2u);
  for (const auto& [chave, linha] : semDiario) EXPECT_EQ(linha[kTicket], "") << chave;
  EXPECT_EQ(semDiario.at("1")[2], "Ana");
  EXPECT_EQ(semDiario.at("2")[10], "12:02");
  EXPECT_EQ(FBanco->Valor("select count(*) from information_schema.tables where table_schema = "
                          "database() and table_name in ('controle_impressao_ticket', "
                          "'controle_impressao_ticket_item')"),
            "0")
      << "listing made the journal's tables";

  CriarDiario();
  Controle<QPushButton>("Button3")->click();
  ASSERT_TRUE(FMensagens.empty()) << FMensagens[0];
  EXPECT_EQ(Linhas(), semDiario);
}

// An ERP that keeps quantities as DECIMAL: the listing shows them in the
// shortest form with the decimal comma, whatever the process's locale.
TEST_F(ListagemTest, DecimalQuantitiesShowInShortestFormWithTheDecimalComma) {
  FBanco->QuantidadesComo("DECIMAL(10,3)");
  Exec("INSERT INTO items_atendimento (codigo, data, tipo, produto, nomeproduto, quantidade, "
       "status, impresso) VALUES (1, CURDATE(), 'P', 10, 'A', 0.5, 'A', 1), "
       "(2, CURDATE(), 'P', 10, 'B', 1.5, 'A', 1), (3, CURDATE(), 'P', 10, 'C', 2, 'A', 1), "
       "(4, CURDATE(), 'P', 10, 'D', 12.25, 'A', 1), (5, CURDATE(), 'P', 10, 'E', 0.125, 'A', 1)");
  Janela().show();
  Controle<QPushButton>("Button3")->click();
  ASSERT_TRUE(FMensagens.empty()) << FMensagens[0];
  auto* modelo = qobject_cast<QStandardItemModel*>(Controle<QTreeView>("Grid1")->model());
  ASSERT_EQ(modelo->rowCount(), 1);
  QStandardItem* mesa = modelo->item(0);
  ASSERT_EQ(mesa->rowCount(), 5);
  const char* esperado[] = {"0,125", "12,25", "2", "1,5", "0,5"};  // newest key first
  for (int r = 0; r < 5; ++r) EXPECT_EQ(mesa->child(r, 9)->text(), esperado[r]) << r;
}

// Showing the window again puts today in the date box: the rows of the day
// listed before go with it.
TEST_F(ListagemTest, ShowingAgainResetsTheDateAndEmptiesTheGrid) {
  Exec("INSERT INTO items_atendimento (codigo, data, tipo, produto, nomeproduto, quantidade, "
       "status, impresso) VALUES (1, CURDATE() - INTERVAL 1 DAY, 'P', 10, 'PIZZA', 1, 'A', 1)");
  Janela().show();
  Controle<QDateEdit>("data")->setDate(QDate::currentDate().addDays(-1));
  Controle<QPushButton>("Button3")->click();
  ASSERT_TRUE(FMensagens.empty()) << FMensagens[0];
  auto* modelo = Controle<QTreeView>("Grid1")->model();
  ASSERT_EQ(modelo->rowCount(), 1);

  Janela().hide();
  Janela().show();
  EXPECT_EQ(Controle<QDateEdit>("data")->date(), QDate::currentDate());
  EXPECT_EQ(modelo->rowCount(), 0);
  EXPECT_FALSE(Controle<QPushButton>("BotaoReimprimir")->isEnabled());
}

// Reprint: the chosen items' tickets go again to their counters' queues,
// headed REIMPRESSÃO, single or grouped as each counter prints them, and the
// ERP's rows stay exactly as they were.
TEST_F(ListagemTest, ReprintSendsTheChosenItemsTicketsAgainWithoutTouchingTheRows) {
  TFilaCupsTeste cozinha("cozinha");
  TFilaCupsTeste bar("bar");
  Exec("INSERT INTO parametros (empresa, fantasia, naocontrolacomanda, databaseatendimento, "
       "tipoatendimento) VALUES (1, 'Restaurante Teste', 0, CURDATE(), 3)");
  Exec("INSERT INTO parametros_producao (empresa, utilizasenha) VALUES (1, 'N')");
  Exec("INSERT INTO subgrupo (codigo, balcao, ordenacao) VALUES (1, 1, 1), (2, 2, 1)");
  Exec("INSERT INTO produto (codigo, nome, subgrupo) VALUES (10, 'Bife acebolado', 1), "
       "(20, 'Suco de uva', 2), (21, 'Agua com gas', 2), (30, 'Sem balcao', 0)");
  Exec("INSERT INTO usuario (codigo, login) VALUES (1, 'garcom1')");
  Exec("INSERT INTO mesa (codigo, nome, status) VALUES (1, '01', 'O')");
  Exec("INSERT INTO items_atendimento (codigo, data, cliente, mesa, status, produto, nomeproduto, "
       "quantidade, hora_pedido, hora_entregue, obs, usuario, cod, tipo, vembuscar, retirar, "
       "comanda, tela, senha, entregue, impresso, tipoatendimento, status_integracao, pedido) "
       "VALUES "
       "(1, CURDATE(), 0, 1, 'A', 10, 'Bife acebolado', 1, '12:00', '12:01', '', 1, 0, 'P', 'N', "
       "'', 0, '', 0, 1, 1, 3, 'A', 0),"
       "(2, CURDATE(), 0, 0, 'A', 20, 'Suco de uva', 1, '12:00', '12:02', '', 1, 501, 'D', 'N', "
       "'', 0, '', 0, 1, 1, 3, 'A', 0),"
       "(3, CURDATE(), 0, 0, 'A', 21, 'Agua com gas', 2, '12:00', '12:02', '', 1, 501, 'D', 'N', "
       "'', 0, '', 0, 2, 1, 3, 'A', 0),"
       "(4, CURDATE(), 0, 0, 'A', 30, 'Sem balcao', 1, '12:00', '12:03', '', 1, 502, 'D', 'N', "
       "'', 0, '', 0, 1, 1, 3, 'A', 0)");
  FConfig.Balcoes[0].Impressora = cozinha.Nome();
  FConfig.Balcoes[0].Modelo = "EPSON";
  FConfig.Balcoes[1].Impressora = bar.Nome();
  FConfig.Balcoes[1].Modelo = "EPSON";
  FConfig.Balcoes[1].AgrupaDelivery = true;
  db::GravarErpIni(FConfig);
  const std::string marca =
      "select md5(group_concat(concat_ws('|', codigo, data, status, entregue, impresso, "
      "hora_entregue, tipoatendimento, status_integracao, pedido) order by codigo)) from "
      "items_atendimento";
  const std::string antes = FBanco->Valor(marca);

  Janela().show();
  Controle<QPushButton>("Button3")->click();
  ASSERT_TRUE(FMensagens.empty()) << FMensagens[0];
  Selecionar({"1", "2", "3", "4"});
  ASSERT_TRUE(Controle<QPushButton>("BotaoReimprimir")->isEnabled());
  Controle<QPushButton>("BotaoReimprimir")->click();

  // Counter 1 prints one ticket per item; counter 2 groups delivery orders.
  const auto tickets1 = cozinha.Impressora().EsperarTrabalhos(1, 30s);
  const auto tickets2 = bar.Impressora().EsperarTrabalhos(1, 30s);
  ASSERT_EQ(tickets1.size(), 1u);
  ASSERT_EQ(tickets2.size(), 1u);
  const std::string titulo = BytesEpson("REIMPRESSÃO");
  for (const std::string& parte : {titulo, std::string("BALCAO: 1"), std::string("Bife acebolado"),
                                   std::string("## 01 ##"), std::string("HORA IMP: 12:01")}) {
    EXPECT_TRUE(Contem(tickets1[0], parte)) << "counter 1 lacks \"" << parte << "\"";
  }
  for (const std::string& parte : {titulo, std::string("BALCAO: 2"), std::string("ENTREGA: #501#"),
                                   std::string("Suco de uva"), std::string("Agua com gas")}) {
    EXPECT_TRUE(Contem(tickets2[0], parte)) << "counter 2 lacks \"" << parte << "\"";
  }
  ASSERT_EQ(FMensagens.size(), 1u);
  EXPECT_TRUE(Contem(FMensagens[0], "Balcão 1 (" + cozinha.Nome() + "): 1 item reimpresso"))
      << FMensagens[0];
  EXPECT_TRUE(Contem(FMensagens[0], "Balcão 2 (" + bar.Nome() + "): 2 itens reimpressos"))
      << FMensagens[0];
  EXPECT_TRUE(Contem(FMensagens[0], "Itens cujo produto não tem balcão de 1 a 5: 4"))
      << FMensagens[0];
  EXPECT_EQ(FBanco->Valor(marca), antes) << "a reprint changed the ERP's rows";
  EXPECT_EQ(cozinha.Impressora().Trabalhos(500ms).size(), 1u);
  EXPECT_EQ(bar.Impressora().Trabalhos().size(), 1u);

  // A counter whose queue is gone says so; the others still print.
  FMensagens.clear();
  Controle<QComboBox>("Edit1")->setCurrentText("fila_que_nao_existe");
  Selecionar({"1", "2"});
  Controle<QPushButton>("BotaoReimprimir")->click();
  ASSERT_EQ(bar.Impressora().EsperarTrabalhos(2, 30s).size(), 2u);
  ASSERT_EQ(FMensagens.size(), 1u);
  EXPECT_TRUE(Contem(FMensagens[0], "Balcão 1 (fila_que_nao_existe): 1 item não reimpresso: "
                                    "Impressora não encontrada [fila_que_nao_existe]"))
      << FMensagens[0];
  EXPECT_EQ(FBanco->Valor(marca), antes);
}

}  // namespace

}  // namespace pos::app

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
