# raytrace_bench --repeat 2 --csv: every figure line of the text output has
# its row in the CSV, with the same median; the header names the machine;
# a symbolic link as the CSV is refused with one line before any figure.
. "$(dirname "$0")/lib.sh"
bench="$binary_dir/bench/raytrace/raytrace_bench"
if [ ! -x "$bench" ]; then
  echo "SKIP: $bench is not built (GLIMMERFALL_BUILD_BENCH=OFF)"
  exit 0
fi
cd "$work"
timeout 120 "$bench" --only spotlight --size 64x8 --tile 4 --brute-seconds 0.01 --batch-seconds 0.01 \
  --dacrt-seconds 0.01 --min-seconds 0 --repeat 2 --csv figures.csv >out.txt 2>err.txt ||
  { cat err.txt; fail "the run failed"; }
grep -q '^machine: .*, [0-9]* processors, vector path [a-z0-9]*, threads 1 and 2$' out.txt || fail "no machine line"
python3 - out.txt figures.csv <<'PY' || fail "the CSV does not hold the printed figures"
import csv, re, sys
text = open(sys.argv[1]).read().splitlines()
rows = list(csv.DictReader(open(sys.argv[2], newline="")))
printed = []
for line in text:
    # The build + trace lines have no build column.
    m = re.match(r"^  (embree16 total|embree total) +([12]) +([0-9.]+) ", line) or \
        re.match(r"^  (brute SIMD|DACRT rows|brute force|DACRT frame|DACRT camera|embree16|embree) +([12]) +"
                 r"(?:-|[0-9.]+) +([0-9.]+) ", line)
    if m:
        printed.append((m.group(1), int(m.group(2)), float(m.group(3))))
assert len(printed) == 18, printed
assert len(rows) == len(printed), (len(rows), len(printed))
for engine, threads, ms in printed:
    match = [r for r in rows if r["engine"] == engine and int(r["threads"]) == threads]
    assert len(match) == 1, (engine, threads)
    r = match[0]
    assert r["runs"] == "2" and r["scene"] == "spotlight" and r["width"] == "64", r
    assert abs(float(r["ms_median"]) - ms) < 0.006, (engine, threads, ms, r["ms_median"])
    assert float(r["ms_min"]) <= float(r["ms_median"]), r
PY

echo "precious" >target.txt
ln -s target.txt link.csv
timeout 20 "$bench" --only spotlight --csv link.csv >out.txt 2>err.txt
status=$?
[ $status -eq 2 ] || fail "a link as the CSV: exit status $status, not 2"
grep -q "^raytrace_bench: cannot write --csv link.csv: it is a symbolic link$" err.txt || { cat err.txt; fail "no reason given"; }
[ ! -s out.txt ] || fail "figures printed after refusing the CSV"
[ "$(cat target.txt)" = precious ] || fail "the link's target was written"
echo PASS
