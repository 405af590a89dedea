#!/usr/bin/env bash
# The product code's layers point one way, down: the host layer
# (common/host/) includes its own headers and the system's only; the
# programs' common code (common/) includes its own and the host layer's,
# never a program's; a program (each directory with a main.cpp whose
# CMakeLists.txt calls quelmyr_add_program) includes its own and common/'s,
# never the test support (testing/) or the tools (tools/). Below the tests
# the arrows point one way too: the tools (the game generator and its
# layouts, tools/) include their own headers and common/'s, never the test
# support's or a test's; the test support (testing/) never includes a
# test's (a tests/ directory). An
# include is judged by the file it names in each place the compiler looks,
# so that a bare name that the include path would resolve elsewhere
# ("text.h" in common/host/ finds common/text.h) is caught too. And no
# module (a header with its sources, the -posix, -linux and -win32 ones
# included) takes part in an include cycle.
# Argument: the source tree.
set -euo pipefail
root=$(cd "$1" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }

# The programs' directories.
source "$(dirname "$0")/tree_dirs.sh" "$root"

# The project's headers by the names that an include may give them: the
# directories that the builds put on the include path.
include_path=(common "${programs[@]}" testing tools/gamegen tools/gamegen/layouts)

# Lines "FILE:LINE: includes HEADER (the file it names)" for the includes of
# FILE that name no file inside the directories ALLOWED (relative to the
# tree; their tests/ excluded): its quoted includes, and those in angle
# brackets that name a project header. The file named is the one the
# compiler takes: for a quoted include the first of FILE's own directory and
# the include path that has it.
include_line='^[[:space:]]*#[[:space:]]*include[[:space:]]*(["<])([^">]+)[">]'
foreign_includes() {
  local file=$1
  shift
  local number=0 line header base named allowed
  while IFS= read -r line || [ -n "$line" ]; do
    number=$((number + 1))
    [[ $line =~ $include_line ]] || continue
    header=${BASH_REMATCH[2]}
    named=""
    if [ "${BASH_REMATCH[1]}" = '"' ] && [ -f "$(dirname "$file")/$header" ]; then
      named=$(realpath -m "$(dirname "$file")/$header")
    else
      for base in "${include_path[@]}"; do
        if [ -f "$root/$base/$header" ]; then
          named=$(realpath -m "$root/$base/$header")
          break
        fi
      done
      # A header in angle brackets that is no project header is the system's.
      [ -n "$named" ] || [ "${BASH_REMATCH[1]}" = '"' ] || continue
    fi
    for allowed in "$@"; do
      [[ $named == "$root/$allowed/"* && $named != "$root/$allowed/"*tests/* ]] && continue 2
    done
    if [ -n "$named" ]; then
      echo "  ${file#"$root"/}:$number: includes $header, that is ${named#"$root"/}"
    else
      echo "  ${file#"$root"/}:$number: includes $header, which is no file of the tree"
    fi
  done <"$file"
}

# The product's files of one layer (no tests), and what they may include.
layer_files() { find "$root/$1" -maxdepth 1 -type f \( -name '*.h' -o -name '*.cpp' \) | sort; }
failures=""
check_layer() {
  local layer=$1 advice=$2
  shift 2
  local found="" file
  while IFS= read -r file; do
    found+=$(foreign_includes "$file" "$@")$'\n'
  done < <(layer_files "$layer")
  found=$(grep -v '^$' <<<"$found" || true)
  [ -z "$found" ] || failures+="$layer/ includes headers from above it or beside it:
$found
$advice
"
}
check_layer common/host "Include a header of the host layer (common/host/) or of the system instead. If
the host needs a function from above it, move that function down into
common/host/." common/host
check_layer common "Include a header of common/ or of the host layer (\"host/NAME.h\") instead.
What common/ needs from a program or from the tests belongs below them: move
it down into common/." common
for program in "${programs[@]}"; do
  check_layer "$program" "Include a header of $program/ or of common/ instead. A program never includes
another program's headers, the test support (testing/) or the tools
(tools/): move what it needs down into common/." "$program" common
done
check_layer tools/gamegen "Include a header of tools/ or of common/ instead. The tools stand below the
tests: what they need from the test support (testing/) or from a test
belongs in tools/ (the layouts in tools/gamegen/layouts/), where the tests
take it from." tools common
check_layer tools/gamegen/layouts "Include a header of tools/ or of common/ instead. The record layouts stand
below the game generator and the tests: what they need from the test
support (testing/) or from a test belongs in tools/gamegen/layouts/." tools common
program_dirs=$(printf '%s/, ' "${programs[@]}")
check_layer testing "Include a header of testing/, tools/, common/ or a program (${program_dirs%, })
instead. The test support stands below the tests and never includes a
test's header (a tests/ directory): move what the tests share into testing/." \
  testing tools common "${programs[@]}"
[ -z "$failures" ] || fail "$failures"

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
product_files=("$root"/common/*.h "$root"/common/*.cpp "$root"/common/host/*.h "$root"/common/host/*.cpp)
for program in "${programs[@]}"; do product_files+=("$root/$program"/*.h "$root/$program"/*.cpp); done
for file in "${product_files[@]}"; do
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
