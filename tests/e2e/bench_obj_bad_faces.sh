# The ray tracer benchmark on OBJ files with faces it cannot use: corners
# past the vertex list, before it (negative), or no vertices at all. Each
# bad face is left out with a line naming the file; the good ones (plus the
# floor's two triangles) are traced.
. "$(dirname "$0")/lib.sh"
bench="$binary_dir/bench/raytrace/raytrace_bench"
if [ ! -x "$bench" ]; then
  echo "SKIP: $bench is not built (GLIMMERFALL_BUILD_BENCH=OFF)"
  exit 0
fi
cd "$work"
vertices='v 0 0 0\nv 1 0 0\nv 0 1 0\n'
printf "${vertices}f 1 2 3\nf 1 2 9\n" >past.obj
printf "${vertices}f 1 2 3\nf -9 1 2\n" >before.obj
printf 'f 1 2 3\n' >novertices.obj

# name, triangles traced (0: the model is skipped)
for entry in past.obj:3 before.obj:3 novertices.obj:0; do
  name=${entry%%:*}
  triangles=${entry#*:}
  timeout 300 "$bench" --obj "$name" --only "$name" --quick --brute-seconds 0.01 --batch-seconds 0.01 \
    --dacrt-seconds 0.01 --min-seconds 0.01 >out.txt 2>err.txt
  status=$?
  cat err.txt
  [ $status -eq 0 ] || fail "$name: exit status $status"
  grep -q "^$name: skipped 1 face that is not a triangle of the file's [0-9]* vertices$" err.txt ||
    fail "$name: no line naming the file and the face left out"
  if [ "$triangles" -eq 0 ]; then
    grep -q "(OBJ model skipped: $name holds no faces that can be traced)" out.txt || fail "$name: not refused"
  else
    grep -q "^$name: $triangles triangles, 0 spheres$" out.txt || fail "$name: the good face was not traced"
  fi
done
echo PASS
