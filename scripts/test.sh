#!/usr/bin/env bash
# Builds everything (demo, tests, benchmarks, tools) and runs the test suite
# with a private X server for the window tests.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="${GLIMMERFALL_BUILD_DIR:-$top/build}"

"$top/scripts/deps.sh" test
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release \
  -DGLIMMERFALL_BUILD_TESTS=ON -DGLIMMERFALL_BUILD_BENCH=ON -DGLIMMERFALL_BUILD_TOOLS=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
cd "$build"
"$top/scripts/with-xvfb.sh" --force ctest --output-on-failure "$@"
