#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds everything and runs every test.
# Usage: scripts/test.sh [preset]   (preset: ci (default), dev, asan, release)
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-ci}

bash scripts/setup.sh
cmake --preset "$preset"
cmake --build --preset "$preset" -j "$(nproc)"
ctest --preset "$preset" -j "$(nproc)"
# Every parser's fuzz target, briefly on its seed corpus (its own clang build, build/fuzz).
[[ $preset != ci ]] || FUZZ_JOBS=$(nproc) bash scripts/fuzz.sh 5
# The Debian package of this build, and its checks (a sanitizer build is no package).
[[ $preset == asan ]] || bash scripts/check-package.sh "build/$preset"
