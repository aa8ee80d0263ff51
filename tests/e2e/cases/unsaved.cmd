# The end of a run (quit, the end of the script, the end of standard input)
# with unsaved changes warns and names them; the file stays as it was.
run unsaved.patch.json --script unsaved.store.script
run unsaved.patch.json --script unsaved.show.script
run unsaved.patch.json
run unsaved.patch.json --script unsaved.reopen.script
# With --save the changes go to the file: preset 9 is recalled from it.
run unsaved.patch.json --script unsaved.store.script --save
run unsaved.patch.json --script unsaved.recall.script
# save writes the patch's own file.
run unsaved.patch.json --script unsaved.own.script
run unsaved.patch.json --script unsaved.show.script
# A patch opened from nothing: save needs a file, and --save has none to write.
run --script unsaved.nofile.script
run new.json --script unsaved.show.script
run --script unsaved.new.script --save
run --script unsaved.new.script
