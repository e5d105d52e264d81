// Saves a picture of the window on each tab (for the documentation):
//   xvfb-run -a build/.../app/window_screenshot docs/
// Runs in the current folder, so the settings shown are that folder's
// ERP.INI (or the defaults).
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>

#include "app/main_window.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  const QString pasta = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString(".");
  QDir().mkpath(pasta);

  TForm_Controleimpressao janela;
  janela.OnMensagem = [](QMessageBox::Icon, const QString&, const QString& texto) {
    std::fprintf(stderr, "%s\n", texto.toUtf8().constData());
  };
  janela.show();
  auto* abas = janela.findChild<QTabWidget*>("PageControl1");
  int falhas = 0;
  // Let the window settle (layout, first paint) before each picture.
  QTimer::singleShot(300, [&] {
    const char* nomes[] = {"janela-configuracoes.png", "janela-listagem.png"};
    for (int aba = 0; aba < 2; ++aba) {
      abas->setCurrentIndex(aba);
      // The listing shows the day's printed items when the database answers.
      if (aba == 1) janela.findChild<QPushButton*>("Button3")->click();
      QApplication::processEvents();
      const QString arquivo = QDir(pasta).filePath(nomes[aba]);
      if (!janela.grab().save(arquivo)) {
        std::fprintf(stderr, "não foi possível gravar %s\n", arquivo.toUtf8().constData());
        ++falhas;
      }
    }
    janela.Finalizar();
  });
  app.exec();
  return falhas == 0 ? 0 : 1;
}
