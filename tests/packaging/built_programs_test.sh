# The programs of a build tree, run from the outside: --version answers
# with the version and the licence, both upgrade a generated game as a
# script runs them, and both find and size game files over 4 GiB. scripts/test
# runs this on the builds that it makes with other compilers, build types and
# flags, and scripts/foreign-hosts on the cross builds for other hosts, whose
# programs start through the launcher in QUELMYR_TEST_LAUNCHER (qemu-user).
# Arguments: the build directory (with its programs, programs.txt, and
# quelmyr-gamegen built).
source "$(dirname "$0")/common.sh"
build=$1
launcher=${QUELMYR_TEST_LAUNCHER:-}
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"

# The programs in one directory, as installed: links to them, or scripts
# that start them through the launcher.
programs_of "$build"
paths=(tools/gamegen/quelmyr-gamegen)
for program in "${programs[@]}"; do paths+=("$program/$program"); done
mkdir "$scratch/bin"
for built in "${paths[@]}"; do
  path="$(cd "$build/$(dirname "$built")" && pwd)/$(basename "$built")"
  if [ -n "$launcher" ]; then
    printf '#!/bin/sh\nexec %s "%s" "$@"\n' "$launcher" "$path" >"$scratch/bin/$(basename "$built")"
    chmod +x "$scratch/bin/$(basename "$built")"
  else
    ln -s "$path" "$scratch/bin/$(basename "$built")"
  fi
done
for program in "${programs[@]}"; do
  check_version "$scratch/bin/$program" "$version" "$build"
done
upgrade_game "$scratch/bin" "$scratch/bin/quelmyr-gamegen"

# Game files over 4 GiB, sparse: a 32-bit host opens and sizes them only
# with the build's large-file support. --check finds and counts them as on
# any host; the bytes behind the last whole record are its finding (status 1).
big="$scratch/big"
"$scratch/bin/quelmyr-gamegen" "$big" --mail 3 --users 2 --npcs 1 --kings 1 >/dev/null
# 4,294,968,296 bytes: 3,784,113 mail records and 41 bytes, or 17,459,220
# king records and 176 bytes.
big_files="sized files over 4 GiB"
if ! truncate -s $(((1 << 32) + 1000)) "$big/DATA/MAIL.DAT" "$big/DATA/KING.DAT" 2>/dev/null; then
  big_files="SKIPPED the files over 4 GiB: the file system of $scratch cannot hold them"
else
  check_finds() {  # PROGRAM LINE...: --check ends with status 1 and shows each line
    local program=$1 out status=0 line
    shift
    out=$("$scratch/bin/$program" --check -C "$big") || status=$?
    [ "$status" -eq 1 ] || fail "$program --check of files over 4 GiB exited with $status: $out"
    for line in "$@"; do
      grep -qxF "$line" <<<"$out" || fail "$program --check of files over 4 GiB did not show
$line
but:
$out"
    done
  }
  check_finds convert16 \
    'DATA\MAIL.DAT: found, 3,784,113 records of the 0.14/0.15 layout, and bytes behind them.' \
    'DATA\MAIL.DAT: the last 41 bytes make no whole record of 1135 bytes; the conversion would leave them out.'
  check_finds convert17 \
    'DATA\KING.DAT: found, 17,459,220 records of the 0.16 layout, and bytes behind them.' \
    'DATA\KING.DAT: holds 17,459,220 records, which 0.17 does not allow (at most 32,767).'
fi
echo "$build: both programs upgraded a game and $big_files${launcher:+ (through $launcher)}"
