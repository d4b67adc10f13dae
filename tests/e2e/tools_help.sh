# Every benchmark and tool answers --help (and -h) on standard output with
# status 0, before anything else: no file written, no display needed. A
# mistyped option is refused with one line and status 2, not taken for the
# name of a file to write.
. "$(dirname "$0")/lib.sh"
cd "$work"
rm -f song.mptm
while IFS='|' read -r path name; do
  [ -n "$path" ] || continue
  tool="$binary_dir/$path"
  if [ ! -x "$tool" ]; then
    echo "SKIP: $tool is not built"
    continue
  fi
  for option in --help -h; do
    env -u DISPLAY timeout 20 "$tool" "$option" >out.txt 2>err.txt
    status=$?
    [ $status -eq 0 ] || { cat err.txt; fail "$name $option: exit status $status"; }
    grep -q "^usage: $name" out.txt || fail "$name $option: no usage on standard output"
    [ ! -s err.txt ] || { cat err.txt; fail "$name $option: wrote to standard error"; }
    rm out.txt err.txt
    [ -z "$(ls -A)" ] || { ls -A; fail "$name $option: left files behind"; }
  done
  env -u DISPLAY timeout 20 "$tool" --bogus >out.txt 2>err.txt
  status=$?
  [ $status -eq 2 ] || fail "$name --bogus: exit status $status, not 2"
  [ "$(wc -l <err.txt)" -eq 1 ] || { cat err.txt; fail "$name --bogus: not one line"; }
  grep -q "^$name: .*--bogus" err.txt || { cat err.txt; fail "$name --bogus: does not name the option"; }
  rm out.txt err.txt
  [ -z "$(ls -A)" ] || { ls -A; fail "$name --bogus: left files behind"; }
done <<'TOOLS'
tools/songgen/songgen|songgen
tools/fontgen/fontgen|fontgen
bench/raytrace/raytrace_bench|raytrace_bench
bench/effects/bench_effects|bench_effects
TOOLS

# The programs a user runs say which version they are, the project's own.
version=$(sed -n 's/^project(glimmerfall VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
[ -n "$version" ] || fail "no project version in CMakeLists.txt"
for name in glimmerfall-play glimmerfall-capture glimmerfall-render; do
  env -u DISPLAY timeout 20 "$binary_dir/$name" --version >out.txt 2>err.txt
  status=$?
  [ $status -eq 0 ] || { cat err.txt; fail "$name --version: exit status $status"; }
  [ "$(cat out.txt)" = "$name $version" ] || { cat out.txt; fail "$name --version: not '$name $version'"; }
  [ ! -s err.txt ] || { cat err.txt; fail "$name --version: wrote to standard error"; }
  rm out.txt err.txt
done
echo PASS
