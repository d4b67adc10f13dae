# N and P step through the player's list, as the window title shows.
. "$(dirname "$0")/lib.sh"
cd "$work"
"$with_xvfb" timeout 120 bash "$source_dir/tests/e2e/support/next_previous.sh" "$binary_dir/glimmerfall-play"
status=$?
echo "exit status $status"
[ $status -eq 255 ] || { cat stderr.txt >&2; fail "exit status $status, want 255"; }
echo PASS
