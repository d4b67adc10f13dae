#!/usr/bin/env bash
# Runs a command with a display: the current one when DISPLAY is set and
# reachable, otherwise a private 1920x1080 Xvfb that is stopped again
# afterwards. With --force a private Xvfb is always used.
set -uo pipefail

force=0
if [ "${1:-}" = --force ]; then force=1; shift; fi

if [ $force -eq 0 ] && [ -n "${DISPLAY:-}" ]; then
  if ! command -v xdpyinfo >/dev/null 2>&1 || xdpyinfo >/dev/null 2>&1; then
    exec "$@"
  fi
fi

# Xvfb picks a free display number itself and reports it on a pipe, so
# several private servers can start at once without racing for a number.
# It runs in a session of its own: Ctrl-C at the terminal goes to the whole
# foreground process group, and the server must outlive the program it
# serves, which may take a moment to finish its files. (A background job of
# a script is never a group leader, so setsid starts Xvfb in place and $!
# is the server.)
numberfile=$(mktemp)
xvfb_log=$(mktemp)
# -noreset: by default the server resets when its last client leaves, and a
# program that connects during the reset is refused ("Failed to open
# display"), as a test started right after another's window closed was.
setsid Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$numberfile" >"$xvfb_log" 2>&1 &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null; wait $xvfb_pid 2>/dev/null; rm -f "$numberfile" "$xvfb_log"' EXIT
for _ in $(seq 200); do
  [ -s "$numberfile" ] && break
  kill -0 $xvfb_pid 2>/dev/null || { echo "with-xvfb: Xvfb did not start" >&2; exit 1; }
  sleep 0.05
done
[ -s "$numberfile" ] || { echo "with-xvfb: Xvfb did not report a display" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$numberfile")"
"$@"
status=$?
# When something failed, what the server said may be why (a refused
# client, a crash).
if [ $status -ne 0 ] && [ -s "$xvfb_log" ]; then
  echo "with-xvfb: the X server's last lines:" >&2
  tail -n 20 "$xvfb_log" >&2
fi
exit $status
