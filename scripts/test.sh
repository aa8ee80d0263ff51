#!/usr/bin/env bash
# Builds and runs every test with one CMake preset (default or sanitize).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
vexil_need build test
preset="${1:-default}"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
ctest --preset "$preset"
