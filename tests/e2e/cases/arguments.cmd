# Arguments that cannot be used give exit status 2 and a message.
frobnicate
run --script arguments.missing.script
run arguments.missing.json
run --modules arguments.no-such-folder
run basic.json --nosuchoption
tree
check basic.json synth.json
# Each path that cannot be used names why.
check .
tree arguments.missing.json
run --script .
check --modules basic.json basic.json
# The version, and a subcommand word that is none.
--version
bogus basic.json
