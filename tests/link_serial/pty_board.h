#pragma once

// The board's end of a serial line for tests: the master side of a pseudo-terminal. The tool
// opens the slave path as its serial device; what it writes collects here, and what a test
// sends arrives there. Closing the master is what a pulled USB adapter looks like to the tool.

#include <QByteArray>
#include <QSocketNotifier>
#include <QString>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

class PtyBoard
{
public:
    PtyBoard()
    {
        m_fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (m_fd < 0 || ::grantpt(m_fd) != 0 || ::unlockpt(m_fd) != 0)
            return;
        m_slavePath = QString::fromLocal8Bit(::ptsname(m_fd));
        m_reader = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
        QObject::connect(m_reader.get(), &QSocketNotifier::activated, m_reader.get(),
                         [this] { readAvailable(); });
        m_writer = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Write);
        m_writer->setEnabled(false);
        QObject::connect(m_writer.get(), &QSocketNotifier::activated, m_writer.get(),
                         [this] { writePending(); });
        m_relisten = std::make_unique<QTimer>();
        m_relisten->setSingleShot(true);
        m_relisten->setInterval(kRelistenMs);
        QObject::connect(m_relisten.get(), &QTimer::timeout, m_relisten.get(), [this] {
            if (m_reader)
                m_reader->setEnabled(true);
        });
    }
    ~PtyBoard() { pull(); }
    PtyBoard(const PtyBoard &) = delete;
    PtyBoard &operator=(const PtyBoard &) = delete;

    bool isOpen() const { return m_fd >= 0 && !m_slavePath.isEmpty(); }
    QString slavePath() const { return m_slavePath; }
    int masterFd() const { return m_fd; }

    /// Queues `bytes` for the tool; they go out as fast as the tool's side takes them (a pseudo-
    /// terminal holds only a few kilobytes).
    void send(const QByteArray &bytes)
    {
        m_pending += bytes;
        writePending();
    }
    bool sendingDone() const { return m_pending.isEmpty(); }

    /// Everything the tool has written so far.
    QByteArray &received() { return m_received; }

    /// Runs the event loop until `count` bytes have arrived in all.
    bool waitForBytes(qsizetype count, int timeoutMs = 5000)
    {
        return QTest::qWaitFor([&] { return m_received.size() >= count; }, timeoutMs);
    }

    /// The adapter pulled out: the master closes and the tool's port loses its device.
    void pull()
    {
        m_relisten.reset();
        m_reader.reset();
        m_writer.reset();
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    void readAvailable()
    {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n > 0) {
                m_received.append(buffer, static_cast<qsizetype>(n));
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            // EAGAIN: all read. EIO: the tool does not have its side open (yet, or any more);
            // the master stays readable then, so listen again a little later.
            if (n < 0 && errno != EAGAIN) {
                m_reader->setEnabled(false);
                m_relisten->start();
            }
            return;
        }
    }

    void writePending()
    {
        while (!m_pending.isEmpty()) {
            const ssize_t n =
                ::write(m_fd, m_pending.constData(), static_cast<size_t>(m_pending.size()));
            if (n > 0) {
                m_pending.remove(0, static_cast<qsizetype>(n));
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno == EAGAIN) {
                m_writer->setEnabled(true);
                return;
            }
            m_pending.clear();
        }
        if (m_writer)
            m_writer->setEnabled(false);
    }

    static constexpr int kRelistenMs = 20;

    int m_fd = -1;
    QString m_slavePath;
    std::unique_ptr<QTimer> m_relisten;
    std::unique_ptr<QSocketNotifier> m_reader;
    std::unique_ptr<QSocketNotifier> m_writer;
    QByteArray m_pending;
    QByteArray m_received;
};
