#!/usr/bin/env bash
# Formats every C and C++ source of the tree with .clang-format, or with
# "check" only reports the files that differ (and fails), as CI does.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
vexil_need format
mapfile -t files < <(git ls-files '*.c' '*.h' '*.cpp' '*.hpp' | grep -v '^tests/fuzz/corpus/')
if [ "${1:-}" = check ]; then
  report="$(mktemp)"
  trap 'rm -f "$report"' EXIT
  if ! clang-format --dry-run -Werror "${files[@]}" 2>"$report"; then
    grep -E '^[^ ].*: (error|warning):' "$report" | cut -d: -f1 | sort -u | sed 's/^/  not formatted: /'
    echo "format: the files above differ from .clang-format; run: bash scripts/format.sh"
    exit 1
  fi
  echo "format: ${#files[@]} files as .clang-format has them"
else
  clang-format -i "${files[@]}"
fi
