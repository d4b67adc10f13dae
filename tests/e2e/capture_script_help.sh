# scripts/capture.sh --help answers at once with the tool's usage: no
# package check, no build when the tool is there, no X server.
. "$(dirname "$0")/lib.sh"
cd "$work"
for option in --help -h --version; do
  start=$SECONDS
  env -u DISPLAY GLIMMERFALL_BUILD_DIR="$binary_dir" timeout 60 bash "$source_dir/scripts/capture.sh" "$option" \
    >out.txt 2>err.txt
  status=$?
  [ $status -eq 0 ] || { cat err.txt; fail "$option: exit status $status"; }
  [ $((SECONDS - start)) -le 5 ] || fail "$option took $((SECONDS - start)) s"
  [ ! -s err.txt ] || { cat err.txt; fail "$option: wrote to standard error (an X server or a build?)"; }
  grep -q "glimmerfall-capture" out.txt || { cat out.txt; fail "$option: not the tool's answer"; }
done
echo PASS
