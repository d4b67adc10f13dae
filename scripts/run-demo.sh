#!/usr/bin/env bash
# Builds the demo and runs it from the folder that holds its music.
# GLIMMERFALL_BUILD_DIR picks the build folder (default build/).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${GLIMMERFALL_BUILD_DIR:-$top/build}

"$top/scripts/deps.sh" run
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release \
  -DGLIMMERFALL_BUILD_TESTS=OFF -DGLIMMERFALL_BUILD_BENCH=OFF -DGLIMMERFALL_BUILD_TOOLS=OFF >/dev/null
cmake --build "$build" --target glimmerfall -j"$(nproc)"

# OpenMP's threads sleep between parallel regions instead of spinning: the
# software renderer's threads and the X server draw between them, and on a
# two-core machine spinning workers take their time (gambit live: about 30
# frames a second instead of about 26). An OMP_WAIT_POLICY of your own is
# kept.
export OMP_WAIT_POLICY="${OMP_WAIT_POLICY:-passive}"

cd "$top/assets"
if [ -n "${DISPLAY:-}" ]; then
  exec "$build/glimmerfall" "$@"
fi
echo "No display found: running the demo under Xvfb."
exec "$top/scripts/with-xvfb.sh" --force "$build/glimmerfall" "$@"
