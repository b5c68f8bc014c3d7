#include "quit_signals.h"

#include "Q_main.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace qmx {

namespace {

// The handler may only write to a descriptor; the event loop reads the other end.
int g_quitWriteEnd = -1;
int g_quitReadEnd = -1;

void onQuitSignal(int signalNumber)
{
    const char byte = static_cast<char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(g_quitWriteEnd, &byte, 1);
}

} // namespace

void catchQuitSignals()
{
    int ends[2];
    if (g_quitWriteEnd >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return;
    g_quitWriteEnd = ends[0];
    g_quitReadEnd = ends[1];

    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = static_cast<int>(SA_RESTART | SA_RESETHAND);
    for (int signalNumber : {SIGTERM, SIGHUP, SIGINT})
        ::sigaction(signalNumber, &action, nullptr);
}

void closeOnQuitSignals(TfrmMain *window)
{
    if (g_quitReadEnd < 0)
        return;
    auto *notifier = new QSocketNotifier(g_quitReadEnd, QSocketNotifier::Read, window);
    QObject::connect(notifier, &QSocketNotifier::activated, window, [window] {
        char byte = 0;
        if (::read(g_quitReadEnd, &byte, 1) != 1)
            return;
        window->SetTableModified(false);
        window->close();
    });
}

} // namespace qmx
