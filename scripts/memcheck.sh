#!/usr/bin/env bash
# Runs the whole test suite under valgrind memcheck: every test program (the
# corpus replay of the fuzz targets among them) and every end-to-end case,
# with orn under valgrind. Any memory error or leak fails the run.
#
#   scripts/memcheck.sh [CTEST ARGS...]     e.g. -R Faults
#
# The build folder is build-memcheck, or $VEXIL_MEMCHECK_BUILD. Valgrind's
# report of each process goes to <build>/memcheck/PID.log; the reports with
# errors are listed at the end. The round-trip property test runs 500 patches
# here (VEXIL_ROUNDTRIP_PATCHES; 10,000 would take hours under valgrind).
set -uo pipefail
cd "$(dirname "$0")/.."
build="${VEXIL_MEMCHECK_BUILD:-build-memcheck}"

if ! command -v valgrind >/dev/null 2>&1; then
  echo "memcheck: valgrind is not installed"
  exit 1
fi

logs="$PWD/$build/memcheck"
valgrind=(valgrind --tool=memcheck --leak-check=full --errors-for-leak-kinds=definite,possible
          --error-exitcode=1 --log-file="$logs/%p.log")

mkdir -p "$build" "$logs"
if ! cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
       "-DCMAKE_CROSSCOMPILING_EMULATOR=$(IFS=';'; echo "${valgrind[*]}")" >"$build/memcheck-build.log" 2>&1 ||
   ! cmake --build "$build" -j8 >>"$build/memcheck-build.log" 2>&1; then
  tail -30 "$build/memcheck-build.log"
  echo "memcheck: the build failed (see $build/memcheck-build.log)"
  exit 1
fi
rm -rf "$logs"
mkdir -p "$logs"

export VEXIL_ROUNDTRIP_PATCHES="${VEXIL_ROUNDTRIP_PATCHES:-500}"
export ORN_CONSOLE_ECHO=0
status=0

echo "== test programs under valgrind"
ctest --test-dir "$build" -j8 -E '^e2e\.' --timeout 3600 --output-on-failure "$@" || status=1

if [ $# -eq 0 ]; then
  echo "== end-to-end cases with orn under valgrind"
  wrapper="$logs/orn"
  { echo '#!/usr/bin/env bash'; printf 'exec'; printf ' %q' "${valgrind[@]}" "$PWD/$build/bin/orn"; echo ' "$@"'; } >"$wrapper"
  chmod +x "$wrapper"
  for f in tests/e2e/cases/*.script tests/e2e/cases/*.cmd; do
    name="$(basename "${f%.*}")"
    if bash tests/e2e/run_case.sh "$wrapper" tests/e2e/cases examples "$name" >"$logs/e2e-$name.out" 2>&1; then
      echo "  e2e.$name: passed"
    else
      echo "  e2e.$name: FAILED (see $logs/e2e-$name.out)"
      status=1
    fi
  done
  if command -v dot >/dev/null 2>&1; then
    if bash tests/e2e/render_dot.sh "$wrapper" "$(command -v dot)" examples/synth.json >"$logs/e2e-dot.out" 2>&1; then
      echo "  e2e.dot_renders: passed"
    else
      echo "  e2e.dot_renders: FAILED (see $logs/e2e-dot.out)"
      status=1
    fi
  fi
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
