#!/usr/bin/env bash
# Builds the example patches (examples/*.json) with orn from the scripts in
# examples/make/, so that they are what the host itself saves.
#   scripts/make_examples.sh [ORN]   (default: build/bin/orn)
set -euo pipefail
cd "$(dirname "$0")/.."
orn=$(realpath "${1:-build/bin/orn}")
cd examples
for script in make/*.orn; do
  "$orn" run --script "$script"
done
