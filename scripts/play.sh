#!/usr/bin/env bash
# `make play`: plays the show in a window, or, with no display, captures it
# to a video (PNG frames when ffmpeg is missing) and says where it is.
set -euo pipefail
build=${1:-build}
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$build/mossglade"
fi

# Without music nothing ends the show: stop after its first minute.
limit=()
[ -f show/module.xm ] || limit=(--to 60)
echo "play: no display; capturing the show instead"
if command -v ffmpeg >/dev/null; then
  "$build/mossglade-kit" capture "${limit[@]}" --video "$build/show.mp4" \
    --contact-sheet "$build/show-contact-sheet.png"
  echo "play: the show is in $build/show.mp4 (contact sheet: $build/show-contact-sheet.png)"
else
  "$build/mossglade-kit" capture "${limit[@]}" --every 2 --out "$build/show-frames" \
    --contact-sheet "$build/show-contact-sheet.png"
  echo "play: ffmpeg is not installed, so the show is in PNG frames: $build/show-frames/"
  echo "play: contact sheet: $build/show-contact-sheet.png"
fi
