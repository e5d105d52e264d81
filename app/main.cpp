// controle-impressao: the kitchen-ticket print controller.
//
// One copy per working directory (two would print every ticket twice): a
// second start brings the running copy's window forward and ends with
// success. SIGTERM, SIGINT and the end of the desktop session end it
// cleanly: the signal is turned into an event, so a running cycle finishes
// its current step and nothing is left half written.
#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QLockFile>
#include <QMessageBox>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTranslator>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

#include "app/main_window.h"
#include "app/single_instance.h"

using namespace pos::app;

#ifndef POS_VERSAO
#error "POS_VERSAO must give the program's version"
#endif

namespace {

int gSinalFds[2] = {-1, -1};

void AoReceberSinal(int) {
  char c = 1;
  // Only async-signal-safe work here: wake the event loop.
  [[maybe_unused]] ssize_t n = ::write(gSinalFds[0], &c, 1);
}

const char* const kAjuda =
    "Uso: controle-impressao [--help] [--version]\n"
    "\n"
    "Controle de impressão de pedidos para a cozinha: fica na área de notificação,\n"
    "lê os itens pedidos no banco de dados do ERP e imprime os tickets de cada\n"
    "balcão na sua fila de impressão.\n"
    "\n"
    "As configurações ficam no arquivo ERP.INI da pasta em que o programa é\n"
    "iniciado (a pasta pessoal, quando iniciado pelo menu ou ao entrar na sessão).\n"
    "Só uma cópia roda por pasta: iniciá-lo de novo traz a janela da cópia em\n"
    "execução para a frente.\n"
    "\n"
    "  --help     mostra esta ajuda e termina\n"
    "  --version  mostra a versão e termina\n"
    "\n"
    "Sinais: SIGTERM e SIGINT terminam o programa depois do passo em andamento.\n"
    "Veja também: man controle-impressao, posprint(1).\n";

}  // namespace

int main(int argc, char* argv[]) {
  // Answered before the toolkit starts: they need no display.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("controle-impressao %s\n", POS_VERSAO);
      return 0;
    }
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kAjuda, stdout);
      return 0;
    }
  }

  // Portuguese for the toolkit's own texts too (edit menus, the calendar),
  // when its translations are installed, whatever the system's locale.
  QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
  QApplication app(argc, argv);
  QApplication::setApplicationName("controle-impressao");
  QApplication::setApplicationVersion(POS_VERSAO);
  QTranslator traducaoQt;
  if (traducaoQt.load(QLocale(), "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QApplication::installTranslator(&traducaoQt);
  }
  QApplication::setWindowIcon(QIcon(":/app/app.png"));
  // The window only hides; the program ends through "Fechar" or a signal.
  QApplication::setQuitOnLastWindowClosed(false);

  QLockFile trava(QDir::current().absoluteFilePath(".controle-impressao.lock"));
  trava.setStaleLockTime(0);
  if (!trava.tryLock(0)) {
    // A running copy shows its window instead: starting the program again is
    // how people look for a window they cannot find.
    if (trava.error() == QLockFile::LockFailedError && TocarCampainha(QDir::currentPath())) {
      std::fprintf(stderr,
                   "controle-impressao: já está em execução nesta pasta (%s): a janela foi "
                   "trazida para a frente.\n",
                   QDir::currentPath().toUtf8().constData());
      return 0;
    }
    // Only a lock held by a running copy means "already running"; a folder
    // where the lock cannot be written is a different fault with another fix.
    const QString texto =
        trava.error() == QLockFile::LockFailedError
            ? "O controle de impressão já está em execução nesta pasta (" + QDir::currentPath() +
                  "). Uma segunda cópia imprimiria cada pedido duas vezes."
            : "Não foi possível gravar na pasta de trabalho (" + QDir::currentPath() +
                  "): o controle de impressão precisa dela para o arquivo de trava e o ERP.INI.";
    std::fprintf(stderr, "%s\n", texto.toUtf8().constData());
    if (QGuiApplication::platformName() != "offscreen") {
      QMessageBox::critical(nullptr, "Controle de impressão", texto);
    }
    return 1;
  }

  TForm_Controleimpressao janela;
  TCampainha campainha;
  campainha.OnMostrar = [&janela] { janela.TrazerParaFrente(); };
  if (!campainha.Escutar(QDir::currentPath())) {
    std::fprintf(stderr,
                 "controle-impressao: outra cópia iniciada nesta pasta não poderá trazer esta "
                 "janela para a frente: %s\n",
                 campainha.Erro().toUtf8().constData());
  }

  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, gSinalFds) == 0) {
    auto* notificador = new QSocketNotifier(gSinalFds[1], QSocketNotifier::Read, &app);
    QObject::connect(notificador, &QSocketNotifier::activated, &app, [&janela] {
      char c;
      [[maybe_unused]] ssize_t n = ::read(gSinalFds[1], &c, 1);
      janela.Finalizar();
    });
    struct sigaction sa = {};
    sa.sa_handler = AoReceberSinal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
  }
  QObject::connect(&app, &QGuiApplication::commitDataRequest, &app,
                   [&janela](QSessionManager&) { janela.Finalizar(); });

  janela.show();
  // A signal that arrived while a start-up box was open already ended the
  // program; quit() before the loop runs would be lost.
  if (janela.Finalizando()) return 0;
  return app.exec();
}
