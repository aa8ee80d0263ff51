#!/usr/bin/env bash
# The main job: builds the default preset and runs the command-line host on
# the synthesizer example (presets stored, recalled, saved and reopened).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default
build/bin/orn run examples/synth.json --script examples/synth.script
