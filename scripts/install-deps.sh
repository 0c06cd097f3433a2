#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and `make play` need,
# and only those that are missing. Uses sudo when not run as root.
set -euo pipefail

packages=(
  cmake g++ make pkg-config              # g++ brings the sanitizer runtimes too
  libsdl2-dev libepoxy-dev libx11-dev
  libgl1-mesa-dri libegl-mesa0 libegl1   # Mesa llvmpipe with EGL: headless GL
  libstb-dev libassimp-dev               # pictures and .x meshes named in a sheet
  libgtest-dev libbenchmark-dev
  xvfb                                   # the window test
)
if [ "${MOSSGLADE_WITH_FFMPEG:-0}" = 1 ]; then packages+=(ffmpeg); fi
if [ "${MOSSGLADE_WITH_XMP:-0}" = 1 ]; then packages+=(xmp); fi  # make bench compares against it

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "install-deps: installing ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "install-deps: not root and no sudo; install: ${missing[*]}" >&2; exit 1; }
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
echo "install-deps: done"
