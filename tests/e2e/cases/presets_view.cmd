# orn presets: the presets of every storage object of a patch, as a table
# of client paths by presets and as JSON; a patch whose storage object has
# no presets; a patch that cannot be opened.
presets presets_view.synth.json
presets --json presets_view.synth.json
presets synth.json
presets basic.json
presets nosuch.json
