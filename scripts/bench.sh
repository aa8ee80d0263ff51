#!/usr/bin/env bash
# Builds the bench preset and runs the benchmarks; the program ends with a
# table of every figure and ratio against its target, all from this one run.
#
#   bash scripts/bench.sh [benchmark flags]     e.g. --benchmark_filter=Unbound
#   bash scripts/bench.sh profile NAME          instruction profile of one benchmark
#                                               (callgrind), e.g. profile BM_Unbound_Int
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset bench >/dev/null
cmake --build --preset bench
program=build-bench/bin/vexil_benchmark

if [ "${1:-}" != profile ]; then
  exec "$program" "$@"
fi

name="${2:?profile needs a benchmark name, e.g. BM_Unbound_Int}"
# Count only the work being measured, not the set-up: the message sent in, or
# the patch being opened.
case "$name" in
  BM_Load_*) collect='*patch_load_file*' ;;
  *) collect='*box_send*' ;;
esac
out="$(mktemp -d)/callgrind.out"
valgrind --tool=callgrind --toggle-collect="$collect" --callgrind-out-file="$out" \
  "$program" --benchmark_filter="^${name}\$" --benchmark_repetitions=1 --benchmark_min_time=0.05 2>&1 |
  grep -E '^BM_|refs'
callgrind_annotate "$out" | head -60
echo "profile: $out (callgrind_annotate --inclusive=yes $out for inclusive costs)"
