#!/usr/bin/env bash
# Builds the bench preset and runs the benchmarks; the program ends with a
# table of every figure and ratio against its target, all from this one run.
#
#   bash scripts/bench.sh [benchmark flags]     e.g. --benchmark_filter=Unbound
#   bash scripts/bench.sh instructions [REGEX]  instructions per message, client or
#                                               instance of every message, recall and
#                                               load benchmark (or those whose name
#                                               matches REGEX), against the targets
#   bash scripts/bench.sh profile NAME          instruction profile of one benchmark
#                                               (callgrind), e.g. profile BM_Unbound_Int
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
vexil_need build bench
cmake --preset bench >/dev/null
cmake --build --preset bench
program=build-bench/bin/vexil_benchmark

# Only the work being measured is counted, not the set-up: the program's
# measured_* routines (the message sent in, the recall, the opening of a patch).
collect='*measured_*'

case "${1:-}" in
profile)
  name="${2:?profile needs a benchmark name, e.g. BM_Unbound_Int}"
  out="$(mktemp -d)/callgrind.out"
  valgrind --tool=callgrind --toggle-collect="$collect" --callgrind-out-file="$out" \
    "$program" --benchmark_filter="^${name}(/iterations:[0-9]+)?(/repeats:[0-9]+)?\$" \
    --benchmark_repetitions=1 --benchmark_min_time=0.05 2>&1 |
    grep -E '^BM_|refs'
  callgrind_annotate "$out" | head -60
  echo "profile: $out (callgrind_annotate --inclusive=yes $out for inclusive costs)"
  exit 0
  ;;
instructions) ;;
serve) exec build-bench/bin/serve_benchmark "${@:2}" ;;
*) exec "$program" "$@" ;;
esac

# Each benchmark runs once under callgrind for the fixed count of iterations
# that the program's --instructions gives it (20,000 messages, 4 recalls, one
# load); the instructions counted divided by the messages, the clients
# recalled or the instances opened is the figure. A load benchmark also closes
# the patch again (not timed): its "close" row counts that.
filter="${2:-.}"
messages=20000
recalls=4
# name, unit, target (0: shown only)
cases=(
  "BM_Hop_Int message 200"
  "BM_Unbound_Int message 600"
  "BM_Unbound_List message 0"
  "BM_Bound_Value message 800"
  "BM_Bound_Attribute message 0"
  "BM_Chain_Value message 1400"
  "BM_Recall_Flat/1000 client 0"
  "BM_Recall_Flat/10000 client 2000"
  "BM_Recall_Spread/1000 client 0"
  "BM_Recall_Spread/10000 client 2000"
  "BM_Load_Flat/1000 instance 0"
  "BM_Load_Flat/10000 instance 0"
  "BM_Load_Spread/1000 instance 0"
  "BM_Load_Spread/10000 instance 0"
  "BM_Load_Flat/1000 close 0"
  "BM_Load_Flat/10000 close 0"
  "BM_Load_Spread/1000 close 0"
  "BM_Load_Spread/10000 close 0"
)
work="$(mktemp -d)"
jobs="${VEXIL_BENCH_JOBS:-$(($(nproc) / 2 > 0 ? $(nproc) / 2 : 1))}"
count_one() { # index name
  valgrind --tool=callgrind --toggle-collect="$collect" --callgrind-out-file="$work/$1.out" \
    "$program" --instructions --benchmark_filter="^$2/iterations:" >"$work/$1.log" 2>&1 || true
}
selected=()
declare -A run_of # one run serves a load's opening and its closing
for i in "${!cases[@]}"; do
  read -r name _ _ <<<"${cases[$i]}"
  [[ "$name" =~ $filter ]] || continue
  selected+=("$i")
  [ -n "${run_of[$name]:-}" ] && continue
  run_of[$name]=$i
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  count_one "$i" "$name" &
done
wait

printf '\n%-34s %12s %12s %14s  %s\n' "benchmark" "per" "instructions" "target" "result"
printf '%s\n' "$(printf -- '-%.0s' {1..82})"
checked=0 failed=0
declare -A counted # index -> the figure per unit
for i in "${selected[@]}"; do
  read -r name unit target <<<"${cases[$i]}"
  r="${run_of[$name]}"
  case "$unit" in
  instance | close) # the inclusive count of the one routine
    routine=measured_load
    [ "$unit" = close ] && routine=measured_close
    total="$(callgrind_annotate --inclusive=yes "$work/$r.out" 2>/dev/null | grep "$routine" | head -1 |
      awk '{gsub(",", "", $1); print $1}' || true)"
    ;;
  *) total="$(grep -E '^(summary|totals):' "$work/$r.out" 2>/dev/null | head -1 | awk '{print $2}' || true)" ;;
  esac
  n="${name##*/}"
  [ "$n" = "$name" ] && n=1
  case "$unit" in
  message) units=$messages ;;
  client) units=$((recalls * n)) ;;
  instance | close) units=$n ;;
  esac
  if [ -z "$total" ] || [ "$total" = 0 ] || grep -q 'error_occurred\|ERROR OCCURRED' "$work/$r.log"; then
    printf '%-34s %12s %12s %14s  %s\n' "$name" "$unit" "not run" "" "(see $work/$r.log)"
    continue
  fi
  per=$((total / units))
  counted[$i]=$per
  result="" shown_target=""
  if [ "$target" -gt 0 ]; then
    shown_target="<= $target"
    checked=$((checked + 1))
    if [ "$per" -le "$target" ]; then result=pass; else result=FAIL failed=$((failed + 1)); fi
  fi
  printf '%-34s %12s %12s %14s  %s\n' "$name" "$unit" "$per" "$shown_target" "$result"
done
# Opening and closing cost the same per instance at 10,000 as at 1,000.
declare -A per_of
for i in "${selected[@]}"; do
  read -r name unit _ <<<"${cases[$i]}"
  [ -n "${counted[$i]:-}" ] && per_of["$name $unit"]="${counted[$i]}"
done
for layout in Flat Spread; do
  for unit in instance close; do
    small="${per_of["BM_Load_$layout/1000 $unit"]:-}" large="${per_of["BM_Load_$layout/10000 $unit"]:-}"
    [ -n "$small" ] && [ -n "$large" ] || continue
    growth="$(awk -v a="$large" -v b="$small" 'BEGIN { printf "%.2f", a / b }')"
    result=pass
    checked=$((checked + 1))
    if awk -v g="$growth" 'BEGIN { exit !(g > 1.3) }'; then result=FAIL failed=$((failed + 1)); fi
    what=opened
    [ "$unit" = close ] && what=closed
    printf '%-34s %12s %12s %14s  %s\n' "BM_Load_$layout growth" "$what" "${growth} x" "<= 1.30 x" "$result"
  done
done
printf '%s\n' "$(printf -- '-%.0s' {1..82})"
echo "$((checked - failed)) of $checked targets met (callgrind output in $work)"
