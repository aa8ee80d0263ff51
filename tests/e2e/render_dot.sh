#!/usr/bin/env bash
# Renders orn's graph of a patch with Graphviz: both must succeed and the
# picture must not be empty.
#   render_dot.sh ORN DOT PATCH [OPTIONS...]
set -u
orn=$1 dot=$2 patch=$3
shift 3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$orn" dot "$@" "$patch" > "$work/patch.dot" || { echo "orn dot failed"; exit 1; }
"$dot" -Tsvg "$work/patch.dot" > "$work/patch.svg" || { echo "dot rejected the graph"; cat "$work/patch.dot"; exit 1; }
grep -q '<svg' "$work/patch.svg" || { echo "no picture"; exit 1; }
