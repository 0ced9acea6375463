#!/usr/bin/env bash
# Installs what is missing, checks the include direction, builds, and runs
# the whole test suite twice: the Release build, then a build with the
# address and undefined-behaviour sanitizers (in build-asan) that stops at
# the first report. Neither build makes the benchmark programs, which the
# suite does not run (scripts/build.sh makes them). The sanitizer build
# compiles each target in unity batches, which cuts about a third of its
# cost; the Release build compiles file by file, so a file that misses an
# include still fails here. Builds and ctest use as many jobs as the machine
# gives this process (nproc follows taskset). A compiler cache kept between
# runs can be named in the environment, e.g.
# CMAKE_CXX_COMPILER_LAUNCHER=ccache.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
python3 .ci/check_includes.py
TARNHOLLOW_BENCHMARKS=OFF bash scripts/build.sh
ctest --test-dir build --output-on-failure -j"$(nproc)" --timeout 900

jobs=$(nproc)
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Release -DTARNHOLLOW_SANITIZE=ON -DTARNHOLLOW_UNITY_BUILD=ON >/dev/null
cmake --build build-asan -j"$jobs"
# A failed allocation is an error the code handles (a stage reports it), not
# a sanitizer report; everything else stops the test at once.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:detect_leaks=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
ctest --test-dir build-asan --output-on-failure -j"$jobs" --timeout 900
