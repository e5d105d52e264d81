// controle-impressao: the kitchen-ticket print controller.
//
// One copy per working directory (two would print every ticket twice).
// SIGTERM, SIGINT and the end of the desktop session end it cleanly: the
// signal is turned into an event, so a running cycle finishes its current
// step and nothing is left half written.
#include <QApplication>
#include <QDir>
#include <QLockFile>
#include <QMessageBox>
#include <QSessionManager>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

#include "app/main_window.h"

namespace {

int gSinalFds[2] = {-1, -1};

void AoReceberSinal(int) {
  char c = 1;
  // Only async-signal-safe work here: wake the event loop.
  [[maybe_unused]] ssize_t n = ::write(gSinalFds[0], &c, 1);
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("controle-impressao");
  QApplication::setWindowIcon(QIcon(":/app/app.png"));
  // The window only hides; the program ends through "Fechar" or a signal.
  QApplication::setQuitOnLastWindowClosed(false);

  QLockFile trava(QDir::current().absoluteFilePath(".controle-impressao.lock"));
  trava.setStaleLockTime(0);
  if (!trava.tryLock(0)) {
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
