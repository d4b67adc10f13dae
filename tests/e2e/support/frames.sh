# Sourced by the helpers that drive a program through its window.
#
# wait_for_frames PID TITLE_REGEX SECONDS
# Waits up to SECONDS for a mapped window whose title matches and for two
# reads of what it shows to differ, and sets `window` to its id. A title
# alone says little: it is set when the window is made, before the OpenGL
# context exists and before the window is mapped, and a key pressed then
# goes to no window of the program's; under a sanitizer on a loaded machine
# that gap lasts seconds. Only the frame loop presents pictures, so a
# picture that changes means the program is in that loop and reads its keys
# every frame. Returns 1, printing why, when that does not happen in time or
# process PID ends first.
wait_for_frames() {
  local pid=$1 title=$2 deadline=$((SECONDS + $3))
  local previous="" current WINDOW X Y WIDTH HEIGHT SCREEN
  window=""
  while [ -z "$window" ]; do
    kill -0 "$pid" 2>/dev/null || { echo "ended before showing a window titled $title"; return 1; }
    [ $SECONDS -lt $deadline ] || { echo "no window titled $title was shown"; return 1; }
    window=$(timeout 5 xdotool search --onlyvisible --name "$title" 2>/dev/null | head -n1)
    [ -n "$window" ] || sleep 0.1
  done
  eval "$(xdotool getwindowgeometry --shell "$window")"
  while [ $SECONDS -lt $deadline ]; do
    kill -0 "$pid" 2>/dev/null || { echo "ended before presenting a frame"; return 1; }
    current=$(timeout 10 ffmpeg -nostdin -loglevel error -f x11grab -video_size "${WIDTH}x$HEIGHT" \
      -i "$DISPLAY+$X,$Y" -frames:v 1 -f md5 - 2>&1) || { echo "cannot read the window: $current"; return 1; }
    [ -n "$previous" ] && [ "$current" != "$previous" ] && return 0
    previous=$current
    sleep 0.2
  done
  echo "the window titled $title presented no frame"
  return 1
}

# wait_for_exit PID SECONDS
# Waits up to SECONDS for the process to end and prints how long it took;
# kills it and returns 1 when it still runs then.
wait_for_exit() {
  local pid=$1 start=$SECONDS
  while kill -0 "$pid" 2>/dev/null; do
    [ $((SECONDS - start)) -lt "$2" ] || { kill "$pid"; echo "still running $2 s after Escape"; return 1; }
    sleep 0.1
  done
  echo "ended within $((SECONDS - start + 1)) s of Escape"
}
