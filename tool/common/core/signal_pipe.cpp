#include "signal_pipe.h"

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace qmx {

namespace {

int g_ends[2] = {-1, -1};

void onSignal(int signalNumber)
{
    const char byte = static_cast<char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(g_ends[1], &byte, 1);
}

} // namespace

int catchSignalsOnPipe(std::initializer_list<int> signalNumbers, bool once)
{
    if (g_ends[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_ends) != 0) {
        g_ends[0] = g_ends[1] = -1;
        return -1;
    }
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = static_cast<int>(SA_RESTART | (once ? SA_RESETHAND : 0u));
    for (int signalNumber : signalNumbers)
        ::sigaction(signalNumber, &action, nullptr);
    return g_ends[0];
}

int takeCaughtSignal(int readEnd)
{
    unsigned char byte = 0;
    return ::read(readEnd, &byte, 1) == 1 ? byte : 0;
}

} // namespace qmx
