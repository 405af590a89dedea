#!/usr/bin/env bash
# Every C++ source and header of the tree is laid out as .clang-format says,
# by clang-format 14 (other versions lay some code out differently). Skips
# (77) where clang-format 14 is not installed.
# Argument: the source tree.
set -euo pipefail
root=$(cd "$1" && pwd)

format=$(command -v clang-format-14 || true)
if [ -z "$format" ] && command -v clang-format >/dev/null &&
  clang-format --version | grep -q 'version 14\.'; then
  format=$(command -v clang-format)
fi
if [ -z "$format" ]; then
  echo "SKIP: clang-format 14 is not installed (Debian: clang-format-14)"
  exit 77
fi

source "$(dirname "$0")/tree_dirs.sh" "$root"
cd "$root"
mapfile -t files < <(find "${source_dirs[@]}" -type f \
  \( -name '*.cpp' -o -name '*.h' -o -name '*.cc' -o -name '*.hpp' \) | sort)
# One run over all of them; each place that it would lay out differently is
# a line "FILE:LINE:COLUMN: error: ...".
status=0
report=$("$format" --dry-run --Werror "${files[@]}" 2>&1) || status=$?
mapfile -t unformatted < <(sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: .*/\1/p' <<<"$report" | sort -u)
if [ "$status" -ne 0 ] && [ "${#unformatted[@]}" -eq 0 ]; then
  echo "FAIL: clang-format did not finish (status $status):"
  echo "$report"
  exit 1
fi
if [ "${#unformatted[@]}" -gt 0 ]; then
  echo "FAIL: not laid out as .clang-format says:"
  printf '  %s\n' "${unformatted[@]}"
  echo "Run, in $root:"
  echo "  clang-format -i ${unformatted[*]}"
  exit 1
fi
echo "PASS: ${#files[@]} sources and headers are formatted"
