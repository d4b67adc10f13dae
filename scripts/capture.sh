#!/usr/bin/env bash
# Renders the demo offline into PNG frames, a WAV soundtrack and, with
# --video, an MP4 (glimmerfall-capture --help lists the options). Builds the
# tool, runs it from assets/ where the music lives, and under a private Xvfb
# when there is no display. Relative paths in --out and --video are taken
# from the folder this is called from. GLIMMERFALL_BUILD_DIR picks the build
# folder (default build/).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${GLIMMERFALL_BUILD_DIR:-$top/build}
here=$(pwd)

# --help and --version answer at once: no packages, no build when the tool
# is there, no X server.
for arg in "$@"; do
  case "$arg" in
    --help | -h | --version)
      if [ ! -x "$build/glimmerfall-capture" ]; then
        cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
        cmake --build "$build" --target glimmerfall-capture -j"$(nproc)" >/dev/null
      fi
      exec "$build/glimmerfall-capture" "$arg"
      ;;
  esac
done

wants_video=0
args=()
# An empty path stays empty, so the tool refuses it instead of writing into
# the caller's folder.
absolute() {
  case "$1" in
    "" | /*) printf '%s' "$1" ;;
    *) printf '%s/%s' "$here" "$1" ;;
  esac
}
while [ $# -gt 0 ]; do
  case "$1" in
    --out | --video)
      [ "$1" = --video ] && wants_video=1
      if [ $# -ge 2 ]; then
        args+=("$1" "$(absolute "$2")")
        shift 2
      else
        args+=("$1")
        shift
      fi
      ;;
    --out=* | --video=*)
      [ "${1%%=*}" = --video ] && wants_video=1
      args+=("${1%%=*}=$(absolute "${1#*=}")")
      shift
      ;;
    *)
      args+=("$1")
      shift
      ;;
  esac
done

if [ $wants_video -eq 1 ]; then
  "$top/scripts/deps.sh" video
else
  "$top/scripts/deps.sh" run
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release \
    -DGLIMMERFALL_BUILD_TESTS=OFF -DGLIMMERFALL_BUILD_BENCH=OFF -DGLIMMERFALL_BUILD_TOOLS=OFF >/dev/null
fi
cmake --build "$build" --target glimmerfall-capture -j"$(nproc)" >/dev/null

cd "$top/assets"
if [ -n "${DISPLAY:-}" ]; then
  exec "$build/glimmerfall-capture" "${args[@]}"
fi
echo "No display found: capturing under Xvfb." >&2
exec "$top/scripts/with-xvfb.sh" --force "$build/glimmerfall-capture" "${args[@]}"
