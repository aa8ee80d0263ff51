# The synthesizer example as storage objects see it, and as a graph.
tree synth.json
dot synth.json
dot --storage synth.json
