# Escape pressed through the X server ends the demo with 255 and no greeting.
. "$(dirname "$0")/lib.sh"
cd "$work"
"$with_xvfb" timeout 120 bash "$escape_after" 1 "$demo"
status=$?
echo "exit status $status"
[ $status -eq 255 ] || { cat stderr.txt >&2; fail "exit status $status, want 255"; }
[ ! -s stdout.txt ] || { cat stdout.txt >&2; fail "printed something on Escape"; }
echo PASS
