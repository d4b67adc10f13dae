# scripts/plot-bench.py turns a small CSV of figures (quoted scene names
# included) into two PNG files that are real PNG images; a missing or foreign
# CSV is refused with one line and status 2, and no image is written.
. "$(dirname "$0")/lib.sh"
plot="$source_dir/scripts/plot-bench.py"
fixture="$source_dir/tests/e2e/support/bench_figures.csv"
# Debian's Python, whose matplotlib scripts/deps.sh installs, whatever else
# is first on the PATH.
py=/usr/bin/python3
if ! "$py" -c 'import matplotlib' 2>/dev/null; then
  echo "SKIP: python3-matplotlib is not installed (scripts/deps.sh test)"
  exit 0
fi
cd "$work"
mkdir plots
"$py" "$plot" plots "$fixture" >out.txt 2>err.txt || { cat err.txt; fail "the fixture was not drawn"; }
for name in bench-triangles.png bench-threads.png; do
  [ -s "plots/$name" ] || fail "$name was not written"
  # The signature, then an image matplotlib reads back with its size.
  "$py" - "plots/$name" <<'PY' || fail "$name is not a valid PNG"
import sys
import matplotlib.image
path = sys.argv[1]
with open(path, "rb") as f:
    assert f.read(8) == b"\x89PNG\r\n\x1a\n", "no PNG signature"
image = matplotlib.image.imread(path)
assert image.shape[0] > 100 and image.shape[1] > 100, image.shape
# Something was drawn: far from a blank page.
assert image[..., :3].std() > 0.05, "a blank image"
PY
done

printf 'not,a,benchmark\n1,2,3\n' >foreign.csv
mkdir refused
while IFS='|' read -r file says; do
  [ -n "$file" ] || continue
  "$py" "$plot" refused "$file" >out.txt 2>err.txt
  status=$?
  [ $status -eq 2 ] || fail "$file: exit status $status, not 2"
  [ "$(wc -l <err.txt)" -eq 1 ] || { cat err.txt; fail "$file: not one line"; }
  grep -q "$says" err.txt || { cat err.txt; fail "$file: does not say '$says'"; }
  [ -z "$(ls -A refused)" ] || fail "$file: images written"
done <<'CASES'
missing.csv|not a readable file
foreign.csv|not a benchmark CSV
plots|not a readable file
CASES
echo PASS
