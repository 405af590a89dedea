#!/usr/bin/env bash
# The product code's layers point one way: nothing in common/host/ includes
# a project header outside it, and no module (a header with its sources,
# the -posix, -linux and -win32 ones included) takes part in an include cycle.
# Argument: the source tree.
set -euo pipefail
root=$1
fail() { echo "FAIL: $*" >&2; exit 1; }

# The host layer includes host headers and the standard library only.
outside=$(grep -Hn '#include "' "$root"/common/host/*.h "$root"/common/host/*.cpp |
  grep -v '#include "[A-Za-z0-9_-]*\.h"' || true)
[ -z "$outside" ] || fail "the host layer includes headers from above it:
$outside"

# The modules and their includes, as edges for tsort, which reports a cycle.
module() {  # the module of a file: its path without -posix/-linux/-win32 and suffix
  local path=${1%.*}
  path=${path%-posix}
  path=${path%-linux}
  path=${path%-win32}
  echo "${path#"$root"/}"
}
edges=$(mktemp)
trap 'rm -f "$edges"' EXIT
for file in "$root"/common/*.h "$root"/common/*.cpp "$root"/common/host/*.h \
            "$root"/common/host/*.cpp "$root"/convert16/*.h "$root"/convert16/*.cpp \
            "$root"/convert17/*.h "$root"/convert17/*.cpp; do
  from=$(module "$file")
  dir=$(dirname "$file")
  while read -r header; do
    for base in "$dir" "$root/common"; do
      if [ -f "$base/$header" ]; then
        to=$(module "$(cd "$(dirname "$base/$header")" && pwd)/$(basename "$header")")
        [ "$from" = "$to" ] || echo "$from $to" >>"$edges"
        break
      fi
    done
  done < <(sed -n 's/^#include "\(.*\)"/\1/p' "$file")
done
if ! tsort "$edges" >/dev/null 2>"$edges.err"; then
  cycle=$(cat "$edges.err")
  rm -f "$edges.err"
  fail "an include cycle among the modules:
$cycle"
fi
rm -f "$edges.err"
echo "PASS: the layers point one way ($(wc -l <"$edges") includes between modules)"
