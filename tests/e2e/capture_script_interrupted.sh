# Ctrl-C on the capture wrapper without a display, as a terminal sends it: to
# the whole foreground process group. The private X server must not be in
# that group, so the capture finishes the frame in hand, closes its files
# and exits 130.
. "$(dirname "$0")/lib.sh"
mkdir -p "$work/caller" && cd "$work/caller"
# A session of its own, so the group can be signalled as a terminal would.
env -u DISPLAY GLIMMERFALL_BUILD_DIR="$binary_dir" \
  setsid bash "$source_dir/scripts/capture.sh" --out frames --fps 10 >stdout.txt 2>stderr.txt &
group=$!
for _ in $(seq 600); do
  [ -e frames/frame-000003.png ] && break
  kill -0 $group 2>/dev/null || break
  sleep 0.1
done
[ -e frames/frame-000003.png ] || { cat stderr.txt; fail "no frames appeared"; }
kill -INT -- -$group
for _ in $(seq 600); do
  kill -0 $group 2>/dev/null || break
  sleep 0.1
done
kill -0 $group 2>/dev/null && { kill -KILL -- -$group; fail "did not stop within a minute"; }
wait $group
status=$?
cat stderr.txt
[ $status -eq 130 ] || fail "exit status $status, not 130"
grep -q "interrupted: wrote" stderr.txt || fail "no summary of what was written"
grep -qi "X I/O\|XIO" stderr.txt && fail "the X server died under the capture"
size=$(stat -c %s frames/audio.wav)
declared=$(od -An -tu4 -j40 -N4 frames/audio.wav | tr -d ' ')
[ "$declared" -gt 0 ] || fail "audio.wav declares no sound"
[ "$declared" -eq $((size - 44)) ] || fail "audio.wav declares $declared bytes of sound and holds $((size - 44))"
echo PASS
