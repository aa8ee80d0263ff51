# The synthesizer example's own script: presets stored, recalled and
# interpolated, the patch closed and opened again with the presets and each
# voice's value restored.
run synth.json --script synth.script
