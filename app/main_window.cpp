#include "app/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QDateTime>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <cstdio>
#include <ctime>
#include <map>
#include <set>

#include "db/erp_config.h"
#include "dispatch/counter_status.h"
#include "device/device_raw.h"
#include "dispatch/operator_tickets.h"
#include "dispatch/polling_cycle.h"
#include "dispatch/print_job.h"
#include "dispatch/printed_listing.h"
#include "escpos/printer_models.h"
#include "posprinter/pos_printer.h"

// The pictures live in this library's resources, which a static library must
// register itself, from the global namespace (the macro declares a global function).
static void RegistrarRecursos() { Q_INIT_RESOURCE(resources); }

namespace pos::app {

namespace {

// The wait cursor while the database is at work (a cycle, the listing);
// the normal pointer over a message box, even in the middle of a cycle.
template <Qt::CursorShape Forma>
class TCursor {
 public:
  TCursor() { QApplication::setOverrideCursor(Forma); }
  ~TCursor() { QApplication::restoreOverrideCursor(); }
  TCursor(const TCursor&) = delete;
  TCursor& operator=(const TCursor&) = delete;
};
using TCursorEspera = TCursor<Qt::WaitCursor>;
using TCursorNormal = TCursor<Qt::ArrowCursor>;

const char* const kDicaBandeja = "Controle de impressão gastronômico";

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The tray picture with a warning mark in its corner: visible at a glance
// while a counter fails, without reading the tool tip.
QIcon IconeAlerta(const QPixmap& base) {
  QPixmap p = base.isNull() ? QPixmap(32, 32) : base;
  if (base.isNull()) p.fill(Qt::transparent);
  QPainter pintor(&p);
  pintor.setRenderHint(QPainter::Antialiasing);
  const int d = p.width() * 5 / 8;
  const QRect marca(p.width() - d, p.height() - d, d, d);
  pintor.setPen(QPen(Qt::white, std::max(1, d / 10)));
  pintor.setBrush(QColor(220, 40, 30));
  pintor.drawEllipse(marca.adjusted(1, 1, -1, -1));
  QFont f = pintor.font();
  f.setBold(true);
  f.setPixelSize(d * 3 / 4);
  pintor.setFont(f);
  pintor.drawText(marca, Qt::AlignCenter, "!");
  return QIcon(p);
}

// Standard error, with the time: a controller without a display or hidden in
// the tray still leaves a trace of what happened and when.
void Diario(const QString& texto) {
  const std::time_t agora = std::time(nullptr);
  std::tm t{};
  localtime_r(&agora, &t);
  char quando[32];
  std::strftime(quando, sizeof quando, "%Y-%m-%d %H:%M:%S", &t);
  std::fprintf(stderr, "%s controle-impressao: %s\n", quando, texto.toUtf8().constData());
}
std::string S(const QString& s) { return s.toStdString(); }

QLocale LocalePtBr() { return QLocale(QLocale::Portuguese, QLocale::Brazil); }

// A message for the operator from an error: a leading class name of the
// printer layer ("EFileError: ...") says nothing to anyone at the kitchen.
QString SemNomeDeClasse(const char* mensagem) {
  static const QRegularExpression kClasse("^E[A-Z][A-Za-z]*: ");
  return QString::fromUtf8(mensagem).remove(kClasse);
}

// Columns of the listing read by the code: where the item's ticket is, and
// the item key (the last).
constexpr int kColunaTicket = 11;
constexpr int kColunaCodigo = 13;

// Builds "Name" for counter n: the first counter's model list has no digit.
QString NomeNumerado(const char* prefixo, int n, bool semDigitoNoPrimeiro = false) {
  if (n == 1 && semDigitoNoPrimeiro) return prefixo;
  return QString("%1%2").arg(prefixo).arg(n);
}

// A label above its control, as the settings boxes show them.
QWidget* Rotulado(const QString& texto, QWidget* controle, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  layout->addWidget(new QLabel(texto, box));
  layout->addWidget(controle);
  return box;
}

}  // namespace

TForm_Controleimpressao::TForm_Controleimpressao(QWidget* parent) : QMainWindow(parent) {
  RegistrarRecursos();
  setObjectName("Form_Controleimpressao");
  setWindowTitle("Controle de impressão");
  setWindowIcon(QIcon(":/app/app.png"));

  // Tahoma where the desktop has it; a close sans-serif otherwise.
  QFont fonte = QFontDatabase::families().contains("Tahoma") ? QFont("Tahoma") : QFont("DejaVu Sans");
  fonte.setStyleHint(QFont::SansSerif);
  fonte.setPointSize(8);
  setFont(fonte);
  // Dates, the date box and its calendar in pt_BR, whatever the system's
  // locale (the children inherit it).
  setLocale(LocalePtBr());

  CriarControles();

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(10000);
  connect(Timer1, &QTimer::timeout, this, [this] { Tratar([this] { Timer1Timer(); }); });

  TimerSonda = new QTimer(this);
  TimerSonda->setObjectName("TimerSonda");
  TimerSonda->setInterval(1000);
  connect(TimerSonda, &QTimer::timeout, this, [this] { Tratar([this] { TimerSondaTimer(); }); });

  Timer2 = new QTimer(this);
  Timer2->setObjectName("Timer2");
  Timer2->setInterval(1000);
  connect(Timer2, &QTimer::timeout, this, [this] { Tratar([this] { Timer2Timer(); }); });
  Timer2->start();

  FIconeNormal = QIcon(":/app/tray.png");
  FIconeAlerta = IconeAlerta(QPixmap(":/app/tray.png"));
  TrayIcon1 = new QSystemTrayIcon(FIconeNormal, this);
  TrayIcon1->setObjectName("TrayIcon1");
  connect(TrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
    if (r == QSystemTrayIcon::DoubleClick) Tratar([this] { TrayIcon1DblClick(); });
  });

  PosPrinter1 = std::make_unique<posprinter::TPosPrinter>();
  FDespacho = std::make_unique<dispatch::TDespachoCozinha>(*this, erp, *PosPrinter1);

  estadoCiclo = new QLabel(this);
  estadoCiclo->setObjectName("estadoCiclo");
  statusBar()->addPermanentWidget(estadoCiclo, 1);

  // A 1015 x 701 client area, centred on the desktop.
  resize(1015, 701);
  if (QScreen* tela = QGuiApplication::primaryScreen()) {
    QRect area = tela->availableGeometry();
    move(area.center() - rect().center());
  }

  FormCreate();
}

TForm_Controleimpressao::~TForm_Controleimpressao() {
  // The dispatch holds queries on the connection: it goes first.
  FDespacho.reset();
  PosPrinter1.reset();
}

// ---- Layout -------------------------------------------------------------------

void TForm_Controleimpressao::CriarControles() {
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(CriarBarraSuperior());

  PageControl1 = new QTabWidget(central);
  PageControl1->setObjectName("PageControl1");
  PageControl1->addTab(CriarAbaConfiguracoes(), "Configurações Gerais");
  PageControl1->addTab(CriarAbaListagem(), "Listagem de impressões");
  connect(PageControl1, &QTabWidget::currentChanged, this, [this](int indice) {
    if (indice == 0) Tratar([this] { TabSheet1Show(); });
  });
  layout->addWidget(PageControl1, 1);
  setCentralWidget(central);

  // Group-box captions are bold, their contents are not.
  setStyleSheet("QGroupBox { font-weight: bold; } QGroupBox > QWidget { font-weight: normal; }");
}

QWidget* TForm_Controleimpressao::CriarBarraSuperior() {
  Panel4 = new QWidget(this);
  Panel4->setObjectName("Panel4");
  Panel4->setFixedHeight(51);

  // The banner is stretched over the whole bar, behind the other controls.
  Image1 = new QLabel(Panel4);
  Image1->setObjectName("Image1");
  Image1->setPixmap(QPixmap(":/app/banner.png"));
  Image1->setScaledContents(true);

  auto* layout = new QHBoxLayout(Panel4);
  layout->setContentsMargins(8, 0, 6, 0);

  CheckBox1 = new QCheckBox("Timer ativo", Panel4);
  CheckBox1->setObjectName("CheckBox1");
  // A box drawn by us: the style's own pale tick vanishes against white.
  // White frame on the dark banner, green with a white tick when checked.
  CheckBox1->setStyleSheet(
      "QCheckBox { color: white; font-weight: bold; spacing: 6px; }"
      "QCheckBox::indicator { width: 16px; height: 16px; border: 2px solid white;"
      " border-radius: 3px; background: rgba(0, 0, 0, 70); }"
      "QCheckBox::indicator:hover { border-color: #ffe08a; }"
      "QCheckBox::indicator:checked { background: #1e8e3e; image: url(:/app/check.png); }");
  connect(CheckBox1, &QCheckBox::toggled, this, [this] { Tratar([this] { CheckBox1Click(); }); });

  SpeedButton1 = new QToolButton(Panel4);
  SpeedButton1->setObjectName("SpeedButton1");
  SpeedButton1->setText("Fechar      ");
  SpeedButton1->setIcon(QIcon(":/app/close.png"));
  SpeedButton1->setIconSize(QSize(20, 20));
  SpeedButton1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  SpeedButton1->setLayoutDirection(Qt::RightToLeft);  // glyph to the right of the caption
  SpeedButton1->setAutoRaise(true);
  // Hovered and pressed, the button darkens the banner under it: the white
  // caption stays readable (the style's light hover panel hid it).
  SpeedButton1->setStyleSheet(
      "QToolButton { color: white; font-weight: bold; background: transparent;"
      " border: 1px solid transparent; border-radius: 4px; padding: 3px 6px; }"
      "QToolButton:hover { background: rgba(0, 0, 0, 80); border-color: rgba(255, 255, 255, 160); }"
      "QToolButton:pressed { background: rgba(0, 0, 0, 140); }");
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { Tratar([this] { SpeedButton1Click(); }); });

  Image2 = new QLabel(Panel4);
  Image2->setObjectName("Image2");
  Image2->setFixedSize(194, 39);
  Image2->setPixmap(QPixmap(":/app/logo.png").scaled(194, 39, Qt::KeepAspectRatio, Qt::SmoothTransformation));

  layout->addWidget(CheckBox1);
  layout->addSpacing(16);
  layout->addWidget(SpeedButton1);
  layout->addStretch(1);
  layout->addWidget(Image2);

  // Keep the banner the size of the bar.
  class Esticar : public QObject {
   public:
    Esticar(QLabel* imagem, QObject* parent) : QObject(parent), FImagem(imagem) {}
    bool eventFilter(QObject* o, QEvent* e) override {
      if (e->type() == QEvent::Resize) FImagem->setGeometry(static_cast<QWidget*>(o)->rect());
      return false;
    }
    QLabel* FImagem;
  };
  Panel4->installEventFilter(new Esticar(Image1, Panel4));
  Image1->lower();
  return Panel4;
}

QGroupBox* TForm_Controleimpressao::CriarBalcao(int n) {
  const int i = n - 1;
  auto* box = new QGroupBox(QString("Balcão %1").arg(n), TabSheet1);
  box->setObjectName(NomeNumerado("GroupBoxbalcao", n));
  box->setFixedHeight(81);
  auto* layout = new QHBoxLayout(box);

  EditN[i] = new QComboBox(box);
  EditN[i]->setObjectName(NomeNumerado("Edit", n));
  EditN[i]->setEditable(true);
  EditN[i]->setFixedWidth(280);
  layout->addWidget(Rotulado(db::RotuloImpressoraBalcao(n), EditN[i], box));

  tipoN[i] = new QComboBox(box);
  tipoN[i]->setObjectName(NomeNumerado("tipo", n, true));
  tipoN[i]->setEditable(true);
  tipoN[i]->setFixedWidth(145);
  for (const std::string& modelo : escpos::NomesModelosJanela()) tipoN[i]->addItem(Q(modelo));
  tipoN[i]->setCurrentIndex(-1);
  layout->addWidget(Rotulado("Modelo", tipoN[i], box));

  // The two switches one above the other, leaving the status line room.
  ckmesa[i] = new QCheckBox("Agrupar - Pedido de mesa", box);
  ckmesa[i]->setObjectName(NomeNumerado("ckmesa", n));
  ckdelivery[i] = new QCheckBox("Agrupar - Pedido delivery", box);
  ckdelivery[i]->setObjectName(NomeNumerado("ckdelivery", n));
  auto* agrupar = new QVBoxLayout;
  agrupar->setSpacing(2);
  agrupar->addWidget(ckmesa[i]);
  agrupar->addWidget(ckdelivery[i]);
  layout->addSpacing(8);
  layout->addLayout(agrupar);

  BotaoTeste[i] = new QPushButton("Imprimir teste", box);
  BotaoTeste[i]->setObjectName(NomeNumerado("BotaoTeste", n));
  BotaoTeste[i]->setToolTip("Imprime um ticket curto de teste na fila e no modelo escolhidos");
  connect(BotaoTeste[i], &QPushButton::clicked, this, [this, n] { Tratar([this, n] { TesteBalcao(n); }); });
  layout->addSpacing(8);
  layout->addWidget(BotaoTeste[i]);
  layout->addSpacing(8);
  // What the last cycle (or test print) found for this counter.
  estadoBalcao[i] = new QLabel(box);
  estadoBalcao[i]->setObjectName(NomeNumerado("estadoBalcao", n));
  estadoBalcao[i]->setWordWrap(true);
  estadoBalcao[i]->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(estadoBalcao[i], 1);
  GroupBoxbalcao[i] = box;
  return box;
}

QWidget* TForm_Controleimpressao::CriarAbaConfiguracoes() {
  TabSheet1 = new QWidget(this);
  TabSheet1->setObjectName("TabSheet1");
  auto* layout = new QVBoxLayout(TabSheet1);

  GroupBox1 = new QGroupBox("Configurações de Conexão", TabSheet1);
  GroupBox1->setObjectName("GroupBox1");
  auto* linha = new QHBoxLayout(GroupBox1);
  auto edit = [this](const char* nome, int largura = 0) {
    auto* e = new QLineEdit(GroupBox1);
    e->setObjectName(nome);
    if (largura > 0) e->setFixedWidth(largura);
    return e;
  };
  host = edit("host");
  port = edit("port", 41);
  base = edit("base");
  usuario = edit("usuario");
  senha = edit("senha");
  senha->setEchoMode(QLineEdit::Password);
  empresa = edit("empresa", 54);
  linha->addWidget(Rotulado("Host", host, GroupBox1), 3);
  linha->addWidget(Rotulado("Port", port, GroupBox1));
  linha->addWidget(Rotulado("Database", base, GroupBox1), 2);
  linha->addWidget(Rotulado("User", usuario, GroupBox1), 2);
  linha->addWidget(Rotulado("Password", senha, GroupBox1), 2);
  linha->addWidget(Rotulado("Empresa", empresa, GroupBox1));
  linha->addStretch(1);
  Button2 = new QPushButton("Gravar", GroupBox1);
  Button2->setObjectName("Button2");
  connect(Button2, &QPushButton::clicked, this, [this] { Tratar([this] { Button2Click(); }); });
  linha->addWidget(Button2, 0, Qt::AlignRight | Qt::AlignBottom);
  layout->addWidget(GroupBox1);

  for (int n = 1; n <= db::kNumeroBalcoes; ++n) layout->addWidget(CriarBalcao(n));
  // The fast lane's pace, from ERP.INI ([CONTROLE] SONDA_MS).
  sonda = new QLabel(TabSheet1);
  sonda->setObjectName("sonda");
  layout->addWidget(sonda);
  layout->addStretch(1);
  return TabSheet1;
}

QWidget* TForm_Controleimpressao::CriarAbaListagem() {
  TabSheet2 = new QWidget(this);
  TabSheet2->setObjectName("TabSheet2");
  auto* layout = new QVBoxLayout(TabSheet2);

  Panel3 = new QWidget(TabSheet2);
  Panel3->setObjectName("Panel3");
  Panel3->setFixedHeight(57);
  auto* barra = new QHBoxLayout(Panel3);
  BotaoReimprimir = new QPushButton("Reimprimir", Panel3);
  BotaoReimprimir->setObjectName("BotaoReimprimir");
  BotaoReimprimir->setToolTip(
      "Imprime de novo, no balcão de cada um, o ticket dos itens selecionados na lista");
  BotaoReimprimir->setEnabled(false);
  connect(BotaoReimprimir, &QPushButton::clicked, this, [this] { Tratar([this] { ReimprimirSelecionados(); }); });
  barra->addWidget(BotaoReimprimir);
  barra->addStretch(1);
  data = new QDateEdit(Panel3);
  data->setObjectName("data");
  data->setCalendarPopup(true);
  data->setDisplayFormat("dd/MM/yyyy");
  data->setFixedWidth(121);
  data->calendarWidget()->setLocale(LocalePtBr());
  barra->addWidget(data);
  Button3 = new QPushButton("Listar/Atualizar", Panel3);
  Button3->setObjectName("Button3");
  connect(Button3, &QPushButton::clicked, this, [this] { Tratar([this] { Button3Click(); }); });
  barra->addWidget(Button3);
  layout->addWidget(Panel3);

  // Columns: the query's fields in the grid's order; "Tipo" is hidden
  // because the rows are grouped under it.
  static const char* const kColunas[] = {
      "Data",   "Tipo",      "Cliente", "Mesa",          "Comanda", "Controle",  "Situação",
      "Código", "Descrição", "Qtde",    "Hora entregue", "Ticket",  "Atendente", "Código"};
  static_assert(std::size(kColunas) == kColunaCodigo + 1, "the item key is the last column");
  FGridModel = new QStandardItemModel(0, std::size(kColunas), this);
  for (int c = 0; c < static_cast<int>(std::size(kColunas)); ++c) {
    FGridModel->setHeaderData(c, Qt::Horizontal, QString(kColunas[c]));
  }
  Grid1 = new QTreeView(TabSheet2);
  Grid1->setObjectName("Grid1");
  Grid1->setModel(FGridModel);
  Grid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Grid1->setItemsExpandable(false);
  Grid1->setRootIsDecorated(false);
  Grid1->setIndentation(12);
  // Items are chosen for "Reimprimir"; group rows are not items.
  Grid1->setSelectionMode(QAbstractItemView::ExtendedSelection);
  Grid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  Grid1->setFixedHeight(420);
  Grid1->setColumnHidden(1, true);
  connect(Grid1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { BotaoReimprimir->setEnabled(Grid1->selectionModel()->hasSelection()); });
  AjustarColunasGrade();
  layout->addWidget(Grid1);
  layout->addStretch(1);
  return TabSheet2;
}

// Every column that matters readable without scrolling at the window's
// size: each as wide as its caption and its usual contents in the window's
// font, and the description taking what is left.
void TForm_Controleimpressao::AjustarColunasGrade() {
  const QFontMetrics fm(Grid1->font());
  const QFontMetrics fmTitulo(Grid1->header()->font());
  auto largura = [&](int coluna, std::initializer_list<const char*> amostras) {
    int w = fmTitulo.horizontalAdvance(FGridModel->headerData(coluna, Qt::Horizontal).toString());
    for (const char* a : amostras) w = std::max(w, fm.horizontalAdvance(QString::fromUtf8(a)));
    Grid1->setColumnWidth(coluna, w + 16);
  };
  largura(0, {"00/00/0000"});
  Grid1->setColumnWidth(0, Grid1->columnWidth(0) + Grid1->indentation());
  largura(2, {"Padaria Central"});
  largura(3, {"000"});
  largura(4, {"0000"});
  largura(5, {"00000"});
  largura(6, {"Finalizado", "Cancelado"});
  largura(7, {"000000"});
  largura(9, {"00,5"});
  largura(10, {"00:00"});
  // The short states whole; a queued reprint and a lost ticket's reason
  // are longer, and their cell's tip holds them whole.
  largura(kColunaTicket, {"reimpresso às 00:00"});
  largura(12, {"garcom01"});
  largura(kColunaCodigo, {"0000000"});
  QHeaderView* cabecalho = Grid1->header();
  cabecalho->setStretchLastSection(false);
  cabecalho->setSectionResizeMode(8, QHeaderView::Stretch);
}

// ---- Handlers -------------------------------------------------------------------

void TForm_Controleimpressao::FormCreate() {
  TrayIcon1->setToolTip(DicaBandeja());
  TrayIcon1->setVisible(true);
}

void TForm_Controleimpressao::FormShow() {
  data->setDate(QDate::currentDate());
  // The rows belong to the date they were listed for: a new date, a new list.
  LimparGrade();
  FPrimeiraExecucao = !QFileInfo::exists(Q(db::ErpIniPath()));
  CarregarConfiguracao();
  if (FPrimeiraExecucao) {
    // Nothing is set up yet: the settings, and no hiding until the operator
    // hides the window.
    Timer2->stop();
    PageControl1->setCurrentIndex(0);
    statusBar()->showMessage(
        "Primeira execução: preencha as configurações e pressione Gravar. A janela fica aberta "
        "até ser minimizada.");
    return;
  }
  PageControl1->setCurrentIndex(host->text().isEmpty() ? 0 : 1);
}

// Reads ERP.INI into the controls in the file's order. A value that cannot
// be used is said once, naming its key and the file, after everything else
// has loaded; the connection then refuses to connect, naming it. A file that
// cannot be read loads nothing, and nothing is written to it until it can.
void TForm_Controleimpressao::CarregarConfiguracao() {
  FCarregando = true;
  struct TFim {
    bool& carregando;
    ~TFim() { carregando = false; }
  } fim{FCarregando};

  const QString arquivo = Q(db::ErpIniPath());
  db::TErpConfig config;
  try {
    config = db::LerErpIni();
    AplicarAjustes();
  } catch (const std::exception& e) {
    FConfigCarregada = false;
    FMotivoNaoCarregada = e.what();
    erp.Disconnect();
    erp.Invalidate("As configurações não foram lidas: " + FMotivoNaoCarregada);
    Mensagem(QMessageBox::Critical, windowTitle(),
             "Não foi possível ler as configurações: " + Q(FMotivoNaoCarregada) +
                 "\n\nO controle não acessa o banco de dados e não grava nada nesse arquivo até "
                 "conseguir lê-lo. Corrija o arquivo e abra a janela de novo.");
    return;
  }
  FConfigCarregada = true;
  FMotivoNaoCarregada.clear();

  CheckBox1->setChecked(config.Timer);
  base->setText(Q(config.Database));
  host->setText(Q(config.Host));
  usuario->setText(Q(config.Login));
  senha->setText(Q(config.Password));
  port->setText(Q(config.Port));
  empresa->setText(Q(config.Empresa));
  ConfigurarConexao();

  std::vector<device::TImpressoraRaw> filas = device::TDeviceRaw::ListarImpressoras();
  for (int i = 0; i < db::kNumeroBalcoes; ++i) {
    QComboBox* lista = EditN[i];
    lista->clear();
    for (const device::TImpressoraRaw& fila : filas) lista->addItem(Q(fila.Nome));
    const QString salva = Q(config.Balcoes[i].Impressora);
    int indice = lista->findText(salva, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (indice < 0) {
      lista->addItem(salva);
      indice = lista->count() - 1;
    }
    lista->setCurrentIndex(indice);
  }
  for (int i = 0; i < db::kNumeroBalcoes; ++i)
    tipoN[i]->setCurrentText(Q(config.Balcoes[i].Modelo));
  for (int i = 0; i < db::kNumeroBalcoes; ++i) {
    ckmesa[i]->setChecked(config.Balcoes[i].AgrupaMesa);
    ckdelivery[i]->setChecked(config.Balcoes[i].AgrupaDelivery);
  }
  ConfigurarConexao();

  const std::vector<db::TValorInvalido> invalidos = db::ValoresInvalidos(config);
  if (!invalidos.empty()) {
    QStringList linhas, campos;
    for (const db::TValorInvalido& v : invalidos) {
      linhas << Q(v.Chave + ": " + v.Motivo);
      campos << Q(v.Campo);
    }
    statusBar()->showMessage("Valor inválido no ERP.INI: " + linhas.join("; "));
    Mensagem(QMessageBox::Warning, windowTitle(),
             "O arquivo " + arquivo + " tem " +
                 (invalidos.size() == 1 ? QString("um valor que não pode ser usado:")
                                        : QString("valores que não podem ser usados:")) +
                 "\n\n" + linhas.join("\n") +
                 "\n\nAs demais configurações foram carregadas. Corrija " +
                 (invalidos.size() == 1 ? "o campo " : "os campos ") + campos.join(", ") +
                 " e pressione Gravar.");
  }
}

db::TErpConfig TForm_Controleimpressao::ConfiguracaoDosControles() const {
  db::TErpConfig config;
  config.Timer = CheckBox1->isChecked();
  config.Database = S(base->text());
  config.Host = S(host->text());
  config.Login = S(usuario->text());
  config.Password = S(senha->text());
  config.Port = S(port->text());
  config.Empresa = S(empresa->text());
  for (int i = 0; i < db::kNumeroBalcoes; ++i) {
    config.Balcoes[i].Impressora = S(EditN[i]->currentText());
    config.Balcoes[i].Modelo = S(tipoN[i]->currentText());
    config.Balcoes[i].AgrupaMesa = ckmesa[i]->isChecked();
    config.Balcoes[i].AgrupaDelivery = ckdelivery[i]->isChecked();
  }
  return config;
}

// Disconnects (closing every query) and takes the settings of the boxes; the
// next query opened connects with them. Settings that cannot be used leave
// the connection refusing to connect, naming the field, rather than
// connecting with defaults nobody chose.
void TForm_Controleimpressao::ConfigurarConexao() {
  erp.Disconnect();
  db::TDbConnectionParams params;
  try {
    params = db::ParametrosConexao(ConfiguracaoDosControles());
  } catch (const db::EErpConfig& e) {
    erp.Invalidate(e.what());
    return;
  }
  const db::TAjustesControle ajustes = db::LerAjustesControle();
  params.ReadTimeout = params.WriteTimeout = static_cast<unsigned int>(ajustes.TempoLimiteBanco);
  params.ConnectTimeout = static_cast<unsigned int>(std::min(10, ajustes.TempoLimiteBanco));
  erp.Configure(params);
}

// The pace and the waits of [CONTROLE]; a value that cannot be used keeps
// its default and is said once, without a box.
void TForm_Controleimpressao::AplicarAjustes() {
  const db::TAjustesControle ajustes = db::LerAjustesControle();
  Timer1->setInterval(ajustes.IntervaloMs);
  device::DefinirTempoLimiteCups(ajustes.TempoLimiteImpressao);
  FDespacho->AlertaRetido = ajustes.AlertaRetido;
  FDespacho->ControleExclusivo = ajustes.Exclusivo;
  FDespacho->SondaAtiva = ajustes.SondaMs > 0;
  FDespacho->IntervaloSondaMs = ajustes.SondaMs;
  TimerSonda->setInterval(std::max(ajustes.SondaMs, 1));
  AtivarSonda();
  sonda->setText(ajustes.SondaMs > 0
                     ? QString("Consulta rápida de novos itens: a cada %1 s").arg(ajustes.SondaMs / 1000.0, 0, 'g', 3)
                     : QString("Consulta rápida de novos itens: desligada"));
  for (const std::string& erro : ajustes.Erros) {
    Diario(Q(erro));
    statusBar()->showMessage(Q(erro));
  }
}

void TForm_Controleimpressao::Button2Click() {
  if (!FConfigCarregada) {
    Mensagem(QMessageBox::Warning, windowTitle(),
             "Nada foi gravado: as configurações não puderam ser lidas (" +
                 Q(FMotivoNaoCarregada) +
                 "). Gravar agora trocaria o que o arquivo guarda por valores que não vieram "
                 "dele. Corrija o arquivo e abra a janela de novo.");
    return;
  }
  // Every field is checked before anything is written.
  const db::TErpConfig config = ConfiguracaoDosControles();
  const std::vector<db::TValorInvalido> invalidos = db::ValoresInvalidos(config);
  if (!invalidos.empty()) {
    QStringList linhas;
    for (const db::TValorInvalido& v : invalidos) linhas << Q(v.Campo + ": " + v.Motivo);
    Mensagem(QMessageBox::Warning, windowTitle(),
             QString("Nada foi gravado. Corrija ") +
                 (invalidos.size() == 1 ? "o campo" : "os campos") + " e pressione Gravar de novo:\n\n" +
                 linhas.join("\n"));
    return;
  }
  db::GravarErpIni(config);
  ConfigurarConexao();
  Mensagem(QMessageBox::Information, windowTitle(), "Configurações salvas com sucesso!");
}

void TForm_Controleimpressao::SpeedButton1Click() {
  const QString titulo = "Finalizar COZINHEX";
  const QString pergunta = "Tem certeza que deseja finalizar as impressões?";
  bool sim;
  if (OnConfirmar) {
    sim = OnConfirmar(titulo, pergunta);
  } else {
    TCursorNormal normal;
    // Our own buttons: the standard ones speak the toolkit's language.
    QMessageBox caixa(QMessageBox::Question, titulo, pergunta, QMessageBox::NoButton, this);
    QPushButton* botaoSim = caixa.addButton("Sim", QMessageBox::YesRole);
    QPushButton* botaoNao = caixa.addButton("Não", QMessageBox::NoRole);
    caixa.setDefaultButton(botaoSim);
    caixa.setEscapeButton(botaoNao);
    caixa.exec();
    sim = caixa.clickedButton() != botaoNao;
  }
  if (sim) Finalizar();
}

void TForm_Controleimpressao::Finalizar() {
  FFinalizando = true;
  Timer1->stop();
  Timer2->stop();
  TrayIcon1->hide();
  // A box still open (a start-up error nobody answered) runs its own event
  // loop, which quit() does not end: it is closed first.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* caixa = qobject_cast<QMessageBox*>(w); caixa && caixa->isVisible()) caixa->reject();
  }
  QCoreApplication::quit();
}

void TForm_Controleimpressao::CheckBox1Click() {
  if (CheckBox1->isChecked()) {
    Timer1->start();
  } else {
    Timer1->stop();
  }
  AtivarSonda();
  AtualizarDica();
  // The operator's switch is stored at once, so that it survives showing
  // the window again and the next start; the file's own state is not.
  if (FCarregando) return;
  const QString estado = CheckBox1->isChecked() ? "ligado" : "desligado";
  if (!FConfigCarregada) {
    throw std::runtime_error(
        S("\"Timer ativo\" foi " + estado +
          " nesta execução, mas não foi gravado: as configurações não puderam ser lidas (" +
          Q(FMotivoNaoCarregada) + ")."));
  }
  try {
    db::GravarTimerErpIni(CheckBox1->isChecked());
  } catch (const std::exception& e) {
    throw std::runtime_error(S("\"Timer ativo\" foi " + estado +
                               " nesta execução, mas não foi gravado: " + QString::fromUtf8(e.what())));
  }
}

void TForm_Controleimpressao::ApplicationEvents1Minimize() { EsconderNaBandeja(); }

void TForm_Controleimpressao::Timer2Timer() {
  Timer2->stop();
  if (FPrimeiraExecucao) return;
  EsconderNaBandeja();
}

// Without a notification area nobody could bring a hidden window back: it
// stays where it is, and says why.
void TForm_Controleimpressao::EsconderNaBandeja() {
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    statusBar()->showMessage(
        "Sem área de notificação nesta área de trabalho: a janela não se esconde, pois não "
        "haveria como reabri-la. Instale uma área de notificação (veja o README).");
    return;
  }
  hide();
  TrayIcon1->setVisible(true);
}

void TForm_Controleimpressao::TrayIcon1DblClick() {
  TrayIcon1->setVisible(false);
  showNormal();
  raise();
  activateWindow();
}

void TForm_Controleimpressao::TrazerParaFrente() {
  Diario("outra cópia foi iniciada nesta pasta: a janela foi trazida para a frente");
  TrayIcon1DblClick();
}

void TForm_Controleimpressao::TabSheet1Show() {
  if (FDespacho) FDespacho->FecharSelecao();
}

void TForm_Controleimpressao::Timer1Timer() {
  // A tick that arrives while a cycle lets the window handle its events is
  // ignored by the dispatch: cycles never overlap.
  TCursorEspera espera;
  FDespacho->Timer1Timer();
  AtualizarDica();
}

// Between cycles, a light check for new items; when one arrived, its cycle
// runs now instead of at the next tick. Never inside a cycle (the dispatch
// says no then).
void TForm_Controleimpressao::TimerSondaTimer() {
  if (FDespacho->Sondar()) Timer1Timer();
}

void TForm_Controleimpressao::AtivarSonda() {
  if (CheckBox1->isChecked() && FDespacho->SondaAtiva) {
    if (!TimerSonda->isActive()) TimerSonda->start();
  } else {
    TimerSonda->stop();
  }
}

void TForm_Controleimpressao::LimparGrade() {
  FGridModel->removeRows(0, FGridModel->rowCount());
  BotaoReimprimir->setEnabled(false);
}

void TForm_Controleimpressao::Button3Click() {
  TCursorEspera espera;
  LimparGrade();
  const QDate dia = data->date();
  std::vector<dispatch::TItemImpresso> itens;
  try {
    itens =
        dispatch::ListarImpressos(erp, db::TDbDateTime::Date(dia.year(), dia.month(), dia.day()));
  } catch (const std::exception& e) {
    throw std::runtime_error(S("Não foi possível listar as impressões de " +
                               dia.toString("dd/MM/yyyy") + ": " + QString::fromUtf8(e.what())));
  }

  // One group row per order type, in ascending order of the type's text;
  // items keep the query's order inside their group.
  std::map<std::string, QStandardItem*> grupos;
  for (const dispatch::TItemImpresso& item : itens) {
    grupos.emplace(item.tipo, nullptr);
  }
  for (auto& [tipo, grupo] : grupos) {
    grupo = new QStandardItem(QString("Tipo: %1").arg(Q(tipo)));
    grupo->setFlags(Qt::ItemIsEnabled);  // a caption: neither editable nor an item to reprint
    QFont negrito = grupo->font();
    negrito.setBold(true);
    grupo->setFont(negrito);
    FGridModel->appendRow(grupo);
  }
  for (const dispatch::TItemImpresso& item : itens) {
    const std::string campos[] = {item.data,        item.tipo,        item.cliente,  item.mesa,
                                  item.comanda,     item.cod,         item.situacao, item.produto,
                                  item.nomeproduto, item.quantidade,  item.hora_entregue,
                                  item.ticket,      item.nomeatendente, std::to_string(item.codigo)};
    static_assert(std::size(campos) == kColunaCodigo + 1);
    QList<QStandardItem*> linha;
    for (const std::string& campo : campos) {
      auto* celula = new QStandardItem(Q(campo));
      celula->setEditable(false);
      linha.append(celula);
    }
    linha[kColunaTicket]->setToolTip(linha[kColunaTicket]->text());
    grupos[item.tipo]->appendRow(linha);
  }
  for (int r = 0; r < FGridModel->rowCount(); ++r) {
    Grid1->setFirstColumnSpanned(r, QModelIndex(), true);
  }
  Grid1->expandAll();
}

void TForm_Controleimpressao::MostrarEstadoBalcao(int n, const QString& texto, bool falha) {
  QLabel* linha = estadoBalcao[static_cast<size_t>(n - 1)];
  linha->setText(texto);
  linha->setStyleSheet(falha ? "QLabel { color: #b00000; font-weight: bold; }" : "");
}

void TForm_Controleimpressao::TesteBalcao(int n) {
  if (n < 1 || n > db::kNumeroBalcoes) return;
  const std::string fila = Impressora(n);
  const std::string modelo = Modelo(n);
  const QDateTime agora = QDateTime::currentDateTime();
  const QString hora = agora.toString("HH:mm:ss");
  QString onde = QString("Balcão %1").arg(n);
  if (!fila.empty()) onde += " — " + Q(fila) + " (" + Q(modelo) + ")";

  QString texto;
  bool falha = true;
  bool enviado = false;
  bool perguntarFila = false;  // whether the queue's state may tell more
  TCursorEspera espera;
  try {
    std::string recusa;
    const dispatch::TTicketBuffer ticket =
        dispatch::TicketTeste(n, fila, modelo, S(agora.toString("dd/MM/yyyy HH:mm:ss")));
    if (dispatch::imprimir(*PosPrinter1, fila, modelo, ticket, &recusa)) {
      texto = onde + ": teste de impressão enviado às " + hora;
      falha = false;
      enviado = perguntarFila = true;
    } else {
      texto = onde + ": teste de impressão não enviado (" + hora + "): " + Q(recusa);
    }
  } catch (const device::EServidorImpressao& e) {
    // Asking the server again would only cost another time-out.
    texto = onde + ": o teste de impressão falhou (" + hora + "): " + SemNomeDeClasse(e.what());
  } catch (const std::exception& e) {
    texto = onde + ": o teste de impressão falhou (" + hora + "): " + SemNomeDeClasse(e.what());
    perguntarFila = true;
  }

  // CUPS takes a job into a stopped queue without complaint and keeps it
  // there, and a rejecting queue refuses it in CUPS's own words: only the
  // queue's state tells the operator what to do.
  if (perguntarFila) {
    std::string problemaFila;
    try {
      problemaFila = dispatch::ProblemaDaFila(fila, device::TDeviceRaw::EstadoFila(fila));
    } catch (const std::exception&) {
      // Unreadable state: the send's outcome is all there is to tell.
    }
    if (!problemaFila.empty()) {
      if (enviado) texto = onde + ": teste de impressão retido na fila desde " + hora;
      texto += "; " + Q(problemaFila);
      falha = true;
    }
  }
  MostrarEstadoBalcao(n, texto, falha);
  Diario(texto);
}

void TForm_Controleimpressao::ReimprimirSelecionados() {
  // The chosen items: rows under a group, each once whatever columns are
  // selected.
  std::vector<int64_t> codigos;
  std::set<std::pair<QStandardItem*, int>> vistas;
  for (const QModelIndex& indice : Grid1->selectionModel()->selectedIndexes()) {
    if (!indice.parent().isValid()) continue;
    QStandardItem* grupo = FGridModel->itemFromIndex(indice.parent());
    if (!vistas.insert({grupo, indice.row()}).second) continue;
    if (QStandardItem* chave = grupo->child(indice.row(), kColunaCodigo)) {
      codigos.push_back(chave->text().toLongLong());
    }
  }
  if (codigos.empty()) {
    Mensagem(QMessageBox::Information, windowTitle(),
             "Selecione na lista os itens impressos que devem ser impressos de novo.");
    return;
  }

  dispatch::TPlanoReimpressao plano;
  std::map<int, int> enviados;           // items per counter
  std::map<int, QString> falhas;         // why a counter printed no more
  std::map<int, int> naoEnviados;        // items per failed counter
  {
    TCursorEspera espera;
    try {
      plano = dispatch::PlanejarReimpressao(erp, *this, codigos);
    } catch (const std::exception& e) {
      throw std::runtime_error("Não foi possível ler os itens a reimprimir: " + std::string(e.what()));
    }
    for (const dispatch::TReimpressao& t : plano.Tickets) {
      const int quantos = static_cast<int>(t.Itens.size());
      // After a failure the counter's queue is not tried again for each ticket.
      if (falhas.count(t.Balcao)) {
        naoEnviados[t.Balcao] += quantos;
        continue;
      }
      std::string recusa;
      try {
        if (dispatch::imprimir(*PosPrinter1, Impressora(t.Balcao), Modelo(t.Balcao), t.Linhas,
                               &recusa)) {
          enviados[t.Balcao] += quantos;
          continue;
        }
        falhas[t.Balcao] = Q(recusa);
      } catch (const std::exception& e) {
        falhas[t.Balcao] = SemNomeDeClasse(e.what());
      }
      naoEnviados[t.Balcao] += quantos;
    }
  }

  auto itens = [](int n) { return QString::number(n) + (n == 1 ? " item" : " itens"); };
  auto lista = [](const std::vector<int64_t>& chaves) {
    QStringList l;
    for (int64_t c : chaves) l << QString::number(c);
    return l.join(", ");
  };
  QStringList linhas;
  for (int n = 1; n <= db::kNumeroBalcoes; ++n) {
    const QString balcao = QString("Balcão %1 (%2)").arg(n).arg(Q(Impressora(n)));
    if (enviados.count(n)) linhas << balcao + ": " + itens(enviados[n]) + " reimpresso" + (enviados[n] == 1 ? "" : "s");
    if (falhas.count(n)) linhas << balcao + ": " + itens(naoEnviados[n]) + " não reimpresso" +
                                     (naoEnviados[n] == 1 ? "" : "s") + ": " + falhas[n];
  }
  if (!plano.SemBalcao.empty()) {
    linhas << "Itens cujo produto não tem balcão de 1 a 5: " + lista(plano.SemBalcao);
  }
  if (!plano.NaoEncontrados.empty()) {
    linhas << "Itens que não estão mais no ERP: " + lista(plano.NaoEncontrados);
  }
  const bool tudo = falhas.empty() && plano.SemBalcao.empty() && plano.NaoEncontrados.empty();
  Diario("reimpressão: " + linhas.join("; "));
  Mensagem(tudo ? QMessageBox::Information : QMessageBox::Warning, windowTitle(),
           "Reimpressão:\n" + linhas.join("\n"));
}

// ---- Window events ------------------------------------------------------------------

void TForm_Controleimpressao::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Restoring from the task bar is spontaneous and reloads nothing; being
  // shown by the program (start, tray double click) reloads the settings.
  if (!event->spontaneous()) Tratar([this] { FormShow(); });
}

void TForm_Controleimpressao::closeEvent(QCloseEvent* event) {
  if (FormCloseQuery()) {
    event->accept();
  } else {
    event->ignore();
  }
}

void TForm_Controleimpressao::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && isMinimized() &&
      QSystemTrayIcon::isSystemTrayAvailable()) {
    // Hide once the state change is done, not inside it.
    QTimer::singleShot(0, this, [this] { Tratar([this] { ApplicationEvents1Minimize(); }); });
  }
}

// ---- What the dispatch asks of the window ----------------------------------------------

std::string TForm_Controleimpressao::Empresa() const { return S(empresa->text()); }

std::string TForm_Controleimpressao::Impressora(int balcao) const {
  return balcao >= 1 && balcao <= db::kNumeroBalcoes ? S(EditN[balcao - 1]->currentText())
                                                     : std::string();
}

std::string TForm_Controleimpressao::Modelo(int balcao) const {
  return balcao >= 1 && balcao <= db::kNumeroBalcoes ? S(tipoN[balcao - 1]->currentText())
                                                     : std::string();
}

bool TForm_Controleimpressao::AgruparMesa(int balcao) const {
  return balcao >= 1 && balcao <= db::kNumeroBalcoes && ckmesa[balcao - 1]->isChecked();
}

bool TForm_Controleimpressao::AgruparDelivery(int balcao) const {
  return balcao >= 1 && balcao <= db::kNumeroBalcoes && ckdelivery[balcao - 1]->isChecked();
}

void TForm_Controleimpressao::RelatarCiclo(const dispatch::TRelatorioCiclo& Relatorio) {
  FEspera = Q(Relatorio.Espera);
  for (int i = 0; i < db::kNumeroBalcoes; ++i) {
    const dispatch::TEstadoBalcao& b = Relatorio.Balcoes[static_cast<size_t>(i)];
    const bool falhando = b.Falhando(Relatorio.Fim, Relatorio.AlertaRetido);
    // A controller in waiting looked at no counter: it says whose turn it is.
    estadoBalcao[static_cast<size_t>(i)]->setText(
        FEspera.isEmpty() ? Q(b.Linha(Relatorio.Fim, Relatorio.AlertaRetido)) : FEspera);
    estadoBalcao[static_cast<size_t>(i)]->setStyleSheet(falhando ? "QLabel { color: #b00000; font-weight: bold; }"
                                                                 : "");
  }
  const QString hora = Q(dispatch::HoraCurta(Relatorio.Fim, Relatorio.Fim));
  estadoCiclo->setText(!FEspera.isEmpty()          ? FEspera
                       : Relatorio.Erro.empty()    ? "Último ciclo às " + hora + ": concluído"
                                                   : "Último ciclo às " + hora + ": " + Q(Relatorio.Erro));
  estadoCiclo->setStyleSheet(Relatorio.Erro.empty() ? "" : "QLabel { color: #b00000; }");

  FFalhas.clear();
  for (const auto& f : Relatorio.Falhas()) FFalhas << Q(f.Texto);
  FEmAlerta = !FFalhas.isEmpty();
  TrayIcon1->setIcon(FEmAlerta ? FIconeAlerta : FIconeNormal);

  // Told once: when a fault appears and when it clears, not every cycle.
  QStringList novas, resolvidas;
  for (const auto& f : Relatorio.Novas) {
    Diario(Q(f.Texto));
    novas << Q(f.Texto);
  }
  for (const auto& f : Relatorio.Resolvidas) {
    Diario("Resolvido: " + Q(f.Texto));
    resolvidas << Q(f.Texto);
  }
  for (const std::string& a : Relatorio.Avisos) {
    Diario(Q(a));
    novas << Q(a);
  }
  if (!novas.isEmpty()) Notificar(novas.join("\n"), true);
  if (!resolvidas.isEmpty() && !FEmAlerta) Notificar("Impressão normalizada.", false);
  AtualizarDica();
}

void TForm_Controleimpressao::Notificar(const QString& texto, bool alerta) {
  const QString titulo = alerta ? "Controle de impressão: falha" : "Controle de impressão";
  if (OnNotificar) {
    OnNotificar(titulo, texto);
    return;
  }
  if (QSystemTrayIcon::isSystemTrayAvailable() && QSystemTrayIcon::supportsMessages()) {
    TrayIcon1->showMessage(titulo, texto,
                           alerta ? QSystemTrayIcon::Warning : QSystemTrayIcon::Information, 15000);
  }
}

void TForm_Controleimpressao::ProcessarEventos() { QCoreApplication::processEvents(); }

void TForm_Controleimpressao::AtivarTimer(bool ativo) {
  // The operator may have switched polling off while the cycle ran.
  if (ativo && CheckBox1->isChecked()) {
    Timer1->start();
  } else if (!ativo) {
    Timer1->stop();
  }
}

// ---- Helpers ------------------------------------------------------------------------------

QString TForm_Controleimpressao::DicaBandeja() const {
  QString estado;
  if (!CheckBox1->isChecked()) {
    estado = "Impressão desligada";
  } else if (!FEspera.isEmpty()) {
    estado = FEspera;
  } else if (FFalhas.isEmpty()) {
    estado = "Impressão ativa";
  } else {
    estado = "Impressão ativa com falhas:\n" + FFalhas.join("\n");
  }
  return QString("%1\n%2").arg(kDicaBandeja, estado);
}

void TForm_Controleimpressao::AtualizarDica() { TrayIcon1->setToolTip(DicaBandeja()); }

void TForm_Controleimpressao::Tratar(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    Mensagem(QMessageBox::Critical, windowTitle(), SemNomeDeClasse(e.what()));
  } catch (...) {
    Mensagem(QMessageBox::Critical, windowTitle(), "Erro desconhecido");
  }
}

void TForm_Controleimpressao::Mensagem(QMessageBox::Icon icone, const QString& titulo,
                                       const QString& texto) {
  // Also on standard error: a controller running without a display (or
  // hidden in the tray) leaves a trace of why polling stopped.
  std::fprintf(stderr, "controle-impressao: %s\n", texto.toUtf8().constData());
  if (OnMensagem) {
    OnMensagem(icone, titulo, texto);
    return;
  }
  TCursorNormal normal;
  QMessageBox caixa(icone, titulo, texto, QMessageBox::NoButton, isVisible() ? this : nullptr);
  caixa.setEscapeButton(caixa.addButton("OK", QMessageBox::AcceptRole));
  caixa.exec();
}

}  // namespace pos::app
