#pragma once

#include <QHostAddress>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

// The board's side of the link for tests: a TCP server on a free loopback port that keeps the
// bytes it receives and sends what a test tells it to.
class FakeBoard
{
public:
    FakeBoard() { m_listening = m_server.listen(QHostAddress::LocalHost, 0); }

    bool listening() const { return m_listening; }
    int port() const { return m_server.serverPort(); }

    // Waits until the tool has connected; the accepted socket then collects what arrives.
    bool waitForClient(int timeoutMs = 5000)
    {
        if (!m_peer && !m_server.hasPendingConnections()) {
            QSignalSpy spy(&m_server, &QTcpServer::newConnection);
            if (!spy.wait(timeoutMs))
                return false;
        }
        if (!m_peer) {
            m_peer = m_server.nextPendingConnection();
            QObject::connect(m_peer, &QTcpSocket::readyRead,
                             [this] { m_received += m_peer->readAll(); });
        }
        return true;
    }

    // Waits until at least `count` bytes have arrived in all.
    bool waitForBytes(qsizetype count, int timeoutMs = 5000)
    {
        QSignalSpy spy(m_peer, &QTcpSocket::readyRead);
        while (m_received.size() < count) {
            if (!spy.wait(timeoutMs))
                return false;
        }
        return true;
    }

    void send(const QByteArray &bytes)
    {
        m_peer->write(bytes);
        m_peer->flush();
    }

    QTcpSocket *peer() const { return m_peer; }
    QByteArray &received() { return m_received; }

private:
    QTcpServer m_server;
    QTcpSocket *m_peer = nullptr;
    QByteArray m_received;
    bool m_listening = false;
};

// A port on which nothing listens: bound once, then released.
inline quint16 unusedLoopbackPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}
