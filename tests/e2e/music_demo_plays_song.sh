# The demo plays its soundtrack from the working directory through ALSA's
# default device, here a file that never blocks, and still quits on Escape.
. "$(dirname "$0")/lib.sh"
cd "$work"
[ -f song.mptm ] || fail "assets/song.mptm is missing"
cat >asound.conf <<CONF
pcm.!default {
  type file
  slave.pcm "discard"
  file "$work/out.raw"
  format "raw"
}
pcm.discard { type null }
CONF
# The player outruns a device that never blocks: the song is written in well
# under the 3 s before Escape.
"$with_xvfb" timeout 120 bash "$escape_after" 3 env ALSA_CONFIG_PATH="$work/asound.conf" "$demo"
status=$?
echo "exit status $status"
[ $status -eq 255 ] || { cat stderr.txt >&2; fail "exit status $status, want 255"; }
[ -s out.raw ] || { cat stderr.txt >&2; fail "nothing reached the audio device"; }
sox -t raw -r 48000 -e signed -b 16 -c 2 out.raw -n stat 2>stat.txt || fail "sox cannot read the capture"
cat stat.txt
seconds=$(awk '/^Length/ {print $3}' stat.txt)
rms=$(awk '/^RMS +amplitude/ {print $3}' stat.txt)
(( $(echo "$seconds > 41 && $seconds < 44" | bc) )) || fail "captured $seconds s"
(( $(echo "$rms > 0.05" | bc) )) || fail "RMS $rms: silent"
echo PASS
