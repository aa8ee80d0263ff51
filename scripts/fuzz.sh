#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer, the runtime's cache check) and runs each one for
# a bounded time, starting from its corpus in tests/fuzz/corpus/.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]
#
# SECONDS per target (default 60); TARGETs among messages, patch_files,
# restore_chunks, orn_commands, osc_dispatch, oscquery_requests (default all). Environment:
#   VEXIL_FUZZ_BUILD    build folder, relative to the source tree or absolute
#                       (default build-fuzz)
#   VEXIL_FUZZ_WORKERS  fuzzing processes per target (default: half the
#                       processors, at most 8)
# New inputs a run finds go to <build>/fuzz-corpus/TARGET, crashing inputs to
# <build>/fuzz-artifacts/TARGET/, the processes' logs to
# <build>/fuzz-logs/TARGET/. The large seeds of patch_files (patches of
# thousands of instances, long symbols, deep nesting) are written at each run
# into <build>/fuzz-seeds/patch_files/ by fuzz_seeds. For each target the
# inputs run, in all and a second per process, are printed. Exit status: 0
# when every target ran inputs and found no fault, 1 when a target found a
# fault, 2 when the fuzzing itself failed (the build, the seeds, or a target
# that ran no input at all: a run that executes nothing tests nothing).
# A crashing input, once fixed, belongs in
# tests/fuzz/corpus/TARGET/, where the replay test (test_fuzz) runs it in
# every build. To follow one: <build>/bin/fuzz_replay TARGET FILE, with
# VEXIL_FUZZ_TRACE=1 to print its actions.
set -uo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(messages patch_files restore_chunks orn_commands osc_dispatch oscquery_requests)
root="$PWD"
build="${VEXIL_FUZZ_BUILD:-build-fuzz}"
[[ $build == /* ]] || build="$root/$build"
cpus="$(nproc 2>/dev/null || echo 2)"
workers="${VEXIL_FUZZ_WORKERS:-$(( cpus / 2 > 8 ? 8 : (cpus / 2 < 1 ? 1 : cpus / 2) ))}"

if ! command -v clang++ >/dev/null 2>&1 || ! command -v clang >/dev/null 2>&1; then
  echo "fuzz: clang is not installed; the fuzz targets are skipped"
  exit 0
fi

mkdir -p "$build"
if ! CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
       -DVEXIL_SANITIZE=ON -DVEXIL_CHECK_CACHES=ON -DVEXIL_FUZZ=ON >"$build/fuzz-build.log" 2>&1 ||
   ! cmake --build "$build" -j8 --target fuzz_replay fuzz_seeds $(printf 'fuzz_%s ' "${targets[@]}") \
       >>"$build/fuzz-build.log" 2>&1; then
  tail -30 "$build/fuzz-build.log"
  echo "fuzz: the build failed (see $build/fuzz-build.log)"
  exit 2
fi

# Leaks are checked by the targets themselves after each input (no host
# memory may be left); the fuzzer's own check after each input would cost
# more than the input. Every allocation records the stack that made it, and
# freed memory waits in a quarantine before it is used again: two frames of
# stack (the allocating routine and its caller) and a quarantine of 16 MB
# (more than an input frees) in place of five frames and the default 256 MB:
# a process keeps a sixth of the memory and touches fewer fresh pages, and a
# replay of a fixed sample of inputs costs a sixth less processor time (the
# fuzzer itself, a few percent less). A finding's full stacks come from
# replaying it with fuzz_replay.
export ASAN_OPTIONS="${ASAN_OPTIONS:-malloc_context_size=2:quarantine_size_mb=16:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export ORN_CONSOLE_ECHO=0
status=0
unusable=0
for t in "${targets[@]}"; do
  corpus="$build/fuzz-corpus/$t"
  artifacts="$build/fuzz-artifacts/$t/"
  logs="$build/fuzz-logs/$t"
  rm -rf "$logs"
  mkdir -p "$corpus" "$artifacts" "$logs"
  seeds=("$root/tests/fuzz/corpus/$t")
  options=(-jobs="$workers" -workers="$workers" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048
           -entropic=0 -detect_leaks=0 -print_final_stats=1 -artifact_prefix="$artifacts")
  case "$t" in
    patch_files)
      # A patch of 10,000 instances takes seconds to open, save and open
      # again under the sanitizers.
      options+=(-max_len=1048576 -timeout=60 -dict="$root/tests/fuzz/patch_files.dict")
      rm -rf "$build/fuzz-seeds/$t"
      if ! "$build/bin/fuzz_seeds" "$build/fuzz-seeds/$t"; then
        echo "fuzz $t: the large seeds could not be written"
        unusable=1
      fi
      seeds+=("$build/fuzz-seeds/$t") ;;
    orn_commands) options+=(-max_len=2048) ;;
    *) options+=(-max_len=512) ;;
  esac
  echo "== fuzz $t: ${seconds}s, $workers processes"
  # Each process writes fuzz-N.log into the folder it runs in.
  ( cd "$logs" && "$build/bin/fuzz_$t" "${options[@]}" "$corpus" "${seeds[@]}" >run.log 2>&1 )
  runs="$(grep -h 'stat::number_of_executed_units' "$logs"/fuzz-*.log 2>/dev/null | awk '{n += $2} END {print n + 0}')"
  per_second=$(( runs / (seconds > 0 ? seconds : 1) ))
  echo "  $runs inputs run, $per_second a second, $(( per_second / workers )) a second per process;" \
       "corpus $(ls "$corpus" | wc -l) inputs"
  if [ "$runs" -eq 0 ]; then
    echo "fuzz $t: FAILED: no input ran (see $logs/run.log)"
    tail -5 "$logs/run.log"
    unusable=1
  # A slow input (slow-unit-*, past 10 s) is kept beside the faults but is none.
  elif ls "$artifacts" | grep -qv '^slow-unit-' || grep -qE 'ERROR: (libFuzzer|AddressSanitizer|UndefinedBehaviorSanitizer|LeakSanitizer)|runtime error:|^fault:|^cache check:' "$logs"/*.log; then
    echo "fuzz $t: FAULT (see $logs/ and $artifacts)"
    grep -hE 'ERROR|runtime error|^fault:|^cache check:|SUMMARY' "$logs"/*.log | head -10
    status=1
  fi
done
[ $unusable -eq 1 ] && exit 2
exit $status
