# Under a display: bash next_previous.sh PLAYER
# Steps through a looping list of three long effects with N and P and reads the window
# title after each key: N goes on to the next effect, P back to the one
# before. Exits with the player's status after Escape.
. "$(dirname "$0")/frames.sh"
"$1" --effects inthespotlight,greets,starter --loop --window 320x240 >stdout.txt 2>stderr.txt &
pid=$!
wait_for_frames $pid '^glimmerfall-play: inthespotlight' 60 || { kill $pid; exit 1; }
# Keys go where the input focus is: there is no window manager to give it.
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
expect_title() {
  local name
  for _ in $(seq 50); do
    name=$(xdotool getwindowname "$window")
    case "$name" in "glimmerfall-play: $1"*) return 0 ;; esac
    sleep 0.1
  done
  echo "FAIL: after $2 the title is '$name', not $1"
  kill $pid
  exit 1
}
xdotool key n
expect_title greets N
xdotool key n
expect_title starter N
xdotool key p
expect_title greets P
xdotool key p
expect_title inthespotlight P
# Before the first of a looping list comes its last.
xdotool key p
expect_title starter P
xdotool key Escape
wait_for_exit $pid 30 || exit 1
wait $pid
