#!/usr/bin/env bash
# Runs a command with a display: the current one when DISPLAY is set and
# reachable, otherwise a private 1920x1080 Xvfb on a free display number that
# is stopped again afterwards. With --force a private Xvfb is always used.
set -uo pipefail

force=0
if [ "${1:-}" = --force ]; then force=1; shift; fi

if [ $force -eq 0 ] && [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec "$@"
fi
if [ $force -eq 0 ] && [ -n "${DISPLAY:-}" ] && ! command -v xdpyinfo >/dev/null 2>&1; then
  exec "$@"
fi

number=99
while [ -e "/tmp/.X${number}-lock" ] || [ -e "/tmp/.X11-unix/X${number}" ]; do
  number=$((number + 1))
done
Xvfb ":$number" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null; wait $xvfb_pid 2>/dev/null' EXIT
for _ in $(seq 100); do
  [ -e "/tmp/.X11-unix/X${number}" ] && break
  sleep 0.1
done
export DISPLAY=":$number"
"$@"
