#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer, the runtime's cache check) and runs each one for
# a bounded time, starting from its corpus in tests/fuzz/corpus/.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]
#
# SECONDS per target (default 60); TARGETs among messages, patch_files,
# restore_chunks (default all). Environment:
#   VEXIL_FUZZ_BUILD    build folder (default build-fuzz)
#   VEXIL_FUZZ_WORKERS  fuzzing processes per target (default: half the
#                       processors, at most 8)
# New inputs a run finds go to <build>/fuzz-corpus/TARGET, crashing inputs to
# <build>/fuzz-artifacts/TARGET/, the processes' logs to
# <build>/fuzz-logs/TARGET/. A crashing input, once fixed, belongs in
# tests/fuzz/corpus/TARGET/, where the replay test (test_fuzz) runs it in
# every build. To follow one: <build>/bin/fuzz_replay TARGET FILE, with
# VEXIL_FUZZ_TRACE=1 to print its actions.
set -uo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(messages patch_files restore_chunks)
build="${VEXIL_FUZZ_BUILD:-build-fuzz}"
cpus="$(nproc 2>/dev/null || echo 2)"
workers="${VEXIL_FUZZ_WORKERS:-$(( cpus / 2 > 8 ? 8 : (cpus / 2 < 1 ? 1 : cpus / 2) ))}"

if ! command -v clang++ >/dev/null 2>&1 || ! command -v clang >/dev/null 2>&1; then
  echo "fuzz: clang is not installed; the fuzz targets are skipped"
  exit 0
fi

mkdir -p "$build"
if ! CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
       -DVEXIL_SANITIZE=ON -DVEXIL_CHECK_CACHES=ON -DVEXIL_FUZZ=ON >"$build/fuzz-build.log" 2>&1 ||
   ! cmake --build "$build" -j8 --target fuzz_replay $(printf 'fuzz_%s ' "${targets[@]}") \
       >>"$build/fuzz-build.log" 2>&1; then
  tail -30 "$build/fuzz-build.log"
  echo "fuzz: the build failed (see $build/fuzz-build.log)"
  exit 1
fi

# Leaks are checked by the targets themselves after each input (no host
# memory may be left); the fuzzer's own check after each input would cost
# more than the input.
export ASAN_OPTIONS="${ASAN_OPTIONS:-malloc_context_size=5:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export ORN_CONSOLE_ECHO=0
status=0
root="$PWD"
for t in "${targets[@]}"; do
  corpus="$root/$build/fuzz-corpus/$t"
  artifacts="$root/$build/fuzz-artifacts/$t/"
  logs="$root/$build/fuzz-logs/$t"
  rm -rf "$logs"
  mkdir -p "$corpus" "$artifacts" "$logs"
  options=(-jobs="$workers" -workers="$workers" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048
           -entropic=0 -detect_leaks=0 -print_final_stats=1 -artifact_prefix="$artifacts")
  case "$t" in
    patch_files) options+=(-max_len=16384 -dict="$root/tests/fuzz/patch_files.dict") ;;
    *) options+=(-max_len=512) ;;
  esac
  echo "== fuzz $t: ${seconds}s, $workers processes"
  # Each process writes fuzz-N.log into the folder it runs in.
  ( cd "$logs" && "$root/$build/bin/fuzz_$t" "${options[@]}" "$corpus" "$root/tests/fuzz/corpus/$t" >run.log 2>&1 )
  runs="$(grep -h 'stat::number_of_executed_units' "$logs"/fuzz-*.log 2>/dev/null | awk '{n += $2} END {print n + 0}')"
  echo "  $runs inputs run, $(( runs / (seconds > 0 ? seconds : 1) )) a second; corpus $(ls "$corpus" | wc -l) inputs"
  if ls "$artifacts" | grep -q . || grep -qE 'ERROR: (libFuzzer|AddressSanitizer|UndefinedBehaviorSanitizer|LeakSanitizer)|runtime error:|^fault:|^cache check:' "$logs"/*.log; then
    echo "fuzz $t: FAULT (see $logs/ and $artifacts)"
    grep -hE 'ERROR|runtime error|^fault:|^cache check:|SUMMARY' "$logs"/*.log | head -10
    status=1
  fi
done
exit $status
