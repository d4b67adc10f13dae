# The committed soundtrack is exactly what its generator writes, and its
# rendering has the expected length and a sane level.
. "$(dirname "$0")/lib.sh"
songgen="$binary_dir/tools/songgen/songgen"
if [ ! -x "$songgen" ]; then
  echo "SKIP: songgen is not built in $binary_dir"
  exit 0
fi
cd "$work"
"$songgen" generated.mptm generated.wav || fail "songgen failed"
cmp generated.mptm "$source_dir/assets/song.mptm" ||
  fail "assets/song.mptm differs from the generator's output: run songgen assets/song.mptm"
sox generated.wav -n stat 2>stat.txt || fail "sox cannot read the rendering"
cat stat.txt
seconds=$(awk '/^Length/ {print $3}' stat.txt)
peak=$(awk '/^Maximum amplitude/ {print $3}' stat.txt)
rms=$(awk '/^RMS +amplitude/ {print $3}' stat.txt)
(( $(echo "$seconds > 41 && $seconds < 44" | bc) )) || fail "plays for $seconds s"
(( $(echo "$peak < 0.99" | bc) )) || fail "peak $peak: clipped"
(( $(echo "$rms > 0.05" | bc) )) || fail "RMS $rms: too quiet"
echo PASS
