#!/usr/bin/env bash
# clang-tidy 14 finds nothing in the sources: every translation unit of the
# build's compile_commands.json under the tree's own directories (the
# programs, their tests, the test support, the tools and, where the build
# has them, the benchmarks and fuzz targets), and the tree's headers that
# they include, checked as .clang-tidy says, in parallel. Skips (77) where
# clang-tidy 14 or the database is missing.
# Arguments: the source tree and the build directory.
set -euo pipefail
root=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
skip() { echo "SKIP: $*"; exit 77; }

# clang-tidy 14 and its parallel runner, which Debian ships beside it.
tidy=$(command -v clang-tidy-14 || true)
runner=$(command -v run-clang-tidy-14 || true)
[ -n "$tidy" ] && [ -n "$runner" ] || skip "clang-tidy 14 is not installed (Debian: clang-tidy-14)"
database=$build/compile_commands.json
[ -f "$database" ] || skip "$database is missing (configure with CMAKE_EXPORT_COMPILE_COMMANDS ON)"

# The tree's own translation units, as the database names them.
escaped() { printf '%s' "$1" | sed 's/[].[\*^$()+?{}|]/\\&/g'; }  # for a pattern
source "$(dirname "$0")/tree_dirs.sh" "$root"
dirs=$(IFS="|"; echo "${source_dirs[*]}")
mapfile -t units < <(sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$database" |
  grep -E "^$(escaped "$root")/($dirs)/" | sort -u)
[ "${#units[@]}" -gt 0 ] || skip "$database names no source of $root"

# Each unit once, as many at a time as there are processors, at a low
# priority so that the suite's tests that wait for a program's moment beside
# it keep their pace; a header's finding, reported by each unit that
# includes it, is counted once. The runner takes the units as patterns and
# colours what it passes on.
patterns=()
for unit in "${units[@]}"; do patterns+=("^$(escaped "$unit")\$"); done
output=$(mktemp)
trap 'rm -f "$output"' EXIT
status=0
nice -n 10 "$runner" -clang-tidy-binary "$tidy" -p "$build" -j "$(nproc)" -quiet \
  -header-filter="^$(escaped "$root")/($dirs)/" "${patterns[@]}" >"$output" 2>&1 || status=$?
sed -i 's/\x1b\[[0-9;]*m//g' "$output"
findings=$({ grep -E '^[^ ]+:[0-9]+:[0-9]+: (warning|error): ' "$output" || true; } | sed "s|^$root/||" | sort -u)
if [ -n "$findings" ]; then
  echo "FAIL: clang-tidy finds:"
  echo "$findings"
  echo "Fix each one. Where a check truly does not fit this code, turn it off in"
  echo ".clang-tidy with the reason; where it is wrong at one place only, end that"
  echo "line with // NOLINT(check-name): and the reason."
  exit 1
fi
if [ "$status" -ne 0 ]; then
  echo "FAIL: clang-tidy did not finish (status $status):"
  tail -n 40 "$output"
  exit 1
fi
echo "PASS: clang-tidy finds nothing in ${#units[@]} translation units and their headers"
