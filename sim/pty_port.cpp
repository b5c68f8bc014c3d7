#include "pty_port.h"

#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace qmx::sim {

PtyPort::PtyPort(QObject *parent) : QObject(parent)
{
    m_peerTimer.setInterval(50);
    connect(&m_peerTimer, &QTimer::timeout, this, &PtyPort::checkPeer);
}

PtyPort::~PtyPort()
{
    pull();
}

bool PtyPort::open(const QString &linkPath, QString *error)
{
    const int fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        *error = QStringLiteral("posix_openpt: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    const char *name = (::grantpt(fd) == 0 && ::unlockpt(fd) == 0) ? ::ptsname(fd) : nullptr;
    if (!name) {
        *error = QStringLiteral("pseudo-terminal: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        ::close(fd);
        return false;
    }
    m_slavePath = QString::fromLocal8Bit(name);
    // Termios requests on the master act on the slave: raw, so no byte is translated or echoed
    // before the tool sets its own line settings.
    termios settings{};
    if (::tcgetattr(fd, &settings) == 0) {
        ::cfmakeraw(&settings);
        ::tcsetattr(fd, TCSANOW, &settings);
    }
    // Opening and closing the slave once puts the master into its hang-up state, which is how
    // "nobody has the port open" shows; until then writes would queue up for the first reader.
    const int slave = ::open(name, O_RDWR | O_NOCTTY);
    if (slave >= 0)
        ::close(slave);
    m_fd = fd;

    if (!linkPath.isEmpty()) {
        const QFileInfo existing(linkPath);
        if (existing.isSymLink())
            QFile::remove(linkPath);
        if (!QFile::link(m_slavePath, linkPath)) {
            *error = QStringLiteral("cannot create the link %1").arg(linkPath);
            pull();
            return false;
        }
        m_linkPath = linkPath;
    }
    m_readNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &PtyPort::onReadable);
    m_writeNotifier = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &PtyPort::onWritable);
    checkPeer();
    return true;
}

void PtyPort::pull()
{
    if (m_fd < 0)
        return;
    m_peerTimer.stop();
    delete m_readNotifier;
    m_readNotifier = nullptr;
    delete m_writeNotifier;
    m_writeNotifier = nullptr;
    ::close(m_fd);
    m_fd = -1;
    m_pending.clear();
    if (!m_linkPath.isEmpty()) {
        QFile::remove(m_linkPath);
        m_linkPath.clear();
    }
}

bool PtyPort::peerPresent() const
{
    if (m_fd < 0)
        return false;
    pollfd p{m_fd, POLLOUT, 0};
    return ::poll(&p, 1, 0) >= 0 && (p.revents & POLLHUP) == 0;
}

void PtyPort::checkPeer()
{
    if (m_fd < 0)
        return;
    const bool present = peerPresent();
    // A hung-up master is always "readable" (EIO): listen only while a peer is there, and
    // look for one on a slow timer otherwise.
    m_readNotifier->setEnabled(present);
    if (present)
        m_peerTimer.stop();
    else
        m_peerTimer.start();
}

void PtyPort::onReadable()
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n > 0) {
            emit bytesReceived(QByteArray(buffer, static_cast<qsizetype>(n)));
            if (m_fd < 0) // pulled by a command the bytes carried
                return;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return;
        // EIO: the last peer closed the slave.
        m_pending.clear();
        if (m_writeNotifier)
            m_writeNotifier->setEnabled(false);
        checkPeer();
        return;
    }
}

void PtyPort::write(const QByteArray &bytes)
{
    if (m_fd < 0 || !peerPresent())
        return;
    m_pending += bytes;
    onWritable();
}

void PtyPort::onWritable()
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
            m_writeNotifier->setEnabled(true);
            return;
        }
        m_pending.clear();
        break;
    }
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(false);
}

} // namespace qmx::sim
