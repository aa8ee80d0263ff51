# check on sound patches, on one that loads but whose vexil cannot bind, and on
# saved attributes that an object does not have or whose value it refuses.
check basic.json
check synth.json
check check.bind_failure.json
check check.refused.json
check check.attributes.json
check basic.json --max-patch-size 1mb
