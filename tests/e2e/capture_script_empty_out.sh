# scripts/capture.sh passes an empty --out or --video through as empty: the
# tool refuses it, and nothing is written into the caller's folder.
. "$(dirname "$0")/lib.sh"
mkdir -p "$work/caller" && cd "$work/caller"
for args in '--out|' '--out=' '--out|frames|--video|' '--out|frames|--video='; do
  IFS='|' read -r -a argv <<<"$args"
  [ "${args: -1}" = '|' ] && argv+=("")
  GLIMMERFALL_BUILD_DIR="$binary_dir" timeout 300 bash "$source_dir/scripts/capture.sh" "${argv[@]}" --fps 10 \
    --to 0.1 >out.txt 2>err.txt
  status=$?
  cat err.txt
  [ $status -eq 2 ] || fail "${argv[*]}: exit status $status, not 2"
  grep -q "needs a" err.txt || fail "${argv[*]}: the empty value was not refused"
  [ -z "$(find . -name 'frame-*.png' -o -name audio.wav -o -name '*.mp4')" ] || fail "${argv[*]}: files were written"
done
echo PASS
