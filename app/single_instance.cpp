/*
 * Derives a per-user local socket name from the canonical working folder and carries one fixed
 * request line from a second start to the running copy's server, which answers with one fixed
 * reply line. TocarCampainha keeps retrying the connection until its deadline, then writes the
 * request and reads until a newline arrives. TCampainha::Escutar removes any stale socket of that
 * name and starts listening. For each connection whose first line matches the request, it calls
 * OnMostrar and sends the reply.
 */
#include "app/single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <unistd.h>

namespace pos::app {

namespace {

const QByteArray kPedido = "mostrar\n";
const QByteArray kResposta = "ok\n";

}  // namespace

QString NomeCampainha(const QString& pasta) {
  // canonicalPath resolves relative paths and symlinks, so "." and the same folder's absolute path
  // give one name.
  const QByteArray chave = QDir(pasta).canonicalPath().toUtf8();
  const QString hash =
      QString::fromLatin1(QCryptographicHash::hash(chave, QCryptographicHash::Sha256).toHex().left(16));
  const QString privada = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!privada.isEmpty() && QDir(privada).exists()) {
    return privada + "/controle-impressao-" + hash;
  }
  // A bare name lands in the temporary folder, shared by every user.
  return QString("controle-impressao-%1-%2").arg(::getuid()).arg(hash);
}

bool TocarCampainha(const QString& pasta, int esperaMs) {
  const QString nome = NomeCampainha(pasta);
  const QDeadlineTimer prazo(esperaMs);
  while (!prazo.hasExpired()) {
    QLocalSocket socket;
    socket.connectToServer(nome);
    // The floor of 1 ms keeps an expired deadline, whose remaining time is 0, from reaching the
    // wait.
    if (!socket.waitForConnected(static_cast<int>(std::max<qint64>(1, prazo.remainingTime())))) {
      // The running copy may not listen yet (it takes the lock first).
      QThread::msleep(100);
      continue;
    }
    socket.write(kPedido);
    if (!socket.waitForBytesWritten(static_cast<int>(std::max<qint64>(1, prazo.remainingTime())))) {
      return false;
    }
    QByteArray resposta;
    while (!resposta.contains('\n') &&
           socket.waitForReadyRead(static_cast<int>(std::max<qint64>(1, prazo.remainingTime())))) {
      resposta += socket.readAll();
    }
    // Exact match: a missing newline, extra bytes or a different line all give false.
    return resposta == kResposta;
  }
  return false;
}

TCampainha::TCampainha(QObject* parent) : QObject(parent) {}

bool TCampainha::Escutar(const QString& pasta) {
  const QString nome = NomeCampainha(pasta);
  FServidor = new QLocalServer(this);
  FServidor->setSocketOptions(QLocalServer::UserAccessOption);
  // Only the lock's holder gets here: a socket of that name is a leftover.
  QLocalServer::removeServer(nome);
  if (!FServidor->listen(nome)) {
    FErro = FServidor->errorString();
    return false;
  }
  connect(FServidor, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = FServidor->nextPendingConnection()) {
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        // A short request; anything longer or different is not ours.
        if (socket->bytesAvailable() > 64) {
          socket->abort();
          return;
        }
        // A partial line waits for the next readyRead, with its bytes kept up to the 64-byte
        // limit.
        if (!socket->canReadLine()) return;
        if (socket->readLine() == kPedido) {
          if (OnMostrar) OnMostrar();
          socket->write(kResposta);
          socket->flush();
        }
        // Any complete line ends the connection, and the disconnected signal then deletes the
        // socket.
        socket->disconnectFromServer();
      });
    }
  });
  return true;
}

}  // namespace pos::app
