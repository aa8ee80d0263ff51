#!/usr/bin/env bash
# Runs the whole test suite under valgrind memcheck: every test program (the
# corpus replay of the fuzz targets among them) and every end-to-end case,
# with orn under valgrind. Any memory error or leak fails the run.
#
#   scripts/memcheck.sh [CTEST ARGS...]     e.g. -R Faults
#
# With CTEST ARGS only the test programs' tests they select run, no
# end-to-end case. The build folder is build-memcheck, or
# $VEXIL_MEMCHECK_BUILD; tests and cases run $VEXIL_MEMCHECK_JOBS at a time
# (the number of processors by default). Valgrind's report of each process
# goes to <build>/memcheck/PID.log; the reports with errors are listed at the
# end.
#
# The seeded tests keep the counts of the normal suite (10,000 round-trip
# patches, 1,000 lifecycle cycles): with 15 processors the whole run, a
# fresh build included, takes under four minutes, the round-trip shards and
# the 100,000-atom message being the longest. VEXIL_ROUNDTRIP_PATCHES and
# VEXIL_LIFECYCLE_CYCLES set smaller counts for a quicker run on fewer
# processors.
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
vexil_need build test memcheck
build="${VEXIL_MEMCHECK_BUILD:-build-memcheck}"
workers="${VEXIL_MEMCHECK_JOBS:-$(nproc)}"

if ! command -v valgrind >/dev/null 2>&1; then
  echo "memcheck: valgrind is not installed"
  exit 1
fi

mkdir -p "$build"
build="$(cd "$build" && pwd)"
logs="$build/memcheck"
valgrind=(valgrind --tool=memcheck --leak-check=full --errors-for-leak-kinds=definite,possible
          --error-exitcode=1 --log-file="$logs/%p.log")

# The test programs run under valgrind through CMake's emulator setting,
# which ctest puts in front of each test's command.
mkdir -p "$logs"
if ! cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
       "-DCMAKE_CROSSCOMPILING_EMULATOR=$(IFS=';'; echo "${valgrind[*]}")" >"$build/memcheck-build.log" 2>&1 ||
   ! cmake --build "$build" -j"$workers" >>"$build/memcheck-build.log" 2>&1; then
  tail -30 "$build/memcheck-build.log"
  echo "memcheck: the build failed (see $build/memcheck-build.log)"
  exit 1
fi
rm -rf "$logs"
mkdir -p "$logs"

export ORN_CONSOLE_ECHO=0
status=0

echo "== test programs under valgrind"
ctest --test-dir "$build" -j"$workers" -E '^e2e\.' --timeout 3600 --output-on-failure "$@" || status=1

# Each test leaves one report with a summary (a child it forks to run
# another program leaves one without); fewer reports than tests means tests
# ran without valgrind, which must not pass as clean.
tests="$(ctest --test-dir "$build" -N -E '^e2e\.' "$@" | sed -n 's/^Total Tests: //p')"
checked="$(grep -l -E 'ERROR SUMMARY' "$logs"/*.log 2>/dev/null |
           xargs -r grep -l -E 'Command: [^ ]*/bin/test_' | wc -l)"
if [ "${tests:-0}" -gt "$checked" ]; then
  echo "memcheck: $tests tests ran, only $checked of them under valgrind"
  status=1
fi

if [ $# -eq 0 ]; then
  echo "== end-to-end cases with orn under valgrind"
  wrapper="$logs/orn"
  { echo '#!/usr/bin/env bash'; printf 'exec'; printf ' %q' "${valgrind[@]}" "$build/bin/orn"; echo ' "$@"'; } >"$wrapper"
  chmod +x "$wrapper"
  names=() running=0
  start_case() {  # NAME COMMAND...: runs in the background, its status kept
    local name=$1; shift
    names+=("$name")
    if [ "$running" -ge "$workers" ]; then wait -n; running=$((running - 1)); fi
    { "$@" >"$logs/e2e-$name.out" 2>&1; echo $? >"$logs/e2e-$name.status"; } &
    running=$((running + 1))
  }
  for f in tests/e2e/cases/*.script tests/e2e/cases/*.cmd; do
    name="$(basename "${f%.*}")"
    start_case "$name" bash tests/e2e/run_case.sh "$wrapper" tests/e2e/cases examples "$name"
  done
  for doc in tutorial vexil; do
    start_case "docs.$doc" bash tests/e2e/docs_test.sh "$wrapper" "docs/$doc.md"
  done
  if command -v dot >/dev/null 2>&1; then
    start_case dot_renders bash tests/e2e/render_dot.sh "$wrapper" "$(command -v dot)" examples/synth.json
  fi
  wait
  for name in "${names[@]}"; do
    if [ "$(cat "$logs/e2e-$name.status" 2>/dev/null)" = 0 ]; then
      echo "  e2e.$name: passed"
    else
      echo "  e2e.$name: FAILED (see $logs/e2e-$name.out)"
      status=1
    fi
  done
fi

# A process that only forked to run another program leaves a report without
# a summary; every other one ends with its count of errors.
bad="$(grep -l -E 'ERROR SUMMARY: [1-9]' "$logs"/*.log 2>/dev/null)"
if [ -n "$bad" ]; then
  echo "memcheck: reports with errors:"
  for f in $bad; do
    echo "  $f: $(grep -m1 -E 'Command:' "$f" | sed 's/^==[0-9]*== //')"
  done
  status=1
fi
echo "memcheck: $(ls "$logs"/*.log | wc -l) processes checked; $([ $status -eq 0 ] && echo clean || echo FAULTS)"
exit $status
