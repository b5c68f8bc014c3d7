#include "signal_pipe.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

void (*currentHandler(int signalNumber))(int)
{
    struct sigaction now = {};
    ::sigaction(signalNumber, nullptr, &now);
    return now.sa_handler;
}

// A caught signal arrives as its number on the descriptor; with `once` the next one would take
// the default action again, without it the handler stays.
TEST(SignalPipe, CaughtSignalsArriveInOrderAndOnceRestoresTheDefault)
{
    const int readEnd = qmx::catchSignalsOnPipe({SIGUSR1});
    ASSERT_GE(readEnd, 0);
    EXPECT_EQ(qmx::catchSignalsOnPipe({SIGUSR2}, true), readEnd) << "one pair per process";

    ASSERT_EQ(std::raise(SIGUSR1), 0);
    ASSERT_EQ(std::raise(SIGUSR2), 0);
    EXPECT_EQ(qmx::takeCaughtSignal(readEnd), SIGUSR1);
    EXPECT_EQ(qmx::takeCaughtSignal(readEnd), SIGUSR2);

    EXPECT_NE(currentHandler(SIGUSR1), SIG_DFL);
    EXPECT_EQ(currentHandler(SIGUSR2), SIG_DFL);
    std::signal(SIGUSR1, SIG_DFL);
}

} // namespace
