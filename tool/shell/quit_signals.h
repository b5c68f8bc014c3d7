#pragma once

class QWidget;

namespace qmx {

/// Takes over SIGTERM (the end of a session), SIGHUP and SIGINT from now on: a signal that
/// arrives before `closeOnQuitSignals` waits for it. Each signal is taken over once: a second
/// one ends the process at once, so a close that waits for an answer cannot hold up a logout.
void catchQuitSignals();

/// Closes `window` as its close button would when a caught signal arrives, so that the
/// settings are saved and unsaved work is asked about.
void closeOnQuitSignals(QWidget *window);

} // namespace qmx
