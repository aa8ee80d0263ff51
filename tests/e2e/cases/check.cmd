# check on sound patches, and on one that loads but whose vexil cannot bind.
check basic.json
check synth.json
check check.bind_failure.json
check check.refused.json
