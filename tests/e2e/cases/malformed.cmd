# Patch files that cannot be used: one message naming the file and the place
# in it (or the system's reason, or the size limit), and exit status 2,
# whatever the command.
check malformed.truncated.json
check malformed.not_json.json
check malformed.wrong_format.json
check malformed.wrong_type.json
check malformed.bad_cord.json
check malformed.unknown_class.json
check malformed.missing.json
check malformed.overflow.json
check .
check /dev/zero
check basic.json --max-patch-size 1k
run malformed.truncated.json --script malformed.commands.txt
run malformed.bad_cord.json --script malformed.commands.txt
tree malformed.wrong_type.json
dot malformed.unknown_class.json
