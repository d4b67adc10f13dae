# Shared by the end-to-end scripts: bash e2e/NAME.sh SOURCE_DIR BINARY_DIR
set -uo pipefail
source_dir=$1
binary_dir=$2
demo="$binary_dir/glimmerfall"
with_xvfb="$source_dir/scripts/with-xvfb.sh"
escape_after="$source_dir/tests/e2e/support/escape_after.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Run from a folder that holds the music, as the README's run command does.
[ -f "$source_dir/assets/song.mptm" ] && cp "$source_dir/assets/song.mptm" "$work/"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
