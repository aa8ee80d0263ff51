#!/usr/bin/env bash
# Installs the Debian packages the build needs when any is missing (as root,
# with apt-get); otherwise names the missing ones. Sourced by the other scripts.
vexil_packages=(cmake ninja-build g++ clang clang-format libclang-rt-14-dev libgtest-dev libgmock-dev
                libbenchmark-dev nlohmann-json3-dev libcli11-dev graphviz binutils valgrind
                liblo-dev libwebsocketpp-dev libasio-dev liblo-tools python3-liblo python3-websocket curl)
vexil_missing=()
for p in "${vexil_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || vexil_missing+=("$p")
done
if [ "${#vexil_missing[@]}" -gt 0 ]; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    echo "installing: ${vexil_missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${vexil_missing[@]}" >/dev/null
  else
    echo "missing packages: ${vexil_missing[*]} (install them with apt-get as root)" >&2
  fi
fi
