# Under a display: bash viewer_keys.sh PLAYER
# Plays the spotlight in a small window and drives the viewer keys: Space
# holds the picture (two looks a second apart are the same, and the picture
# moves again after a second Space), F12 while paused writes a PNG of what
# the window shows, and Escape during a pause still ends the player with
# 255. Exits 0 when all of that holds.
. "$(dirname "$0")/frames.sh"
"$1" --effects inthespotlight --loop --window 640x360 >stdout.txt 2>stderr.txt &
pid=$!
wait_for_frames $pid '^glimmerfall-play' 60 || { kill $pid; exit 1; }
# Keys go where the input focus is: there is no window manager to give it.
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
eval "$(xdotool getwindowgeometry --shell "$window")"
look() {
  ffmpeg -nostdin -loglevel error -f x11grab -video_size "${WIDTH}x$HEIGHT" -i "$DISPLAY+$X,$Y" -frames:v 1 \
    -f rawvideo -pix_fmt rgb24 - | md5sum
}
xdotool key space
sleep 1
first=$(look)
sleep 1
second=$(look)
[ "$first" = "$second" ] || { echo "FAIL: the paused picture changed"; kill $pid; exit 1; }
xdotool key F12
for _ in $(seq 50); do
  shot=$(ls glimmerfall-play-inthespotlight-*.png 2>/dev/null | head -n1)
  [ -n "$shot" ] && break
  sleep 0.1
done
[ -n "$shot" ] || { echo "FAIL: F12 wrote no PNG"; cat stderr.txt; kill $pid; exit 1; }
sleep 0.3
written=$(ffmpeg -nostdin -loglevel error -i "$shot" -f rawvideo -pix_fmt rgb24 - | md5sum)
[ "$written" = "$(look)" ] || { echo "FAIL: $shot is not what the window shows"; kill $pid; exit 1; }
grep -q "^glimmerfall-play: wrote $shot\$" stdout.txt || { echo "FAIL: no line names $shot"; kill $pid; exit 1; }
xdotool key space
sleep 0.5
moving=$(look)
changed=0
for _ in $(seq 20); do
  sleep 0.25
  [ "$moving" != "$(look)" ] && { changed=1; break; }
done
[ $changed -eq 1 ] || { echo "FAIL: the picture stands still after a second Space"; kill $pid; exit 1; }
xdotool key space
sleep 0.5
xdotool key Escape
wait_for_exit $pid 30 || exit 1
wait $pid
