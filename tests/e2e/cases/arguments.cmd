# Arguments that cannot be used give exit status 2 and a message.
frobnicate
run --script arguments.missing.script
run arguments.missing.json
run --modules arguments.no-such-folder
run basic.json --nosuchoption
tree
check basic.json synth.json
