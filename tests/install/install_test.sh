#!/usr/bin/env bash
# The installed package, end to end:
#   install_test.sh BUILD SOURCE VERSION CMAKE GENERATOR CC PKG_CONFIG
# 1. `cmake --install BUILD` into a temporary prefix: orn, the host library,
#    the module, the headers, the docs, the CMake package and orn.pc are
#    there, and nothing of the tests.
# 2. The prefix is moved as a whole; everything below runs from its new place.
# 3. The installed orn loads the installed module, found relative to itself.
# 4. pkg-config orn gives the version and the flags a module is built with.
# 5. examples/module is built with CMake against the package (find_package),
#    run by the installed orn with --modules, installed into the package's
#    module folder and run there beside the vexil module. Its output must
#    equal knob.expected and bound.expected beside this script.
# 6. Without the installed module, orn has no vexil class: it does not fall
#    back to the build tree.
set -u
build=$1 source=$2 version=$3 cmake=$4 generator=$5 cc=$6 pkgconfig=$7
here=$(cd "$(dirname "$0")" && pwd)
example=$source/examples/module

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "install: $*"; failed=1; }
# Runs a command quietly, showing its output when it fails.
quiet() {
  local log=$work/step.log
  if ! "$@" >"$log" 2>&1; then cat "$log"; fail "failed: $*"; return 1; fi
}
# Runs orn from the prefix in the example's folder and compares its output.
compare() {
  local expected=$1
  shift
  (cd "$example" && "$prefix/bin/orn" "$@") >"$work/actual.out" 2>&1
  echo "[exit $?]" >>"$work/actual.out"
  diff -u "$here/$expected" "$work/actual.out" || fail "orn $* differs from $expected"
}

echo "== cmake --install"
quiet "$cmake" --install "$build" --prefix "$work/staged" || exit 1
mv "$work/staged" "$work/prefix"
prefix=$work/prefix

for f in bin/orn lib/libOrnAPI.so lib/orn/modules/vexil.qze64 include/host/host.h include/host/types.h \
         lib/cmake/OrnAPI/OrnAPIConfig.cmake lib/cmake/OrnAPI/OrnAPIConfigVersion.cmake \
         lib/cmake/OrnAPI/OrnAPITargets.cmake lib/pkgconfig/orn.pc share/doc/vexil/README.md \
         share/doc/vexil/docs/orn.md share/doc/vexil/docs/vexil.md share/doc/vexil/docs/tutorial.md; do
  [[ -e $prefix/$f ]] || fail "$f is not installed"
done
leftovers=$(cd "$prefix" && find . \( -name 'test_*' -o -name 'fixture*' -o -name 'vexil_client*' \
                                      -o -name 'third_party*' -o -name 'fuzz*' -o -path './include/orn*' \) -print)
[[ -z $leftovers ]] || fail "installed, but only for the tests or the build: $leftovers"

echo "== the installed orn and its module"
printf 'new . - vexil level\nsend level 5\ntree\n' >"$work/level.script"
out=$("$prefix/bin/orn" run --script "$work/level.script" 2>&1)
expected=$'<<top>>\n  vexil level = 5\n    path   level <<top>>\norn: warning: 1 box made, patch not saved (it has no file: save FILE keeps it)'
[[ $out == "$expected" ]] || fail "the installed orn did not load its module: $out"

echo "== pkg-config orn"
if [[ -z $pkgconfig ]]; then
  fail "pkg-config is not installed"
else
  export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
  got=$("$pkgconfig" --modversion orn)
  [[ $got == "$version" ]] || fail "pkg-config --modversion orn gives '$got', not $version"
  mkdir -p "$work/knob-pc"
  # shellcheck disable=SC2046
  quiet "$cc" -std=c11 -Wall -Wextra -Werror -fPIC -fvisibility=hidden -shared $("$pkgconfig" --cflags orn) \
        "$example/knob.c" -o "$work/knob-pc/knob$("$pkgconfig" --variable=modulesuffix orn)" \
        -Wl,-z,defs $("$pkgconfig" --libs orn) &&
    compare knob.expected run --modules "$work/knob-pc" --script knob.script
fi

echo "== examples/module with find_package(OrnAPI)"
if quiet "$cmake" -S "$example" -B "$work/knob" -G "$generator" -DCMAKE_C_COMPILER="$cc" \
         -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release &&
   quiet "$cmake" --build "$work/knob"; then
  compare knob.expected run --modules "$work/knob" --script knob.script
  quiet "$cmake" --install "$work/knob" && compare bound.expected run --script bound.script
fi

echo "== no fallback to the build tree"
rm -f "$prefix/lib/orn/modules/"*.qze64
out=$("$prefix/bin/orn" run --script "$work/level.script" 2>&1)
[[ $out == *"vexil level: no such object"* ]] || fail "without the installed module, orn still made a vexil: $out"

exit $failed
