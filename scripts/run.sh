#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds, and starts the main job.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
exec build/release/cli/qmx5 --help
