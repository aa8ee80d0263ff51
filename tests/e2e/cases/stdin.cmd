# Commands from standard input (not a terminal: no prompt).
run basic.json
