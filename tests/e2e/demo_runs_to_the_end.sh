# The default timeline runs to its end in about 42 s and prints exactly the
# closing texts.
. "$(dirname "$0")/lib.sh"
cd "$work"
started=$(date +%s.%N)
"$with_xvfb" timeout 180 "$demo" >stdout.txt 2>stderr.txt
status=$?
ended=$(date +%s.%N)
seconds=$(echo "$ended - $started" | bc)
echo "default queue ran for $seconds s, exit status $status"
[ $status -eq 0 ] || { cat stderr.txt >&2; fail "exit status $status"; }
printf 'greetings to brannoc and HALVORIA :^)\nbye! :> \n ' >expected.txt
cmp stdout.txt expected.txt || { od -c stdout.txt >&2; fail "standard output differs"; }
(( $(echo "$seconds >= 41.9 && $seconds < 90" | bc) )) || fail "ran for $seconds s"
echo PASS
