# The ray tracer benchmark refuses every option it cannot run with, with
# one line on standard error and status 2 before any figure: no crash, no
# endless loop, no nonsense printed. The smallest image it takes runs.
. "$(dirname "$0")/lib.sh"
bench="$binary_dir/bench/raytrace/raytrace_bench"
if [ ! -x "$bench" ]; then
  echo "SKIP: $bench is not built (GLIMMERFALL_BUILD_BENCH=OFF)"
  exit 0
fi
cd "$work"
while IFS='|' read -r option value says; do
  [ -n "$option" ] || continue
  if [ "$value" = '-' ]; then argv=("$option"); else argv=("$option" "$value"); fi
  timeout 20 "$bench" --only spotlight "${argv[@]}" >out.txt 2>err.txt
  status=$?
  [ $status -eq 2 ] || { cat err.txt; fail "${argv[*]}: exit status $status, not 2"; }
  [ "$(wc -l <err.txt)" -eq 1 ] || { cat err.txt; fail "${argv[*]}: not one line"; }
  grep -q "^raytrace_bench: .*$says" err.txt || { cat err.txt; fail "${argv[*]}: does not say '$says'"; }
  [ ! -s out.txt ] || fail "${argv[*]}: printed figures"
done <<'CASES'
--size|64x1|the height a multiple of 4 from 8
--size|64x7|the height a multiple of 4
--size|0x144|is not WIDTHxHEIGHT
--size|-64x100|is not WIDTHxHEIGHT
--size|100032x100000|is not WIDTHxHEIGHT from 1x1 to 3840x2160
--size|1920x1080x5|is not WIDTHxHEIGHT
--size|100x100|the width must be a multiple of 64
--tiles|0|must lie between 1 and
--tiles|-3|is negative
--tiles|7|does not split a width of 1920
--tile|0|must lie between 4 and
--tile|-16|is negative
--tile|6|is not a multiple of 4
--brute-seconds|0|must lie between
--dacrt-seconds|-1|is negative
--batch-seconds|abc|is not a number
--min-seconds|1e9|is not a number
--center|nan,nan,nan|'nan' is not a number
--center|1,2|is not three numbers
--center|1,2,3,4|is not three numbers
--rows-limit|lots|is not a whole number
--tiles|-|--tiles needs a value
--quick=1|-|--quick takes no value
--bogus|-|unknown option '--bogus'
CASES

timeout 120 "$bench" --only spotlight --size=64x8 --tile 4 --brute-seconds=0.01 --batch-seconds 0.01 \
  --dacrt-seconds 0.01 --min-seconds 0 >out.txt 2>err.txt || { cat err.txt; fail "the smallest image did not run"; }
grep -q "^spotlight: 2 triangles, 1 spheres$" out.txt || fail "the smallest image traced nothing"
timeout 20 "$bench" --help >out.txt || fail "--help failed"
grep -q "^usage: raytrace_bench" out.txt || fail "--help printed no usage"
echo PASS
