#!/usr/bin/env bash
# The whole programs against a plain copy of the same files.
#
#   bash bench/whole_program.sh [BUILD_DIR] [RUNS]
#   SCALES="base" bash bench/whole_program.sh    # one size only
#
# For each size of installation (10x fewer, the base size, 10x more records)
# it generates a synthetic game directory, then RUNS times: converts a fresh
# copy of it with `printf 'y\n\n' | convert16` and `... | convert17`, and copies
# the same files with `dd bs=1M conv=fsync` (the same bytes read, written and
# synced), then erases the copies. It prints the medians, the ratio of the
# conversion to the copy, and the peak resident memory.
#
# A conversion also erases the old file, which a copy does not: the last two
# columns give the erase of files of the same size, and the ratio of the
# conversion to a copy followed by that erase (a copy done in place).
# Timings are figures to read, never a test that fails.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
install_missing_packages time

build=${1:-build}
runs=${2:-5}
gen="$build/tools/gamegen/quelmyr-gamegen"
convert16="$PWD/$build/convert16/convert16"
convert17="$PWD/$build/convert17/convert17"
for tool in "$gen" "$convert16" "$convert17"; do
  [ -x "$tool" ] || { echo "missing $tool: build first (cmake --build $build)" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/var/tmp}/quelmyr-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Seconds and peak resident KiB of a command run in a directory.
measure() {
  local dir=$1
  shift
  (cd "$dir" && /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null 2>&1)
  cat "$work/time"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

copy_files() {  # DIR FILE... : dd each file of DIR/DATA to a .CPY beside it
  local dir=$1
  shift
  for file in "$@"; do
    dd if="$dir/DATA/$file" of="$dir/DATA/$file.CPY" bs=1M conv=fsync status=none
  done
}
export -f copy_files

printf '%-6s %-10s %10s %10s %8s %6s %9s %8s %9s\n' \
  size program records convert_s copy_s ratio peak_MiB erase_s in_place

for scale in ${SCALES:-small base large}; do
  case $scale in
    small) players=20000 mail=20000 kings=3276 ;;
    base) players=200000 mail=200000 kings=32767 ;;
    large) players=2000000 mail=2000000 kings=32767 ;;  # the king file holds 32767 records at most
  esac
  rm -rf "$work/source"
  "$gen" "$work/source" --mail "$mail" --users "$players" --npcs "$players" --kings "$kings" >/dev/null
  # A run needs room for the game's copy and for the largest file twice more.
  need=$(du -sk "$work/source" | awk '{ print int($1 * 2.5) }')
  free=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
  if [ "$free" -lt "$need" ]; then
    echo "$scale: skipped, it needs $((need / 1024 + 1)) MiB free in $work" >&2
    continue
  fi
  for list in c16 d16 e16 m16 c17 d17 e17 m17; do : >"$work/$list"; done
  for ((run = 1; run <= runs; run++)); do
    rm -rf "$work/game"
    cp -a "$work/source" "$work/game"
    sync
    read -r seconds kib < <(measure "$work/game" sh -c "printf 'y\n\n' | '$convert16'")
    echo "$seconds" >>"$work/c16"; echo "$kib" >>"$work/m16"
    read -r seconds kib < <(measure "$work/source" bash -c 'copy_files . MAIL.DAT')
    echo "$seconds" >>"$work/d16"
    read -r seconds kib < <(measure "$work/source" sh -c 'rm -f DATA/*.CPY')
    echo "$seconds" >>"$work/e16"
    read -r seconds kib < <(measure "$work/game" sh -c "printf 'y\n\n' | '$convert17'")
    echo "$seconds" >>"$work/c17"; echo "$kib" >>"$work/m17"
    read -r seconds kib < <(measure "$work/source" bash -c 'copy_files . USERS.DAT NPCS.DAT KING.DAT')
    echo "$seconds" >>"$work/d17"
    read -r seconds kib < <(measure "$work/source" sh -c 'rm -f DATA/*.CPY')
    echo "$seconds" >>"$work/e17"
  done
  for program in 16 17; do
    c=$(median <"$work/c$program")
    d=$(median <"$work/d$program")
    e=$(median <"$work/e$program")
    m=$(sort -n "$work/m$program" | tail -n 1)
    records=$([ "$program" = 16 ] && echo "$mail" || echo "$((2 * players + kings))")
    awk -v s="$scale" -v p="convert$program" -v r="$records" -v c="$c" -v d="$d" -v e="$e" -v m="$m" \
      'BEGIN { printf "%-6s %-10s %10d %10.2f %8.2f %6.2f %9.1f %8.2f %9.2f\n",
               s, p, r, c, d, (d > 0 ? c / d : 0), m / 1024, e, (d + e > 0 ? c / (d + e) : 0) }'
  done
done
