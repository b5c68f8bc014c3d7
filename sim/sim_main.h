#pragma once

namespace qmx::sim {

/// The whole qmx5-sim program: parses the command line, runs the board until "quit", SIGINT
/// or SIGTERM, writes the flash table on the way out. Returns the exit status.
int runSimulator(int argc, char **argv);

} // namespace qmx::sim
