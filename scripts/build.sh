#!/usr/bin/env bash
# Configures and builds everything in Release into ./build. The benchmark
# programs are built unless TARNHOLLOW_BENCHMARKS=OFF (scripts/test.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTARNHOLLOW_BENCHMARKS="${TARNHOLLOW_BENCHMARKS:-ON}" >/dev/null
cmake --build build -j"$jobs"
