#include "tcp_port.h"

#include "tcp_module.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QIODevice>
#include <QLibrary>
#include <QLoggingCategory>

namespace qmx {

namespace {

// The files the tool uses are reported under one name (`QT_LOGGING_RULES="qmx.files.info=true"`).
Q_LOGGING_CATEGORY(lcModuleFiles, "qmx.files", QtWarningMsg)

// `state()` hands the module's state on as it is.
static_assert(int(TcpPort::Unconnected) == TcpModuleApi::Unconnected &&
              int(TcpPort::Connecting) == TcpModuleApi::Connecting &&
              int(TcpPort::Connected) == TcpModuleApi::Connected &&
              int(TcpPort::Closing) == TcpModuleApi::Closing);

const TcpModuleApi *g_linkedModule = nullptr;

constexpr char kModuleFile[] = "libqmx5e-tcp.so";
// An installed copy keeps its modules in <prefix>/lib/qmx5e, its program in <prefix>/bin.
constexpr char kInstalledModuleDir[] = "../lib/qmx5e";

struct LoadedModule
{
    const TcpModuleApi *api = nullptr;
    QString error;
};

// Loaded once per process and kept: sockets made by it may live as long as the process.
const LoadedModule &loadedModule()
{
    static const LoadedModule module = [] {
        LoadedModule result;
        QStringList reasons;
        for (const QString &path :
             TcpPort::moduleCandidates(QCoreApplication::applicationDirPath())) {
            if (!QFileInfo::exists(path))
                continue;
            QLibrary library(path);
            using Entry = const TcpModuleApi *(*)();
            const auto entry = reinterpret_cast<Entry>(library.resolve("qmxTcpModuleApi"));
            if (!entry) {
                reasons << library.errorString();
                continue;
            }
            const TcpModuleApi *api = entry();
            if (!api || api->version != TcpModuleApi::kVersion) {
                reasons << QStringLiteral("%1 is of another version").arg(path);
                continue;
            }
            result.api = api;
            qCInfo(lcModuleFiles).noquote() << "tcp module:" << path;
            return result;
        }
        result.error =
            QStringLiteral("the TCP module (%1) could not be loaded: %2")
                .arg(QString::fromLatin1(kModuleFile),
                     reasons.isEmpty() ? QStringLiteral("not found") : reasons.join(u"; "));
        // The window can only say "Socket Error!"; the reason goes to the error output.
        qCWarning(lcModuleFiles).noquote() << result.error;
        return result;
    }();
    return module;
}

} // namespace

TcpPort::TcpPort(QObject *parent) : QObject(parent) {}

TcpPort::~TcpPort() = default;

void TcpPort::useModule(const TcpModuleApi *api)
{
    g_linkedModule = api;
}

QStringList TcpPort::moduleCandidates(const QString &programDir)
{
    const QDir dir(programDir);
    return {dir.filePath(QString::fromLatin1(kModuleFile)),
            QDir::cleanPath(dir.filePath(QString::fromLatin1(kInstalledModuleDir) +
                                         QLatin1Char('/') + QString::fromLatin1(kModuleFile)))};
}

bool TcpPort::ensureSocket()
{
    if (m_socket)
        return true;
    if (!m_api) {
        if (g_linkedModule) {
            m_api = g_linkedModule;
        } else {
            const LoadedModule &module = loadedModule();
            m_api = module.api;
            m_loadError = module.error;
        }
    }
    if (!m_api)
        return false;
    m_socket = m_api->create(this);
    // The socket's own signals are those of the network library, named here by their text.
    connect(m_socket, SIGNAL(connected()), this, SIGNAL(connected()));
    connect(m_socket, SIGNAL(disconnected()), this, SIGNAL(disconnected()));
    connect(m_socket, SIGNAL(errorOccurred(QAbstractSocket::SocketError)), this,
            SIGNAL(errorOccurred()));
    connect(m_socket, &QIODevice::readyRead, this, &TcpPort::readyRead);
    connect(m_socket, &QIODevice::bytesWritten, this, &TcpPort::bytesWritten);
    return true;
}

void TcpPort::connectToHost(const QString &host, quint16 port)
{
    if (ensureSocket()) {
        m_api->connectToHost(m_socket, host, port);
        return;
    }
    // As a socket reports a failed attempt: afterwards, from the event loop.
    QMetaObject::invokeMethod(this, &TcpPort::errorOccurred, Qt::QueuedConnection);
}

void TcpPort::disconnectFromHost()
{
    if (m_socket)
        m_api->disconnectFromHost(m_socket);
}

void TcpPort::abort()
{
    if (m_socket)
        m_api->abort(m_socket);
}

bool TcpPort::flush()
{
    return m_socket && m_api->flush(m_socket);
}

TcpPort::State TcpPort::state() const
{
    return m_socket ? static_cast<State>(m_api->state(m_socket)) : Unconnected;
}

bool TcpPort::remoteHostClosed() const
{
    return m_socket && m_api->remoteHostClosed(m_socket);
}

QString TcpPort::errorString() const
{
    return m_socket ? m_socket->errorString() : m_loadError;
}

QString TcpPort::peerName() const
{
    return m_socket ? m_api->peerName(m_socket) : QString();
}

qint64 TcpPort::bytesAvailable() const
{
    return m_socket ? m_socket->bytesAvailable() : 0;
}

qint64 TcpPort::bytesToWrite() const
{
    return m_socket ? m_socket->bytesToWrite() : 0;
}

QByteArray TcpPort::read(qint64 maxSize)
{
    return m_socket ? m_socket->read(maxSize) : QByteArray();
}

QByteArray TcpPort::readAll()
{
    return m_socket ? m_socket->readAll() : QByteArray();
}

qint64 TcpPort::write(const char *data, qint64 size)
{
    return m_socket ? m_socket->write(data, size) : -1;
}

} // namespace qmx
