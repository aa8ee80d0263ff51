#!/usr/bin/env bash
# The main job: builds orn and the module (nothing of the tests) in the
# default preset and runs orn on the synthesizer example (presets stored,
# recalled, saved and reopened).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
vexil_need build
cmake --preset default >/dev/null
cmake --build --preset default --target orn vexil
build/bin/orn run examples/synth.json --script examples/synth.script
