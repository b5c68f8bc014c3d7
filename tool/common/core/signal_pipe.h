#pragma once

#include <initializer_list>

namespace qmx {

/// Signals handed to an event loop as bytes on a socket pair (the self-pipe): the handler
/// itself only writes the signal's number, and the loop watches the returned descriptor and
/// acts in its own time. One pair serves the whole process; later calls add signals to it.
/// With `once`, a signal's default action returns after its first delivery, so that a second
/// Ctrl-C ends a program that hangs.
/// Returns the end to watch for reading, or -1 when no pair could be made (nothing is caught).
int catchSignalsOnPipe(std::initializer_list<int> signalNumbers, bool once = false);

/// Takes one caught signal from `readEnd`: its number, or 0 when nothing could be read.
int takeCaughtSignal(int readEnd);

} // namespace qmx
