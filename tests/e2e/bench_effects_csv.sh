# bench_effects --gambit --repeat 2 --frames 2 --csv (two frames a figure,
# so that the sanitized build keeps its pace): every figure line it prints has
# its rows in the CSV, with the same median (and the minimum and spread at
# the end of the line, from the same rows); a bad --repeat and a symbolic
# link as the CSV are refused with one line before any figure.
. "$(dirname "$0")/lib.sh"
bench="$binary_dir/bench/effects/bench_effects"
if [ ! -x "$bench" ]; then
  echo "SKIP: $bench is not built (GLIMMERFALL_BUILD_BENCH=OFF)"
  exit 0
fi
cd "$work"
for bad in "--repeat 0" "--repeat 1001" "--repeat x" "--repeat" "--frames 0" "--frames 1001"; do
  # shellcheck disable=SC2086
  timeout 20 "$bench" $bad --csv refused.csv >out.txt 2>err.txt
  status=$?
  [ $status -eq 2 ] || fail "$bad: exit status $status, not 2"
  [ "$(wc -l <err.txt)" -eq 1 ] || { cat err.txt; fail "$bad: not one line"; }
  [ ! -s out.txt ] && [ ! -e refused.csv ] || fail "$bad: something was written"
done
echo "precious" >target.txt
ln -s target.txt link.csv
timeout 20 "$bench" --csv link.csv >out.txt 2>err.txt
status=$?
[ $status -eq 2 ] || fail "a link as the CSV: exit status $status, not 2"
grep -q "^bench_effects: cannot write --csv link.csv: it is a symbolic link$" err.txt || { cat err.txt; fail "no reason given"; }
[ "$(cat target.txt)" = precious ] || fail "the link's target was written"

timeout 850 "$with_xvfb" --force "$bench" --gambit --repeat 2 --frames 2 --csv figures.csv >out.txt 2>err.txt ||
  { cat err.txt; fail "the run failed"; }
python3 - out.txt figures.csv <<'PY' || fail "the CSV does not hold the printed figures"
import csv, re, sys
text = open(sys.argv[1]).read().splitlines()
rows = list(csv.DictReader(open(sys.argv[2], newline="")))
assert rows and all(r["bench"] == "bench_effects" and r["width"] == "1920" for r in rows), rows[:1]
def one(**want):
    match = [r for r in rows if all(r[k] == str(v) for k, v in want.items())]
    assert len(match) == 1, (want, len(match))
    return match[0]
def near(a, b):
    return abs(float(a) - float(b)) < 0.006
lines = {"display": 0, "gambit": 0, "lit": 0}
for line in text:
    m = re.match(r"^  (.+?) +([0-9.]+) +([0-9.]+)$", line)
    if m:
        r = one(section="display steps", **{"pass": m.group(1)})
        assert r["runs"] == "21" and near(r["ms_min"], m.group(2)) and near(r["ms_median"], m.group(3)), (line, r)
        lines["display"] += 1
    m = re.match(r"^([0-9]+) +([12]) .* ([0-9.]+) +[0-9.]+ +[0-9.]+  min ([0-9.]+) spread ([0-9.]+)%$", line)
    if m:
        r = one(section="gambit", triangles=m.group(1), threads=m.group(2), **{"pass": "call"})
        assert r["runs"] == "2" and near(r["ms_median"], m.group(3)) and near(r["ms_min"], m.group(4)), (line, r)
        assert abs(float(r["spread"]) * 100 - float(m.group(5))) < 0.06, (line, r)
        assert len([x for x in rows if x["section"] == "gambit" and x["triangles"] == m.group(1)
                    and x["threads"] == m.group(2)]) == 7, line
        lines["gambit"] += 1
    m = re.match(r"^ +([12]) .* ([0-9.]+) +[0-9.]+ +[0-9.]+x  min ([0-9.]+) spread ([0-9.]+)%$", line)
    if m:
        r = one(section="gambit lit", threads=m.group(1), **{"pass": "lit"})
        assert r["runs"] == "2" and near(r["ms_median"], m.group(2)) and near(r["ms_min"], m.group(3)), (line, r)
        lines["lit"] += 1
assert lines == {"display": lines["display"], "gambit": 8, "lit": 2} and lines["display"] >= 20, lines
assert len(rows) == lines["display"] + 8 * 7 + 2 * 7, len(rows)
PY
echo PASS
