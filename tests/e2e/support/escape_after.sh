# Under a display: bash escape_after.sh SECONDS COMMAND...
# Starts COMMAND with its output in stdout.txt and stderr.txt, waits for the
# window titled "hi" and then SECONDS more, presses Escape through the X
# server, and exits with COMMAND's status (1 if it still runs 10 s later).
delay=$1
shift
"$@" >stdout.txt 2>stderr.txt &
pid=$!
for _ in $(seq 100); do
  xdotool search --name '^hi$' >/dev/null 2>&1 && break
  sleep 0.1
done
sleep "$delay"
xdotool key Escape
for _ in $(seq 100); do
  kill -0 $pid 2>/dev/null || break
  sleep 0.1
done
kill -0 $pid 2>/dev/null && { kill $pid; echo "still running after Escape"; exit 1; }
wait $pid
