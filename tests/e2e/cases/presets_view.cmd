# orn presets: the presets of every storage object of a patch, as a table
# of client paths by presets and as JSON; a patch whose storage object has
# no presets; a patch that cannot be opened. Then the preset errors that
# need an option or a patch of their own: a presets file over the size
# limit, and a preset named by a dictionary (at the load and at a bang).
presets presets_view.synth.json
presets --json presets_view.synth.json
presets synth.json
presets basic.json
presets nosuch.json
run --script presets_view.limit.script --max-patch-size 100
run presets_view.object.json --script presets_view.object.script
