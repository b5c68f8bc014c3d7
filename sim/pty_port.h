#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

class QSocketNotifier;

namespace qmx::sim {

/// The board's serial line: the master side of a pseudo-terminal in raw mode. The tool opens
/// the slave path like any serial device. While no program has the slave open nothing is
/// written, so a tool that opens the port later never reads stale reports.
class PtyPort : public QObject
{
    Q_OBJECT
public:
    explicit PtyPort(QObject *parent = nullptr);
    ~PtyPort() override;

    /// Creates the pseudo-terminal; `linkPath`, when not empty, becomes a symbolic link to the
    /// slave (an existing symbolic link there is replaced, any other file is left alone).
    bool open(const QString &linkPath, QString *error);
    /// Closes the master as a pulled USB adapter would vanish, and removes the link.
    void pull();

    bool isOpen() const { return m_fd >= 0; }
    bool peerPresent() const;
    QString slavePath() const { return m_slavePath; }

    /// Writes what the peer can take now and keeps the rest for later; drops the bytes when no
    /// peer has the slave open.
    void write(const QByteArray &bytes);

signals:
    void bytesReceived(const QByteArray &bytes);

private:
    void onReadable();
    void onWritable();
    void checkPeer();

    int m_fd = -1;
    QString m_slavePath;
    QString m_linkPath;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    QByteArray m_pending;
    QTimer m_peerTimer; ///< polls for a peer while none has the slave open
};

} // namespace qmx::sim
