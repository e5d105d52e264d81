// The window on the offscreen platform: layout by designer names, ERP.INI
// through the controls, the tab and timer rules, the close refusal, and the
// listing grid against a real MariaDB and the printer lists against a real
// CUPS (both started by the test script).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

#include "app/main_window.h"
#include "db/erp_config.h"
#include "dispatch/counter_status.h"

namespace {

std::string Env(const char* nome) {
  const char* v = std::getenv(nome);
  return v ? v : "";
}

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
      FJanela->OnMensagem = [this](QMessageBox::Icon, const QString&, const QString& texto) {
        FMensagens.push_back(texto.toStdString());
      };
      FJanela->OnConfirmar = [this](const QString&, const QString&) { return FResposta; };
    }
    return *FJanela;
  }
  template <typename T>
  T* Controle(const char* nome) {
    T* c = Janela().findChild<T*>(nome);
    EXPECT_NE(c, nullptr) << nome;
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
                               "Atendente", "Código"};
  QStringList titulos;
  for (int c = 0; c < grade->model()->columnCount(); ++c) {
    titulos << grade->model()->headerData(c, Qt::Horizontal).toString();
  }
  EXPECT_EQ(titulos, colunas);
  EXPECT_TRUE(grade->isColumnHidden(1));
  EXPECT_EQ(grade->columnWidth(2), 195);
  EXPECT_EQ(grade->columnWidth(8), 283);
}

TEST_F(JanelaTest, WithoutAFileShowsTheDefaultsOnTheListingTab) {
  Janela().show();
  EXPECT_EQ(Controle<QLineEdit>("host")->text(), "LOCALHOST");
  EXPECT_EQ(Controle<QLineEdit>("base")->text(), "ERP");
  EXPECT_EQ(Controle<QLineEdit>("usuario")->text(), "caixa");
  EXPECT_EQ(Controle<QLineEdit>("senha")->text(), "");
  EXPECT_EQ(Controle<QLineEdit>("port")->text(), "3306");
  EXPECT_EQ(Controle<QLineEdit>("empresa")->text(), "1");
  EXPECT_FALSE(Controle<QCheckBox>("CheckBox1")->isChecked());
  EXPECT_EQ(Controle<QDateEdit>("data")->date(), QDate::currentDate());
  EXPECT_EQ(Controle<QTabWidget>("PageControl1")->currentIndex(), 1);
  EXPECT_EQ(Controle<QComboBox>("Edit1")->currentText(), "");
  EXPECT_FALSE(QFile::exists("ERP.INI"));
  EXPECT_TRUE(FMensagens.empty());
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

// What a cycle reports reaches the counter's line, the status bar, the tray
// picture and tool tip, and one notification per new fault.
TEST_F(JanelaTest, CycleReportShowsOnTheCountersTheTrayAndOneNotificationPerNewFault) {
  EscreverIni("[ENTREGA ATENDIMENTO]\r\nTIMER=1\r\n");
  std::vector<std::string> notificacoes;
  Janela().OnNotificar = [&](const QString&, const QString& texto) {
    notificacoes.push_back(texto.toStdString());
  };
  Janela().show();
  TRelatorioCiclo r;
  r.Fim = std::time(nullptr);
  for (int n = 1; n <= kNumeroBalcoes; ++n) {
    r.Balcoes[static_cast<size_t>(n - 1)].Balcao = n;
    r.Balcoes[static_cast<size_t>(n - 1)].Verificado = true;
  }
  TEstadoBalcao& bar = r.Balcoes[1];
  bar.Fila = "bar";
  bar.Modelo = "BEMATECH";
  bar.Problema = "Impressora não encontrada [bar]";
  bar.ItensAguardando = 3;
  bar.AguardandoDesde = "20:14";
  TMemoriaFalhas memoria;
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

  const TErpConfig gravada = LerErpIni();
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

TEST_F(JanelaTest, NonNumericPortStopsTheLoadAtTheConnectionStep) {
  EscreverIni(
      "[MONITOR]\r\nPORT=33x\r\nHOST=h\r\n[IMPRESSORAS]\r\nOUTRAS=fila\r\nTIPO=EPSON\r\n"
      "[ENTREGA ATENDIMENTO]\r\nMESA1=1\r\n");
  Janela().show();
  ASSERT_EQ(FMensagens.size(), 1u);
  EXPECT_EQ(FMensagens[0], "Port: '33x' não é um número inteiro válido");
  EXPECT_EQ(Controle<QLineEdit>("port")->text(), "33x");
  EXPECT_EQ(Controle<QComboBox>("tipo")->currentText(), "");
  EXPECT_FALSE(Controle<QCheckBox>("ckmesa1")->isChecked());
}

TEST_F(JanelaTest, InstalledQueuesFillThePrinterLists) {
  const std::string servidor = Env("CUPS_SERVER");
  ASSERT_FALSE(servidor.empty()) << "CUPS_SERVER is not set: run through scripts/test";
  const std::string fila = "janela_" + std::to_string(::getpid());
  const std::string criar = "lpadmin -p " + fila + " -E -v socket://127.0.0.1:9 -m raw >/dev/null 2>&1";
  ASSERT_EQ(std::system(criar.c_str()), 0);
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
  std::system(("lpadmin -x " + fila + " >/dev/null 2>&1").c_str());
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

// ---- Listing against the real database ---------------------------------------

class ListagemTest : public JanelaTest {
 protected:
  void SetUp() override {
    JanelaTest::SetUp();
    const std::string host = Env("POS_TEST_MYSQL_HOST");
    ASSERT_FALSE(host.empty()) << "POS_TEST_MYSQL_* are not set: run through scripts/test";
    FBase = "janela_" + std::to_string(::getpid());
    TDbConnectionParams p;
    p.HostName = host;
    p.Port = std::stoi(Env("POS_TEST_MYSQL_PORT"));
    p.User = Env("POS_TEST_MYSQL_USER");
    p.Password = Env("POS_TEST_MYSQL_PASSWORD");
    FAdmin.Configure(p);
    FAdmin.ExecuteText("DROP DATABASE IF EXISTS " + FBase);
    FAdmin.ExecuteText("CREATE DATABASE " + FBase);
    FAdmin.ExecuteText("USE " + FBase);
    std::ifstream arquivo(std::string(POS_SOURCE_DIR) + "/db/erp_schema.sql");
    std::stringstream script;
    script << arquivo.rdbuf();
    TDbScriptRunner runner(FAdmin);
    runner.SetScript(script.str());
    runner.Execute();

    TErpConfig config;
    config.Host = host;
    config.Port = std::to_string(p.Port);
    config.Database = FBase;
    config.Login = p.User;
    config.Password = p.Password;
    GravarErpIni(config);
  }
  void TearDown() override {
    JanelaTest::TearDown();
    FAdmin.ExecuteText("DROP DATABASE IF EXISTS " + FBase);
  }
  std::string FBase;
  TDbConnection FAdmin;
};

TEST_F(ListagemTest, GridGroupsTheDaysPrintedItemsByTypeInQueryOrder) {
  FAdmin.ExecuteText("INSERT INTO cliente (codigo, razao) VALUES (7, 'Padaria Central')");
  FAdmin.ExecuteText(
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
  EXPECT_EQ(mesa->child(0, 12)->text(), "3");  // newest item key first
  EXPECT_EQ(mesa->child(0, 2)->text(), "Ana");
  EXPECT_EQ(mesa->child(0, 6)->text(), "Cancelado");
  EXPECT_EQ(mesa->child(1, 12)->text(), "1");
  EXPECT_EQ(mesa->child(1, 8)->text(), "PIZZA");
  EXPECT_EQ(modelo->item(1)->child(0, 2)->text(), "Padaria Central");
  EXPECT_TRUE(Controle<QTreeView>("Grid1")->isExpanded(modelo->index(2, 0)));
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
