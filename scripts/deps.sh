#!/usr/bin/env bash
# Installs the Debian packages a task needs, and nothing that is already there.
#   scripts/deps.sh run    what building and running the demo needs
#   scripts/deps.sh video  that plus the encoder for captures to MP4
#   scripts/deps.sh test   that plus what the tests, benchmarks, tools and
#                          scripts/plot-bench.py need
set -euo pipefail

run_packages=(
  g++ cmake make pkg-config
  libglfw3-dev libglew-dev freeglut3-dev libglu1-mesa-dev libgl-dev libglm-dev
  libopenmpt-dev portaudio19-dev libpng-dev
  libgl1-mesa-dri xvfb xauth
)
video_packages=(
  "${run_packages[@]}"
  ffmpeg
)
test_packages=(
  "${run_packages[@]}"
  libgtest-dev libgmock-dev
  xdotool x11-utils libx11-dev bc
  xfonts-base sox alsa-utils ffmpeg
  libembree-dev libtinyobjloader-dev assimp-testmodels tecnoballz-data
  python3-matplotlib
)

case "${1:-run}" in
  run) wanted=("${run_packages[@]}") ;;
  video) wanted=("${video_packages[@]}") ;;
  test) wanted=("${test_packages[@]}") ;;
  *) echo "usage: $0 run|video|test" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
  [ "$status" = installed ] || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

install_line="apt-get install -y --no-install-recommends ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  as_root=(sudo)
else
  echo "Missing Debian packages. Run as root: apt-get update && $install_line" >&2
  exit 1
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
