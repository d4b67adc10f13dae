# An Escape tap whose press and release arrive between two frames ends the
# demo and the live player with 255 and no greeting.
. "$(dirname "$0")/lib.sh"
cd "$work"
tap="$source_dir/tests/e2e/support/tap_while_stopped.sh"
for run in "^hi$ $demo" "^glimmerfall-play $binary_dir/glimmerfall-play --effects chessgame --window 640x360"; do
  set -- $run
  "$with_xvfb" timeout 120 bash "$tap" "$@"
  status=$?
  echo "$2: exit status $status"
  [ $status -eq 255 ] || { cat stderr.txt >&2; fail "$2: exit status $status, want 255"; }
  [ ! -s stdout.txt ] || { cat stdout.txt >&2; fail "$2: printed something on Escape"; }
done
echo PASS
