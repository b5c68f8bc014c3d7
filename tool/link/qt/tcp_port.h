#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QIODevice;

namespace qmx {

struct TcpModuleApi;

/// The TCP client socket of the link. The socket itself comes from the TCP module, which is
/// loaded at the first connection: the tool's start, and a run that never connects, do without
/// the network library. A module that cannot be loaded makes that connection fail with a
/// reason; nothing else changes.
class TcpPort : public QObject
{
    Q_OBJECT

public:
    enum State { Unconnected, Connecting, Connected, Closing };

    explicit TcpPort(QObject *parent = nullptr);
    ~TcpPort() override;

    /// For programs that link the module: use it instead of looking for its file.
    static void useModule(const TcpModuleApi *api);
    /// Where the tool looks for the module beside `programDir`, in order.
    static QStringList moduleCandidates(const QString &programDir);

    void connectToHost(const QString &host, quint16 port);
    void disconnectFromHost();
    void abort();
    bool flush();

    State state() const;
    /// The last error was the peer closing its end: an ordinary disconnection.
    bool remoteHostClosed() const;
    QString errorString() const;
    /// Why the module could not be loaded; empty once it is, or before it was needed.
    QString moduleError() const { return m_loadError; }
    QString peerName() const;

    qint64 bytesAvailable() const;
    qint64 bytesToWrite() const;
    QByteArray read(qint64 maxSize);
    QByteArray readAll();
    qint64 write(const char *data, qint64 size);

signals:
    void connected();
    void disconnected();
    /// A connection failed or broke; `remoteHostClosed` tells an ordinary end apart.
    void errorOccurred();
    void readyRead();
    void bytesWritten(qint64 bytes);

private:
    bool ensureSocket();

    const TcpModuleApi *m_api = nullptr;
    QIODevice *m_socket = nullptr;
    QString m_loadError;
};

} // namespace qmx
