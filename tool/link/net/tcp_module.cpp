#include "tcp_module.h"

#include <QTcpSocket>

namespace {

QTcpSocket *asSocket(QIODevice *device)
{
    return static_cast<QTcpSocket *>(device);
}

const QTcpSocket *asSocket(const QIODevice *device)
{
    return static_cast<const QTcpSocket *>(device);
}

qmx::TcpModuleApi::State stateOf(const QIODevice *device)
{
    switch (asSocket(device)->state()) {
    case QAbstractSocket::HostLookupState:
    case QAbstractSocket::ConnectingState:
        return qmx::TcpModuleApi::Connecting;
    case QAbstractSocket::ConnectedState:
        return qmx::TcpModuleApi::Connected;
    case QAbstractSocket::ClosingState:
        return qmx::TcpModuleApi::Closing;
    default:
        return qmx::TcpModuleApi::Unconnected;
    }
}

const qmx::TcpModuleApi kApi = [] {
    qmx::TcpModuleApi api;
    api.create = [](QObject *parent) -> QIODevice * { return new QTcpSocket(parent); };
    api.connectToHost = [](QIODevice *device, const QString &host, quint16 port) {
        asSocket(device)->connectToHost(host, port);
    };
    api.disconnectFromHost = [](QIODevice *device) { asSocket(device)->disconnectFromHost(); };
    api.abort = [](QIODevice *device) { asSocket(device)->abort(); };
    api.flush = [](QIODevice *device) { return asSocket(device)->flush(); };
    api.state = &stateOf;
    api.remoteHostClosed = [](const QIODevice *device) {
        return asSocket(device)->error() == QAbstractSocket::RemoteHostClosedError;
    };
    api.peerName = [](const QIODevice *device) { return asSocket(device)->peerName(); };
    return api;
}();

} // namespace

const qmx::TcpModuleApi *qmxTcpModuleApi()
{
    return &kApi;
}
