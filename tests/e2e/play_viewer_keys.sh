# The player's viewer keys through the X server: Space pauses and resumes,
# F12 writes a screenshot equal to the window, Escape ends a pause with 255.
. "$(dirname "$0")/lib.sh"
cd "$work"
"$with_xvfb" timeout 120 bash "$source_dir/tests/e2e/support/viewer_keys.sh" "$binary_dir/glimmerfall-play"
status=$?
echo "exit status $status"
[ $status -eq 255 ] || { cat stderr.txt >&2; fail "exit status $status, want 255"; }
echo PASS
