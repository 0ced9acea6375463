#!/usr/bin/env bash
# Installs what is missing, builds in Release and runs the main job: with a
# display, halvane_viewer at its defaults (a 16000-chunk world, six
# settlements); without one, a headless vennick dump of every layer of one
# world (seed 42, 2048 x 2048 cells, the whole world in view) as PNG images.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
echo "Build finished: libraries and tests are in $(pwd)/build"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "Starting halvane_viewer (close its window to end)"
  exec build/halvane/src/bin/halvane_viewer
fi
echo "No display (neither DISPLAY nor WAYLAND_DISPLAY is set): halvane_viewer needs a window, so running the headless vennick dump instead"
out=vennick_dump
build/corvale/src/viewer/vennick dump-images --seed 42 --width 2048 --height 2048 --zoom 0.128 --out "$out"
echo "The layer images of seed 42 are in $(pwd)/$out"
