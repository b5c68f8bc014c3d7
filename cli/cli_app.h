#pragma once

namespace qmx::cli {

/// The whole qmx5 program: picks the command from the first argument and runs it. Returns the
/// exit status.
int runCli(int argc, char **argv);

} // namespace qmx::cli
