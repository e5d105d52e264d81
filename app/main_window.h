// The controller's one window: the operator's settings screen, the printed-
// items listing, and the owner of everything that lives for the whole run
// (the ERP connection, the printer engine, the kitchen dispatch, the timers
// and the notification-area icon).
//
// It lives mostly hidden: a second after start it hides itself to the
// notification area and comes back on a double click of the icon. It stays
// open where the desktop has no notification area (hidden, nobody could
// reopen it), and on the first run, without ERP.INI, until the operator puts
// it away. Showing it reloads ERP.INI into the controls; "Gravar" writes them
// back, "Timer ativo" is written as soon as it changes. A value of the file
// that cannot be used is reported naming its key and the file, and the rest
// still loads; Gravar checks every field first and writes nothing while one
// is wrong, and nothing at all when the file could not be read. The dispatch
// reads the counters' settings from the controls at each use
// (TJanelaControle).
//
// Each counter has a test-print button; the listing reprints the printed
// items chosen in it. Both print through the kitchen tickets' own
// submission (imprimir) and never write to the ERP.
//
// Texts are Portuguese throughout, message-box buttons included, and dates
// and the calendar follow pt_BR whatever the system's locale.
//
// Errors never leave a handler: each one shows its message in an error box.
// The polling cycle never opens a box (nobody may be at the screen): what it
// finds goes to a status line per counter, the status bar, the tray icon
// (a warning picture while anything fails), one desktop notification per new
// fault and standard error with a timestamp.
// Everything runs on the user-interface thread.
#pragma once

#include <QIcon>
#include <QMainWindow>
#include <QMessageBox>
#include <QStringList>
#include <QSystemTrayIcon>

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "db/database.h"
#include "db/erp_config.h"
#include "dispatch/window_port.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTabWidget;
class QTimer;
class QToolButton;
class QTreeView;
class QWidget;

namespace pos::db {
struct TErpConfig;
}  // namespace pos::db

namespace pos::dispatch {
class TDespachoCozinha;
}  // namespace pos::dispatch

namespace pos::posprinter {
class TPosPrinter;
}  // namespace pos::posprinter

namespace pos::app {

class TForm_Controleimpressao : public QMainWindow, public dispatch::TJanelaControle {
  Q_OBJECT

 public:
  explicit TForm_Controleimpressao(QWidget* parent = nullptr);
  ~TForm_Controleimpressao() override;

  // ---- Handlers ------------------------------------------------------------
  void FormCreate();
  void FormShow();
  // Any close attempt but "Fechar" (or the end of the session) is refused.
  bool FormCloseQuery() const { return FFinalizando; }
  void SpeedButton1Click();
  void CheckBox1Click();
  void ApplicationEvents1Minimize();
  void Timer2Timer();
  void TrayIcon1DblClick();
  void TabSheet1Show();
  void Button2Click();
  void Timer1Timer();
  void TimerSondaTimer();
  void Button3Click();
  // "Imprimir teste" of counter n (1 to kNumeroBalcoes): a short test
  // ticket through the counter's queue and model; the outcome shows on the
  // counter's status line.
  void TesteBalcao(int n);
  // "Reimprimir": the tickets of the items chosen in the listing, again.
  void ReimprimirSelecionados();
  // Another start in this folder asked for the window.
  void TrazerParaFrente();

  // Ends the program cleanly (confirmed "Fechar", SIGTERM, end of session):
  // the running cycle, if any, finishes its current step first.
  void Finalizar();

  // ---- What the dispatch reads and asks of the window ----------------------
  std::string Empresa() const override;
  std::string Impressora(int balcao) const override;
  std::string Modelo(int balcao) const override;
  bool AgruparMesa(int balcao) const override;
  bool AgruparDelivery(int balcao) const override;
  void RelatarCiclo(const dispatch::TRelatorioCiclo& Relatorio) override;
  void ProcessarEventos() override;
  void AtivarTimer(bool ativo) override;

  // The tool tip of the notification-area icon: the hint and the state of
  // polling (off, running, running with failures and which).
  QString DicaBandeja() const;
  // Whether the tray shows its warning picture.
  bool BandejaEmAlerta() const { return FEmAlerta; }
  // Whether the program is ending (Finalizar ran).
  bool Finalizando() const { return FFinalizando; }

  // Message boxes and notifications go through these, so that tests can
  // answer and read them. Mensagem(icon, caption, text); Confirmar(caption,
  // text) -> Yes?; Notificar(caption, text).
  std::function<void(QMessageBox::Icon, const QString&, const QString&)> OnMensagem;
  std::function<bool(const QString&, const QString&)> OnConfirmar;
  std::function<void(const QString&, const QString&)> OnNotificar;


 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void CriarControles();
  QWidget* CriarBarraSuperior();
  QWidget* CriarAbaConfiguracoes();
  QWidget* CriarAbaListagem();
  QGroupBox* CriarBalcao(int n);

  void CarregarConfiguracao();
  void AplicarAjustes();
  void ConfigurarConexao();
  void LimparGrade();
  void AjustarColunasGrade();
  void MostrarEstadoBalcao(int n, const QString& texto, bool falha);
  db::TErpConfig ConfiguracaoDosControles() const;
  void EsconderNaBandeja();
  void AtualizarDica();
  void AtivarSonda();
  void Notificar(const QString& texto, bool alerta);
  // Runs a handler; an error it raises is shown in the error box.
  void Tratar(const std::function<void()>& handler);
  void Mensagem(QMessageBox::Icon icone, const QString& titulo, const QString& texto);

  // ---- Controls, by their designer names ------------------------------------
  QWidget* Panel4 = nullptr;
  QLabel* Image1 = nullptr;
  QLabel* Image2 = nullptr;
  QCheckBox* CheckBox1 = nullptr;
  QToolButton* SpeedButton1 = nullptr;
  QTabWidget* PageControl1 = nullptr;
  QWidget* TabSheet1 = nullptr;
  QWidget* TabSheet2 = nullptr;
  QGroupBox* GroupBox1 = nullptr;
  QLineEdit* host = nullptr;
  QLineEdit* port = nullptr;
  QLineEdit* base = nullptr;
  QLineEdit* usuario = nullptr;
  QLineEdit* senha = nullptr;
  QLineEdit* empresa = nullptr;
  QPushButton* Button2 = nullptr;
  std::array<QGroupBox*, db::kNumeroBalcoes> GroupBoxbalcao{};
  std::array<QComboBox*, db::kNumeroBalcoes> EditN{};  // Edit1 .. Edit5
  std::array<QComboBox*, db::kNumeroBalcoes> tipoN{};  // tipo, tipo2 .. tipo5
  std::array<QCheckBox*, db::kNumeroBalcoes> ckmesa{};
  std::array<QCheckBox*, db::kNumeroBalcoes> ckdelivery{};
  std::array<QLabel*, db::kNumeroBalcoes> estadoBalcao{};     // estadoBalcao1 .. estadoBalcao5
  std::array<QPushButton*, db::kNumeroBalcoes> BotaoTeste{};  // BotaoTeste1 .. BotaoTeste5
  QLabel* estadoCiclo = nullptr;          // the last cycle, in the status bar
  QLabel* sonda = nullptr;                // the fast lane's pace, on the settings tab
  QWidget* Panel3 = nullptr;
  QDateEdit* data = nullptr;
  QPushButton* Button3 = nullptr;
  QPushButton* BotaoReimprimir = nullptr;
  QTreeView* Grid1 = nullptr;
  QStandardItemModel* FGridModel = nullptr;

  QTimer* Timer1 = nullptr;
  QTimer* TimerSonda = nullptr;  // the light check for new items between cycles
  QTimer* Timer2 = nullptr;
  QSystemTrayIcon* TrayIcon1 = nullptr;

  // ---- Non-visual components -------------------------------------------------
  db::TDbConnection erp;
  std::unique_ptr<posprinter::TPosPrinter> PosPrinter1;
  std::unique_ptr<dispatch::TDespachoCozinha> FDespacho;

  bool FFinalizando = false;
  // While the file is read into the controls (a box set by code is no
  // operator's change to store).
  bool FCarregando = false;
  // Whether the controls hold what the file holds: false while the file
  // could not be read, and then nothing is written to it.
  bool FConfigCarregada = true;
  std::string FMotivoNaoCarregada;
  // Started without ERP.INI: the window stays until the operator hides it.
  bool FPrimeiraExecucao = false;
  QString FEspera;  // "Em espera: ..." while another controller is active
  bool FEmAlerta = false;
  QStringList FFalhas;  // the last cycle's faults, for the tool tip
  QIcon FIconeNormal;
  QIcon FIconeAlerta;
};

}  // namespace pos::app
