# The player run directly, not through scripts/run-player.sh: its OpenMP
# threads wait passively unless the caller chose a policy, and its window
# has the player's own class, not the demo's.
. "$(dirname "$0")/lib.sh"
cd "$work"
play="$binary_dir/glimmerfall-play"
check() {
  local want=$1
  shift
  "$@" "$play" --effects plasma --window 320x240 >stdout.txt 2>stderr.txt &
  local pid=$! window="" policy wmclass
  for _ in $(seq 100); do
    # By the player's own process: a window of another test may carry
    # the same title.
    window=$(xdotool search --onlyvisible --pid $pid --name '^glimmerfall-play' 2>/dev/null | head -n1)
    [ -n "$window" ] && break
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
  done
  policy=$(tr '\0' '\n' </proc/$pid/environ 2>/dev/null | sed -n 's/^OMP_WAIT_POLICY=//p')
  wmclass=$(xprop -id "$window" WM_CLASS 2>/dev/null)
  kill $pid 2>/dev/null
  wait $pid 2>/dev/null
  [ -n "$window" ] || { cat stderr.txt; fail "no player window"; }
  [ "$policy" = "$want" ] || fail "OMP_WAIT_POLICY is '$policy', want '$want'"
  case "$wmclass" in
    *'"glimmerfall-play", "glimmerfall-play"'*) ;;
    *) fail "window class: $wmclass" ;;
  esac
  echo "policy $policy, $wmclass"
}
export -f check fail
export play
"$with_xvfb" bash -c 'check passive env -u OMP_WAIT_POLICY && check active env OMP_WAIT_POLICY=active' || exit 1
echo PASS
