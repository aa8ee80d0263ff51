# A script that cannot be read (a folder, a device without end) and standard
# output that cannot be written are errors: status 2, with the reason.
run basic.json --script .
run basic.json --script /dev/zero
run basic.json --script unusable_io.missing.script
tree basic.json > /dev/full
dot basic.json > /dev/full
check basic.json > /dev/full
run basic.json --script basic.script > /dev/full
