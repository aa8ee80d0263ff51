#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer, LeakSanitizer) and runs each one for a bounded
# time, starting from its corpus in tests/fuzz/corpus/.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]
#
# SECONDS per target (default 60); TARGETs among messages, patch_files,
# restore_chunks (default all). The build folder is build-fuzz, or
# $VEXIL_FUZZ_BUILD. New inputs a run finds go to <build>/fuzz-corpus/TARGET,
# crashing inputs to <build>/fuzz-artifacts/TARGET/; a crashing input, once
# fixed, belongs in tests/fuzz/corpus/TARGET/, where the replay test runs it
# in every build.
set -uo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(messages patch_files restore_chunks)
build="${VEXIL_FUZZ_BUILD:-build-fuzz}"

if ! command -v clang++ >/dev/null 2>&1 || ! command -v clang >/dev/null 2>&1; then
  echo "fuzz: clang is not installed; the fuzz targets are skipped"
  exit 0
fi

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVEXIL_SANITIZE=ON -DVEXIL_FUZZ=ON >/dev/null || exit 1
cmake --build "$build" -j8 --target $(printf 'fuzz_%s ' "${targets[@]}") || exit 1

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export ORN_CONSOLE_ECHO=0
status=0
for t in "${targets[@]}"; do
  corpus="$build/fuzz-corpus/$t"
  artifacts="$build/fuzz-artifacts/$t/"
  mkdir -p "$corpus" "$artifacts"
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
           -artifact_prefix="$artifacts")
  case "$t" in
    patch_files) options+=(-max_len=16384 -dict=tests/fuzz/patch_files.dict) ;;
    *) options+=(-max_len=4096) ;;
  esac
  echo "== fuzz $t for ${seconds}s"
  if ! "$build/bin/fuzz_$t" "${options[@]}" "$corpus" "tests/fuzz/corpus/$t" 2>"$build/fuzz-$t.log"; then
    echo "fuzz $t: FAULT (see $build/fuzz-$t.log and $artifacts)"
    tail -40 "$build/fuzz-$t.log"
    status=1
  fi
  grep -E '^stat::(number_of_executed_units|average_exec_per_sec)|^stat::peak_rss_mb' "$build/fuzz-$t.log" | sed "s/^/  /"
done
exit $status
