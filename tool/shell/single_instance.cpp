#include "single_instance.h"

#include <QDir>
#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace qmx {

namespace {

// The local socket is served with the system's calls, not the network library: the first
// window should not wait for that library to load.

bool addressFor(const QByteArray &path, sockaddr_un *address)
{
    *address = sockaddr_un{};
    address->sun_family = AF_UNIX;
    if (path.isEmpty() || static_cast<size_t>(path.size()) >= sizeof address->sun_path)
        return false;
    std::memcpy(address->sun_path, path.constData(), static_cast<size_t>(path.size()));
    return true;
}

sockaddr *asSockaddr(sockaddr_un *address)
{
    return reinterpret_cast<sockaddr *>(address);
}

} // namespace

SingleInstance::SingleInstance(QString serverName, QObject *parent)
    : QObject(parent), m_path(QFile::encodeName(QDir::temp().filePath(serverName)))
{
}

SingleInstance::~SingleInstance()
{
    if (m_listener < 0)
        return;
    delete m_notifier;
    ::close(m_listener);
    ::unlink(m_path.constData());
}

QString SingleInstance::serverNameFor(const QString &title)
{
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = QString::number(::getuid());
    return title + QLatin1Char('-') + user;
}

bool SingleInstance::notifyRunningCopy() const
{
    sockaddr_un address;
    if (!addressFor(m_path, &address))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool answered = ::connect(fd, asSockaddr(&address), sizeof address) == 0 || errno == EAGAIN;
    // Only a copy run by this user may send this one away: anybody can make a socket in the
    // temporary folder.
    ucred peer{};
    socklen_t length = sizeof peer;
    if (answered &&
        (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::getuid()))
        answered = false;
    if (answered) {
        static const char kRaise[] = "raise\n";
        [[maybe_unused]] const ssize_t sent = ::send(fd, kRaise, sizeof kRaise - 1, MSG_NOSIGNAL);
    }
    ::close(fd);
    return answered;
}

bool SingleInstance::listen()
{
    sockaddr_un address;
    if (!addressFor(m_path, &address))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // The socket file takes this mode when it is bound: other users cannot connect.
    ::fchmod(fd, S_IRUSR | S_IWUSR);
    if (::bind(fd, asSockaddr(&address), sizeof address) != 0) {
        // Nobody answered, so a socket file left by a crashed copy is in the way.
        struct stat old
        {
        };
        const bool staleSocket = errno == EADDRINUSE && ::lstat(m_path.constData(), &old) == 0 &&
                                 S_ISSOCK(old.st_mode) && old.st_uid == ::getuid();
        if (!staleSocket || ::unlink(m_path.constData()) != 0 ||
            ::bind(fd, asSockaddr(&address), sizeof address) != 0) {
            ::close(fd);
            return false;
        }
    }
    if (::listen(fd, 8) != 0) {
        ::close(fd);
        ::unlink(m_path.constData());
        return false;
    }
    m_listener = fd;
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SingleInstance::acceptPending);
    return true;
}

void SingleInstance::acceptPending()
{
    for (;;) {
        const int peer = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        ::close(peer);
        emit raiseRequested();
    }
}

bool SingleInstance::claim()
{
    if (isPrimary())
        return true;
    if (notifyRunningCopy())
        return false;
    listen();
    return true;
}

} // namespace qmx
