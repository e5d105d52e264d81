// One controller per working folder, and a second start that brings the
// first one's window forward instead of failing.
//
// The folder's lock file (main.cpp) decides who runs; this is only the
// doorbell. The running copy listens on a local socket whose name is derived
// from the folder, in the user's runtime folder (XDG_RUNTIME_DIR, private
// to the user) or, without one, in the temporary folder with the user's id
// in the name and access for the user only. A second start that found the
// lock taken rings: it sends "mostrar" and waits for "ok".
//
// Ownership: TCampainha is a QObject owned by whoever creates it; its server
// lives as long as it does. Everything runs on the user-interface thread.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;

namespace pos::app {

// The socket's name for the working folder `pasta`.
QString NomeCampainha(const QString& pasta);

// Asks the copy running in `pasta` to show its window. True when it said it
// did, within `esperaMs` (it may still be starting: connecting is retried
// until then); false when no copy answered.
bool TocarCampainha(const QString& pasta, int esperaMs = 5000);

class TCampainha : public QObject {
 public:
  explicit TCampainha(QObject* parent = nullptr);

  // Starts listening for `pasta`; a socket left by a copy that died is
  // replaced (the caller holds the folder's lock). False, with Erro() saying
  // why, when it cannot listen: the program runs on, a second start then
  // just fails.
  bool Escutar(const QString& pasta);
  QString Erro() const { return FErro; }

  // Called for every request to show the window.
  std::function<void()> OnMostrar;

 private:
  QLocalServer* FServidor = nullptr;
  QString FErro;
};

}  // namespace pos::app
