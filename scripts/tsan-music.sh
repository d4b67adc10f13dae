#!/usr/bin/env bash
# Builds the library and tests with ThreadSanitizer in build-tsan/ and runs
# the music tests and the fade step there; any reported race fails the run.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build-tsan"

"$top/scripts/deps.sh" test
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGLIMMERFALL_SANITIZE=thread \
  -DGLIMMERFALL_BUILD_BENCH=OFF -DGLIMMERFALL_BUILD_TOOLS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"
cd "$build"
TSAN_OPTIONS="halt_on_error=1 suppressions=$top/tests/support/tsan_llvmpipe.supp ${TSAN_OPTIONS:-}" \
  "$top/scripts/with-xvfb.sh" --force ctest --output-on-failure -R '^(Music|FadeStep)|e2e\.music_demo' "$@"
