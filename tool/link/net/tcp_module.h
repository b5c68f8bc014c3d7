#pragma once

#include <QtGlobal>

class QIODevice;
class QObject;
class QString;

namespace qmx {

/// What the TCP module offers: a client socket, made and driven through these functions, read
/// and written as the `QIODevice` it is. The tool loads the module when it first connects, so
/// that its start does not wait for the network library; the companion and the tests link it.
struct TcpModuleApi
{
    /// Changes whenever a member is added, moved or changes its meaning.
    static constexpr int kVersion = 1;
    int version = kVersion;

    enum State : int { Unconnected, Connecting, Connected, Closing };

    QIODevice *(*create)(QObject *parent) = nullptr;
    void (*connectToHost)(QIODevice *socket, const QString &host, quint16 port) = nullptr;
    void (*disconnectFromHost)(QIODevice *socket) = nullptr;
    void (*abort)(QIODevice *socket) = nullptr;
    bool (*flush)(QIODevice *socket) = nullptr;
    State (*state)(const QIODevice *socket) = nullptr;
    /// Whether the last error was the peer closing its end (an ordinary end, not a failure).
    bool (*remoteHostClosed)(const QIODevice *socket) = nullptr;
    QString (*peerName)(const QIODevice *socket) = nullptr;
};

} // namespace qmx

/// The module's one entry point.
extern "C" Q_DECL_EXPORT const qmx::TcpModuleApi *qmxTcpModuleApi();
