#!/usr/bin/env bash
# The Debian packages of each job, and vexil_need, which installs those of the
# jobs named that are missing (as root, with apt-get) or otherwise names them.
# Sourced by the scripts, each naming what it runs:
#   scripts/demo.sh       vexil_need build
#   scripts/test.sh       vexil_need build test
#   scripts/format.sh     vexil_need format
#   scripts/bench.sh      vexil_need build bench
#   scripts/memcheck.sh   vexil_need build test memcheck
#   .ci/run               vexil_need build test format fuzz
# The build: the compiler, CMake, Ninja, and the libraries the host, orn (with
# orn serve: liblo, websocketpp on asio) and the module use.
vexil_packages_build=(cmake ninja-build g++ nlohmann-json3-dev libcli11-dev liblo-dev libwebsocketpp-dev libasio-dev)
# The tests: GoogleTest and GoogleMock, and the tools they run (nm, Graphviz's dot,
# pkg-config; for orn serve: oscsend/oscdump, Python's liblo and websocket, curl).
vexil_packages_test=(libgtest-dev libgmock-dev binutils graphviz pkgconf
                     liblo-tools python3-liblo python3-websocket curl)
# The formatting check.
vexil_packages_format=(clang-format)
# Fuzzing: clang with libFuzzer and its sanitizer runtime.
vexil_packages_fuzz=(clang libclang-rt-14-dev)
# The benchmarks: Google Benchmark, and callgrind for the instruction counts.
vexil_packages_bench=(libbenchmark-dev valgrind)
# The memory check of the test suite.
vexil_packages_memcheck=(valgrind)

vexil_need() {
  local job p missing=()
  for job in "$@"; do
    local -n list="vexil_packages_$job"
    for p in "${list[@]}"; do
      [[ " ${missing[*]} " == *" $p "* ]] && continue
      dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    unset -n list
  done
  [ "${#missing[@]}" -gt 0 ] || return 0
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    echo "installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  else
    echo "missing packages: ${missing[*]} (install them with apt-get as root)" >&2
  fi
}
