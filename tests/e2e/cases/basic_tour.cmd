# The tour of the basic example.
run basic.json --script basic.script
