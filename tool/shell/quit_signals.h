#pragma once

namespace qmx {

class TfrmMain;

/// Takes over SIGTERM (the end of a session), SIGHUP and SIGINT from now on: a signal that
/// arrives before `closeOnQuitSignals` waits for it. Each signal is taken over once: a second
/// one ends the process at once.
void catchQuitSignals();

/// Closes `window` when a caught signal arrives, as its close button would but without asking
/// about an unsaved table: when a session ends or a script stops the tool nobody is there to
/// answer, and the rows go as they would with any ended program. The settings are saved, as at
/// every close.
void closeOnQuitSignals(TfrmMain *window);

} // namespace qmx
