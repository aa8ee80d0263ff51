# Presets on the synthesizer example (without what the storage class lacks yet).
run synth.json --script synth_presets.commands.txt
