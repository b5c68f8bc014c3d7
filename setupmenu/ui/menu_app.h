#pragma once

namespace qmx::setupmenu {

/// The whole program: the menu window beside its settings file, and the event loop until the
/// window closes. An error that escapes a handler is shown in a box and the menu goes on.
int runSetupMenu(int argc, char **argv);

} // namespace qmx::setupmenu
