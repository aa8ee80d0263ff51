# help lists the commands from the command table, or one of them; orn run
# --help lists the same after its options. The commands come from help.stdin.
run --help
run
