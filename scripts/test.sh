#!/usr/bin/env bash
# Installs what is missing, checks the include direction, builds, and runs
# the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
python3 .ci/check_includes.py
bash scripts/build.sh
ctest --test-dir build --output-on-failure -j"$(nproc)" --timeout 900
