# Under a display: bash escape_after.sh SECONDS COMMAND...
# Starts COMMAND with its output in stdout.txt and stderr.txt, waits for the
# window titled "hi" to present frames and then SECONDS more, presses Escape
# through the X server, and exits with COMMAND's status (1 if it does not
# present frames within 60 s or still runs 30 s after Escape).
. "$(dirname "$0")/frames.sh"
delay=$1
shift
"$@" >stdout.txt 2>stderr.txt &
pid=$!
wait_for_frames $pid '^hi$' 60 || { kill $pid; exit 1; }
echo "frames shown"
sleep "$delay"
xdotool key Escape
wait_for_exit $pid 30 || exit 1
wait $pid
