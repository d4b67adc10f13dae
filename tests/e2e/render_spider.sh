# glimmerfall-render on a model of the assimp test models: a valid PNG of
# the size asked for with a lit model in it, the figures on standard output,
# an earlier picture replaced whole, and no file left beside it.
. "$(dirname "$0")/lib.sh"
render="$binary_dir/glimmerfall-render"
model=/usr/share/assimp/models/OBJ/spider.obj
check="$source_dir/tests/e2e/support/png_check.py"
[ -f "$model" ] || fail "$model is missing (Debian package assimp-testmodels)"
command -v python3 >/dev/null || fail "python3 is needed to read the PNG"
cd "$work"
mkdir pictures

# size, options, least share of lit model pixels
for entry in "320x180::0.02" "256x256:--headlight --watertight off:0.02" \
  "320x180:--eye 150,60,150 --look 20,20,-10 --fov 30 --threads 1:0.02"; do
  IFS=: read -r size options least <<<"$entry"
  echo "old picture" >pictures/spider.png
  # shellcheck disable=SC2086
  timeout 120 "$render" "$model" pictures/spider.png --size "$size" $options >out.txt 2>err.txt
  status=$?
  cat out.txt err.txt
  [ $status -eq 0 ] || fail "$size $options: exit status $status"
  [ ! -s err.txt ] || fail "$size $options: wrote on standard error"
  grep -q "^$model: 1368 triangles, $size, .* triangle test$" out.txt || fail "$size $options: no triangle count"
  grep -Eq "^[0-9]+ camera \+ [0-9]+ shadow rays traced in [0-9.]+ s \([0-9.]+ million rays/s\)" out.txt ||
    fail "$size $options: no rays per second"
  share=$(python3 "$check" pictures/spider.png "${size%x*}" "${size#*x}") || fail "$size $options: $share"
  python3 -c "import sys; sys.exit(not $share >= $least)" || fail "$size $options: only $share of the pixels show a lit model"
  echo "lit model in $share of the pixels"
  [ "$(ls -A pictures)" = spider.png ] || fail "$size $options: files left: $(ls -A pictures)"
done
# Head-light renders send no shadow rays.
grep -q "^65536 camera + 0 shadow rays" <("$render" "$model" head.png --size 256x256 --headlight) ||
  fail "--headlight sent shadow rays"
echo PASS
