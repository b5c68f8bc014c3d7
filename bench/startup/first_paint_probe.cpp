// Preloaded into a program under measurement (LD_PRELOAD): once the first window has been
// painted, writes "<CLOCK_MONOTONIC ns> <VmRSS kB>" to the descriptor named by
// QMX_PROBE_FD and ends the process at once.

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace {

long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine())
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

void report()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long ns = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
    char line[64];
    const int length = std::snprintf(line, sizeof line, "%lld %ld\n", ns, residentKb());
    const int fd = std::atoi(std::getenv("QMX_PROBE_FD"));
    [[maybe_unused]] const ssize_t written = ::write(fd, line, static_cast<size_t>(length));
    std::_Exit(0);
}

class FirstPaint : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A window paints all its widgets and flushes them to the screen in one pass; what
        // runs next in the event loop comes after that pass.
        if (!m_seen && event->type() == QEvent::Paint && watched->isWidgetType()) {
            m_seen = true;
            QTimer::singleShot(0, &report);
        }
        return false;
    }

private:
    bool m_seen = false;
};

void installProbe()
{
    if (!std::getenv("QMX_PROBE_FD"))
        return;
    QCoreApplication::instance()->installEventFilter(new FirstPaint);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installProbe)
