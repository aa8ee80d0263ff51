#!/usr/bin/env bash
# Runs one end-to-end case and compares its output with the expected output.
#   run_case.sh ORN CASES_DIR EXAMPLES_DIR NAME
# The case's files (NAME.*) and the examples are copied into a fresh folder,
# where orn runs, so that paths in the output are short and files the case
# saves go nowhere else. The command is NAME.cmd when it exists (orn's
# arguments, on one line), else `run [NAME.patch.json] --script NAME.script`.
# Standard output and standard error together must equal NAME.expected; the
# exit status must equal NAME.status (0 when there is none). NAME.stdin, when
# it exists, is the standard input (else nothing).
# With ORN_E2E_UPDATE=1 the expected output and status are written instead.
set -u
orn=$1 cases=$2 examples=$3 name=$4

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$examples"/* "$work"/ 2>/dev/null
cp "$cases/$name".* "$work"/
cd "$work" || exit 1

if [[ -f $name.cmd ]]; then
  read -r -a args < "$name.cmd"
else
  args=(run)
  [[ -f $name.patch.json ]] && args+=("$name.patch.json")
  args+=(--script "$name.script")
fi

input=/dev/null
[[ -f $name.stdin ]] && input=$name.stdin
"$orn" "${args[@]}" < "$input" > actual.out 2>&1
status=$?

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
  echo "e2e $name: the output differs from $name.expected (orn ${args[*]})"
  failed=1
fi
if [[ $status != "$expected_status" ]]; then
  echo "e2e $name: exit status $status, expected $expected_status (orn ${args[*]})"
  failed=1
fi
exit $failed
