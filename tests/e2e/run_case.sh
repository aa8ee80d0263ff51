#!/usr/bin/env bash
# Runs one end-to-end case and compares its output with the expected output.
#   run_case.sh ORN CASES_DIR EXAMPLES_DIR NAME
# The case's files (NAME.*) and the examples are copied into a fresh folder,
# where orn runs, so that paths in the output are short and files the case
# saves go nowhere else.
#
# A case is either
# - NAME.script: `orn run [NAME.patch.json] --script NAME.script`, whose exit
#   status must be the number in NAME.status (0 when there is none); or
# - NAME.cmd: one orn invocation a line (its arguments, split at blanks; lines
#   starting with # are comments), each run in turn with NAME.stdin (or
#   nothing) as standard input; the output shows each as "$ orn ARGS", then
#   what it printed, then "[exit STATUS]". A line ending in "> FILE" sends
#   the standard output of that invocation to FILE (/dev/full, say).
# Standard output and standard error together must equal NAME.expected.
# With ORN_E2E_UPDATE=1 the expected output and status are written instead.
set -u
orn=$1 cases=$2 examples=$3 name=$4

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
find "$examples" -maxdepth 1 -type f -exec cp {} "$work"/ \;
cp "$cases/$name".* "$work"/
cd "$work" || exit 1

input=/dev/null
[[ -f $name.stdin ]] && input=$name.stdin

status=0
if [[ -f $name.cmd ]]; then
  : > actual.out
  while IFS= read -r line || [[ -n $line ]]; do
    [[ -z ${line// } || $line == \#* ]] && continue
    read -r -a args <<< "$line"
    echo "\$ orn $line" >> actual.out
    n=${#args[@]}
    if (( n >= 2 )) && [[ ${args[n-2]} == '>' ]]; then
      "$orn" "${args[@]:0:n-2}" < "$input" > "${args[n-1]}" 2>> actual.out
    else
      "$orn" "${args[@]}" < "$input" >> actual.out 2>&1
    fi
    echo "[exit $?]" >> actual.out
  done < "$name.cmd"
  what="orn (each line of $name.cmd)"
else
  args=(run)
  [[ -f $name.patch.json ]] && args+=("$name.patch.json")
  args+=(--script "$name.script")
  "$orn" "${args[@]}" < "$input" > actual.out 2>&1
  status=$?
  what="orn ${args[*]}"
fi

expected_status=0
[[ -f $name.status ]] && expected_status=$(< "$name.status")

if [[ ${ORN_E2E_UPDATE:-0} == 1 ]]; then
  cp actual.out "$cases/$name.expected"
  if [[ $status != 0 ]]; then echo "$status" > "$cases/$name.status"; else rm -f "$cases/$name.status"; fi
  echo "updated $name (status $status)"
  exit 0
fi

failed=0
if ! diff -u "$name.expected" actual.out; then
  echo "e2e $name: the output differs from $name.expected ($what)"
  failed=1
fi
if [[ $status != "$expected_status" ]]; then
  echo "e2e $name: exit status $status, expected $expected_status ($what)"
  failed=1
fi
exit $failed
