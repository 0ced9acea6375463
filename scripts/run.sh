#!/usr/bin/env bash
# Installs what is missing, builds in Release and runs the main job: a
# headless vennick dump of every layer of one world (seed 42, 2048 x 2048
# cells, the whole world in view) as PNG images.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
echo "Build finished: libraries and tests are in $(pwd)/build"
out=vennick_dump
build/corvale/src/viewer/vennick dump-images --seed 42 --width 2048 --height 2048 --zoom 0.128 --out "$out"
echo "The layer images of seed 42 are in $(pwd)/$out"
