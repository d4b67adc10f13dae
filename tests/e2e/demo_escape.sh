# Escape pressed through the X server ends the demo with 255 and no greeting.
. "$(dirname "$0")/lib.sh"
cd "$work"
cat >press.sh <<'INNER'
"$1" >stdout.txt 2>stderr.txt &
pid=$!
for _ in $(seq 100); do
  xdotool search --name '^hi$' >/dev/null 2>&1 && break
  sleep 0.1
done
sleep 1
xdotool key Escape
for _ in $(seq 100); do
  kill -0 $pid 2>/dev/null || break
  sleep 0.1
done
kill -0 $pid 2>/dev/null && { kill $pid; echo "still running after Escape"; exit 1; }
wait $pid
INNER
"$with_xvfb" timeout 60 bash press.sh "$demo"
status=$?
echo "exit status $status"
[ $status -eq 255 ] || { cat stderr.txt >&2; fail "exit status $status, want 255"; }
[ ! -s stdout.txt ] || { cat stdout.txt >&2; fail "printed something on Escape"; }
echo PASS
