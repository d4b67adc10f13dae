# The capture wrapper, called from elsewhere with no display: it runs the
# tool under Xvfb from the folder with the music, and relative paths land
# where the caller stands.
. "$(dirname "$0")/lib.sh"
mkdir -p "$work/caller" && cd "$work/caller"
env -u DISPLAY GLIMMERFALL_BUILD_DIR="$binary_dir" timeout 300 \
  bash "$source_dir/scripts/capture.sh" --out frames --fps 10 --to=0.3 >stdout.txt 2>stderr.txt
status=$?
cat stderr.txt
[ $status -eq 0 ] || fail "exit status $status"
grep -q "under Xvfb" stderr.txt || fail "did not say it used Xvfb"
grep -q warning stderr.txt && fail "the music was not found"
for name in audio.wav frame-000000.png frame-000003.png; do
  [ -s "frames/$name" ] || fail "frames/$name is missing"
done
[ -e frames/frame-000004.png ] && fail "wrote past --to"
[ -e "$source_dir/assets/frames" ] && fail "wrote into assets/"
echo PASS
