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
  "$build/mossglade-kit" capture "${limit[@]}" --video "$build/show-picture.mp4" \
    --wav "$build/show.wav" --contact-sheet "$build/show-contact-sheet.png"
  # The picture and the music as heard, in one file.
  ffmpeg -loglevel error -y -i "$build/show-picture.mp4" -i "$build/show.wav" \
    -c:v copy -c:a aac -shortest "file:$build/show.mp4"
  rm -f "$build/show-picture.mp4"
  echo "play: the show is in $build/show.mp4 (contact sheet: $build/show-contact-sheet.png)"
else
  "$build/mossglade-kit" capture "${limit[@]}" --every 2 --out "$build/show-frames" \
    --wav "$build/show.wav" --contact-sheet "$build/show-contact-sheet.png"
  echo "play: ffmpeg is not installed, so the show is in PNG frames: $build/show-frames/"
  echo "play: its music: $build/show.wav; contact sheet: $build/show-contact-sheet.png"
fi
