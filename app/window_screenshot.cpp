// Saves a picture of the window on each tab (for the documentation):
//   xvfb-run -a build/.../app/window_screenshot docs/ [--imprimir-teste]
// Runs in the current folder, so the settings shown are that folder's
// ERP.INI (or the defaults). The listing shows the day's printed items when
// the database answers, the first two of them selected for "Reimprimir".
// With --imprimir-teste, counter 1 prints its test ticket first (a real
// ticket on its queue), so that its status line shows the outcome.
#include <QApplication>
#include <QDir>
#include <QItemSelectionModel>
#include <QPixmap>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>

#include <cstdio>
#include <cstring>

#include "app/main_window.h"

using namespace pos::app;

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QString pasta = ".";
  bool imprimirTeste = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--imprimir-teste") == 0) {
      imprimirTeste = true;
    } else {
      pasta = QString::fromLocal8Bit(argv[i]);
    }
  }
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
      if (aba == 0 && imprimirTeste) janela.findChild<QPushButton*>("BotaoTeste1")->click();
      if (aba == 1) {
        janela.findChild<QPushButton*>("Button3")->click();
        auto* grade = janela.findChild<QTreeView*>("Grid1");
        const QAbstractItemModel* modelo = grade->model();
        if (modelo->rowCount() > 0) {
          const QModelIndex grupo = modelo->index(0, 0);
          for (int r = 0; r < std::min(2, modelo->rowCount(grupo)); ++r) {
            grade->selectionModel()->select(modelo->index(r, 0, grupo),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
          }
        }
      }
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
