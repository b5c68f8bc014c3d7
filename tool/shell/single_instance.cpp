#include "single_instance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <sys/socket.h>
#include <unistd.h>

namespace qmx {

namespace {

// A running copy answers a local connection at once; a copy that does not is as good as gone.
constexpr int kAnswerMs = 2000;

// Only a copy run by this user may send this one away: the socket's server must be this user.
bool servedByThisUser(const QLocalSocket &socket)
{
    ucred peer{};
    socklen_t length = sizeof peer;
    return ::getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer,
                        &length) == 0 &&
           peer.uid == ::getuid();
}

} // namespace

SingleInstance::SingleInstance(const QString &serverName, QObject *parent)
    : QObject(parent), m_path(socketPathFor(serverName))
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::serverNameFor(const QString &title)
{
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = QString::number(::getuid());
    return title + QLatin1Char('-') + user;
}

QString SingleInstance::socketPathFor(const QString &serverName)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return folder.isEmpty() ? QString() : QDir(folder).filePath(serverName);
}

bool SingleInstance::isPrimary() const
{
    return m_server && m_server->isListening();
}

bool SingleInstance::notifyRunningCopy() const
{
    QLocalSocket socket;
    socket.connectToServer(m_path);
    if (!socket.waitForConnected(kAnswerMs) || !servedByThisUser(socket))
        return false;
    socket.write("raise\n");
    socket.waitForBytesWritten(kAnswerMs);
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::listen()
{
    delete m_server;
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *peer = m_server->nextPendingConnection()) {
            peer->disconnectFromServer();
            peer->deleteLater();
            emit raiseRequested();
        }
    });
    if (m_server->listen(m_path))
        return true;
    // Nobody answered, so a socket file left by a crashed copy is in the way; only one of this
    // user's is taken away.
    const QFileInfo old(m_path);
    if (m_server->serverError() != QAbstractSocket::AddressInUseError || !old.exists() ||
        old.ownerId() != ::getuid() || !QLocalServer::removeServer(m_path))
        return false;
    return m_server->listen(m_path);
}

bool SingleInstance::claim()
{
    if (isPrimary())
        return true;
    if (m_path.isEmpty())
        return true;
    if (notifyRunningCopy())
        return false;
    listen();
    return true;
}

} // namespace qmx
