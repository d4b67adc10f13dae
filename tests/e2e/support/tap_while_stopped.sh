# Under a display: bash tap_while_stopped.sh TITLE_REGEX COMMAND...
# Starts COMMAND with its output in stdout.txt and stderr.txt, waits for its
# window and a second of frames, then stops the process, taps Escape through
# the X server and lets it go on: the press and the release then reach it
# together, between two frames. Exits with COMMAND's status (1 if it still
# runs 10 s later).
title=$1
shift
"$@" >stdout.txt 2>stderr.txt &
pid=$!
shown=0
until [ $SECONDS -gt 30 ]; do
  timeout 5 xdotool search --name "$title" >/dev/null 2>&1 && { shown=1; break; }
  sleep 0.1
done
[ $shown -eq 1 ] || { kill $pid; echo "no window titled $title"; exit 1; }
echo "window shown"
sleep 1
kill -STOP $pid
timeout 10 xdotool key Escape || echo "xdotool key failed"
sleep 0.5
kill -CONT $pid
echo "Escape tapped"
for _ in $(seq 100); do
  kill -0 $pid 2>/dev/null || break
  sleep 0.1
done
kill -0 $pid 2>/dev/null && { kill $pid; echo "still running after Escape"; exit 1; }
wait $pid
