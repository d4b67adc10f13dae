# The X server goes away under a capture (a closed session, a crashed
# server): the capture still finishes its files, names what it could not
# finish and closes with a line that counts what is on disk.
. "$(dirname "$0")/lib.sh"
capture="$binary_dir/glimmerfall-capture"
cd "$work"
numberfile=$work/display
setsid Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$numberfile" >/dev/null 2>&1 &
server=$!
for _ in $(seq 200); do
  [ -s "$numberfile" ] && break
  sleep 0.05
done
[ -s "$numberfile" ] || fail "Xvfb did not start"
video_args=()
command -v ffmpeg >/dev/null && video_args=(--video "$work/v.mp4")
DISPLAY=":$(head -n1 "$numberfile")" "$capture" --out frames --fps 10 "${video_args[@]}" 2>err.txt &
tool=$!
for _ in $(seq 600); do
  [ -e frames/frame-000003.png ] && break
  kill -0 $tool 2>/dev/null || break
  sleep 0.1
done
[ -e frames/frame-000003.png ] || { kill $server; cat err.txt; fail "no frames appeared"; }
kill -KILL $server
wait $server 2>/dev/null
for _ in $(seq 600); do
  kill -0 $tool 2>/dev/null || break
  sleep 0.1
done
kill -0 $tool 2>/dev/null && { kill -KILL $tool; fail "did not stop within a minute"; }
wait $tool
status=$?
cat err.txt
[ $status -eq 1 ] || fail "exit status $status, not 1"
grep -q "glimmerfall-capture: the X server went away after frame" err.txt || fail "the loss is not named"
pngs=$(find frames -name 'frame-*.png' | wc -l)
grep -q "wrote $pngs frames and [0-9.]* s of audio" err.txt || fail "the closing line does not count the $pngs frames on disk"
size=$(stat -c %s frames/audio.wav)
declared=$(od -An -tu4 -j40 -N4 frames/audio.wav | tr -d ' ')
[ "$declared" -eq $((size - 44)) ] || fail "audio.wav declares $declared bytes of sound and holds $((size - 44))"
[ "$declared" -eq $((pngs * 4800 * 4)) ] || fail "audio.wav holds $declared bytes, not the sound of $pngs frames"
if [ ${#video_args[@]} -gt 0 ] && [ -e v.mp4 ]; then
  frames=$(ffprobe -v error -select_streams v -count_packets -show_entries stream=nb_read_packets -of csv=p=0 v.mp4)
  [ "$frames" = "$pngs" ] || fail "the video holds $frames pictures, not the $pngs frames written"
fi
echo PASS
