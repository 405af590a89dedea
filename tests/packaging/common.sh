# Shared by the packaging tests: a scratch directory removed on exit, failure
# reports, and an upgrade of a generated game by installed programs.
set -euo pipefail

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
copyright_line=$(grep -m1 '^Copyright (c) ' "$source_dir/LICENSE") || fail "LICENSE has no copyright line"

# programs_of BUILD: sets the array `programs` to the programs of the build
# tree BUILD, in the order in which an operator runs them, as the build
# lists them in its programs.txt (cmake/QuelmyrProgram.cmake).
programs_of() {
  local list="$1/programs.txt"
  [ -s "$list" ] || fail "$list is missing or empty: not a configured build of the programs"
  mapfile -t programs <"$list"
}

# program_fact BUILD PROGRAM FIELD: what the quelmyr_add_program call of
# PROGRAM states, as the build tree BUILD lists it in its program_facts.txt:
# FIELD man_file (the first file its manual page names, in DATA: MAIL.DAT)
# or releases (as its --version names them: "0.16 to 0.17").
program_fact() {
  local list="$1/program_facts.txt" program=$2 field=$3 name man_file releases
  [ -s "$list" ] || fail "$list is missing or empty: not a configured build of the programs"
  while IFS=$'\t' read -r name man_file releases; do
    [ "$name" = "$program" ] || continue
    case $field in
      man_file) echo "$man_file" ;;
      releases) echo "$releases" ;;
      *) fail "program_fact: no field $field" ;;
    esac
    return 0
  done <"$list"
  fail "$list names no $program (its quelmyr_add_program)"
}

# check_version PROGRAM VERSION BUILD: the program answers --version with
# its name and the version, the releases it converts between (those its
# quelmyr_add_program call states, from the build tree BUILD), LICENSE's
# copyright line and the licence, and exits with 0.
check_version() {
  local program=$1 version=$2 build=$3 out expected releases
  out=$("$program" --version) || fail "$program --version exited with $?"
  releases=$(program_fact "$build" "$(basename "$program" .exe)" releases)
  expected="$(basename "$program") $version
Converts Quelmyr game files from release $releases.
$copyright_line
Licensed under the MIT License, without warranty of any kind."
  [ "$out" = "$expected" ] || fail "$program --version printed
$out
expected
$expected"
}

# converted GAMEGEN GAME FILE:RECORDS...: whether each FILE of GAME
# ("DATA/MAIL.DAT") holds RECORDS records of its upgraded layout, by the
# record sizes the generator's model gives; names on standard error each
# file that does not.
converted() {
  local gamegen=$1 game=$2 sizes entry file records size bytes ok=0
  sizes=$("$gamegen" --record-sizes) || { echo "$gamegen --record-sizes failed" >&2 && return 1; }
  shift 2
  for entry in "$@"; do
    file=${entry%:*} records=${entry##*:}
    size=$(awk -v file="$file" '$1 == file { print $3 }' <<<"$sizes")
    bytes=$(stat -c %s "$game/$file" 2>/dev/null || echo none)
    if [ -z "$size" ]; then
      echo "$gamegen --record-sizes names no $file" >&2 && ok=1
    elif [ "$bytes" != $((records * size)) ]; then
      echo "$file: $bytes bytes, not $records records of $size bytes" >&2 && ok=1
    fi
  done
  return $ok
}

# upgrade_game BINDIR GAMEGEN: the installed programs upgrade a generated
# 0.15 game to 0.17 as a script runs them, answers from a pipe.
upgrade_game() {
  local bin=$1 gamegen=$2 game="$scratch/game" out status
  "$gamegen" "$game" --mail 3 --users 2 --npcs 1 --kings 1 >/dev/null
  out=$(cd "$game" && printf y | "$bin/convert16") || fail "convert16 exited with $?: $out"
  grep -q '^DONE! Go ahead and test the game\.$' <<<"$out" || fail "convert16 did not finish: $out"
  converted "$gamegen" "$game" DATA/MAIL.DAT:3 || fail "DATA/MAIL.DAT not converted"
  [ ! -e "$game/ONLINERS.DAT" ] || fail "ONLINERS.DAT not erased"
  # Declined: input at its end answers as Enter does, and Enter says No;
  # no one answered, though, and the status (66) says so.
  cp -a "$game/DATA" "$scratch/data.0.16"
  status=0
  out=$(cd "$game" && "$bin/convert17" </dev/null 2>/dev/null) || status=$?
  [ "$status" -eq 66 ] || fail "convert17 </dev/null exited with $status, not 66 (no answer)"
  grep -q '^Aborted\.$' <<<"$out" || fail "convert17 </dev/null did not decline: $out"
  diff -r "$scratch/data.0.16" "$game/DATA" >/dev/null || fail "a declined convert17 changed DATA"
  out=$(cd "$game" && echo y | "$bin/convert17") || fail "echo y | convert17 exited with $?: $out"
  grep -q '^DONE!$' <<<"$out" || fail "convert17 did not finish: $out"
  converted "$gamegen" "$game" DATA/USERS.DAT:2 DATA/KING.DAT:1 || fail "convert17 did not convert the game"
  # Into a pipe, without colour settings: not one escape sequence.
  if grep -q $'\x1b' <<<"$out"; then fail "escape sequences written into a pipe"; fi
  return 0
}

# windows_zip VERSION WINDOWS_BUILD: sets `zip` to the Windows zip that
# scripts/windows-build packs; skips the test (77) without a Windows build,
# and fails where the zip is not built.
windows_zip() {
  local version=$1 windows_build=$2
  if [ -z "$windows_build" ]; then
    echo "SKIPPED: no Windows build given (scripts/windows-build makes one;" \
      "configure with -DQUELMYR_WINDOWS_BUILD_DIR=its directory)"
    exit 77
  fi
  zip="$windows_build/quelmyr-converters-$version-windows-x86_64.zip"
  [ -f "$zip" ] || fail "$zip is not built (scripts/windows-build)"
}

# start_wine WINE WINESERVER: a Wine prefix of the test's own in the scratch
# directory, quiet, never asking to install anything; its server is stopped
# at the end.
start_wine() {
  local wine=$1 wineserver=$2
  export WINEPREFIX="$scratch/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  trap '"'"$wineserver"'" -k >/dev/null 2>&1; rm -rf "$scratch"' EXIT
  mkdir "$WINEPREFIX"
  "$wineserver" -p || fail "the Wine server did not start"
  "$wine" wineboot --init >"$scratch/wineboot.log" 2>&1 ||
    fail "the Wine prefix could not be made: $(cat "$scratch/wineboot.log")"
}
