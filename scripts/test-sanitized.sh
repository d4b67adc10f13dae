#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-asan/ and runs the test suite there with a private X server. Any
# address error, leak or undefined behaviour ends the process that hit it,
# so the test fails.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="${GLIMMERFALL_ASAN_BUILD_DIR:-$top/build-asan}"

"$top/scripts/deps.sh" test
# RelWithDebInfo: optimised enough that the ray-traced and live tests keep
# their pace under the sanitizer, with line numbers in the reports.
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGLIMMERFALL_SANITIZE=address,undefined \
  -DGLIMMERFALL_BUILD_TESTS=ON -DGLIMMERFALL_BUILD_BENCH=ON -DGLIMMERFALL_BUILD_TOOLS=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
cd "$build"
"$top/scripts/with-xvfb.sh" --force ctest --output-on-failure "$@"
