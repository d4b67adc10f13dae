# The ray tracer benchmark on OBJ files whose numbers cannot be traced: a
# coordinate that is not a number or past the float range (the reader would
# take nan as 0 and 1e39 as infinity) and a model of no size (its scaling
# would divide by zero). Each is refused with one line naming the file and
# status 2, before any figure.
. "$(dirname "$0")/lib.sh"
bench="$binary_dir/bench/raytrace/raytrace_bench"
if [ ! -x "$bench" ]; then
  echo "SKIP: $bench is not built (GLIMMERFALL_BUILD_BENCH=OFF)"
  exit 0
fi
cd "$work"
good='v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n'
printf "${good}v nan 0 0\n" >nan.obj
printf "${good}v 0 -inf 0\n" >inf.obj
printf "${good}v 0 0 1e39\n" >huge.obj
printf "${good}v 0x10 0 0\n" >hex.obj
printf 'v 0.5 0.5 0.5\nf 1 1 1\n' >point.obj
printf 'v 3e38 0 0\nv -3e38 0 0\nv 0 1 0\nf 1 2 3\n' >wide.obj

# name, what the line says
for entry in "nan.obj:nan.obj:5: vertex coordinate 'nan' is not a finite number" \
  "inf.obj:inf.obj:5: vertex coordinate '-inf' is not a finite number" \
  "huge.obj:huge.obj:5: vertex coordinate '1e39' is not a finite number" \
  "hex.obj:hex.obj:5: vertex coordinate '0x10' is not a finite number" \
  "point.obj:point.obj: the model's size (0.000000) cannot be scaled to 2" \
  "wide.obj:wide.obj: the model's size (inf) cannot be scaled to 2"; do
  name=${entry%%:*}
  says=${entry#*:}
  timeout 60 "$bench" --obj "$name" --only "$name" --quick >out.txt 2>err.txt
  status=$?
  cat err.txt
  [ $status -eq 2 ] || fail "$name: exit status $status, not 2"
  [ "$(wc -l <err.txt)" -eq 1 ] || fail "$name: not one line"
  grep -qF "raytrace_bench: $says" err.txt || fail "$name: does not say: $says"
  [ ! -s out.txt ] || fail "$name: printed figures"
done
echo PASS
