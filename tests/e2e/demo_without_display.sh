# With no X server reachable the demo says so in one line and exits 1.
. "$(dirname "$0")/lib.sh"
cd "$work"
env -u DISPLAY -u WAYLAND_DISPLAY timeout 30 "$demo" >stdout.txt 2>stderr.txt
status=$?
echo "exit status $status"
[ $status -eq 1 ] || fail "exit status $status, want 1"
[ "$(grep -c '^glimmerfall: ' stderr.txt)" -eq 1 ] || { cat stderr.txt >&2; fail "want one line from the demo on stderr"; }
grep '^glimmerfall: ' stderr.txt
[ ! -s stdout.txt ] || fail "printed on stdout"
echo PASS
