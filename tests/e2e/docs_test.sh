#!/usr/bin/env bash
# Runs every command of a tutorial written in markdown (or of the examples of
# a reference) and compares what it prints with what the tutorial shows, so
# that the tutorial cannot drift from the program:
#   docs_test.sh ORN TUTORIAL.md
# In the tutorial,
# - a fenced block on the line right after "<!-- file: NAME -->" is the
#   content of the file NAME, written (in one fresh folder, where every
#   command runs) before the commands that come after it;
# - a fenced block whose first line starts with "$ orn " is a session: each
#   line "$ orn ARGS" runs ORN with ARGS (split at blanks), in the order of
#   the tutorial, and the lines after it, up to the next such line or the end
#   of the block, are what it must print, standard output and standard error
#   together; it must end with status 0.
# Other blocks are left alone. A tutorial with no command fails.
set -u
orn=$(realpath "$1") doc=$(realpath "$2")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/run"
cd "$work/run" || exit 1

failed=0 commands=0 number=0
command="" command_line=0 pending_file=""
: >"$work/expected"

# Runs the command collected last, if any, and compares its output.
finish_command() {
  [[ -n $command ]] || return 0
  local args
  read -r -a args <<<"${command#\$ orn }"
  "$orn" "${args[@]}" </dev/null >"$work/actual" 2>&1
  local status=$?
  commands=$((commands + 1))
  if ! diff -u --label "$doc:$command_line (as shown)" --label "$command (as run)" \
         "$work/expected" "$work/actual"; then
    echo "docs: the output of '$command' ($doc:$command_line) differs from what it shows"
    failed=1
  fi
  if [[ $status != 0 ]]; then
    echo "docs: '$command' ($doc:$command_line) ended with status $status"
    failed=1
  fi
  command=""
  : >"$work/expected"
}

state=text file=""
while IFS= read -r line || [[ -n $line ]]; do
  number=$((number + 1))
  fence=0
  [[ $line == '```'* ]] && fence=1
  case $state in
  text)
    if [[ -n $pending_file ]]; then
      if ((!fence)); then
        echo "docs: $doc:$((number - 1)): the file $pending_file is not followed by a block"
        exit 1
      fi
      file=$pending_file pending_file=""
      : >"$file"
      state=file
    elif [[ $line =~ ^\<!--\ file:\ ([^[:space:]]+)\ --\>$ ]]; then
      pending_file=${BASH_REMATCH[1]}
    elif ((fence)); then
      state=start
    fi
    ;;
  file)
    if ((fence)); then state=text; else printf '%s\n' "$line" >>"$file"; fi
    ;;
  start | session)
    if ((fence)); then
      finish_command
      state=text
    elif [[ $line == '$ orn '* ]]; then
      finish_command
      command=$line command_line=$number state=session
    elif [[ $state == session ]]; then
      printf '%s\n' "$line" >>"$work/expected"
    else
      state=other
    fi
    ;;
  other)
    ((fence)) && state=text
    ;;
  esac
done <"$doc"
finish_command

if ((commands == 0)); then
  echo "docs: $doc shows no command"
  exit 1
fi
echo "docs: $commands commands run"
exit $failed
