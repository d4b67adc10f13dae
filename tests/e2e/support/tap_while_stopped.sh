# Under a display: bash tap_while_stopped.sh TITLE_REGEX COMMAND...
# Starts COMMAND with its output in stdout.txt and stderr.txt, waits for its
# window to present frames and a second more, then stops the process, taps
# Escape through the X server and lets it go on: the press and the release
# then reach it together, between two frames. Exits with COMMAND's status (1
# if it does not present frames within 60 s or still runs 30 s after
# Escape).
. "$(dirname "$0")/frames.sh"
title=$1
shift
"$@" >stdout.txt 2>stderr.txt &
pid=$!
wait_for_frames $pid "$title" 60 || { kill $pid; exit 1; }
echo "frames shown"
sleep 1
kill -STOP $pid
timeout 10 xdotool key Escape || echo "xdotool key failed"
sleep 0.5
kill -CONT $pid
echo "Escape tapped"
wait_for_exit $pid 30 || exit 1
wait $pid
