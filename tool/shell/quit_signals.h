#pragma once

namespace qmx {

class TfrmMain;

/// Takes over SIGTERM (the end of a session), SIGHUP and SIGINT from now on: a signal that
/// arrives before `closeOnQuitSignals` waits for it. Each signal is taken over once: a second
/// one ends the process at once.
void catchQuitSignals();

/// Closes `window` when a caught signal arrives, as its close button would but without asking
/// about an unsaved table: when a session ends or a script stops the tool nobody is there to
/// answer. An unsaved table is written to a new file first (`saveRecoveryTable`), whose path
/// goes to standard error and the log; the settings are saved, as at every close. Tables an
/// earlier run saved that way and has not yet told about are named in the log now.
void closeOnQuitSignals(TfrmMain *window);

} // namespace qmx
