# The README's upgrade on Windows, followed literally as an operator would,
# under Wine: the zip unpacked to the README's tools folder, the block of
# "Upgrading a game on Windows" run by cmd in the game directory with the
# keys an operator presses (Y at each question, a key at each pause, given
# to each program from a file of its own: a Windows program reads ahead in
# a pipe); then the README's restore for Windows, which must give back the
# game as it was.
# Arguments: the README, the project version, wine, wineserver, the Linux
# build (its gamegen), and the Windows build, without which the test is
# skipped.
source "$(dirname "$0")/common.sh"
readme=$1 version=$2 wine=$3 wineserver=$4 build=$5 windows_build=${6:-}
windows_zip "$version" "$windows_build"

# block SECTION: the first ```bat block under the README's heading SECTION.
block() {
  awk -v heading="$1" '$0 == heading { inside = 1; next } inside && /^## / { exit }
    inside && /^ *```bat$/ { code = 1; next } code && /^ *```$/ { exit } code { print }' "$readme"
}
recipe=$(block "## Upgrading a game on Windows")
restore=$(block "## When a run fails")
[ -n "$recipe" ] || fail "no commands under the README's \"Upgrading a game on Windows\""
[ -n "$restore" ] || fail "no Windows restore under the README's \"When a run fails\""
grep -q -- '--backup=' <<<"$recipe" || fail "the README's Windows recipe makes no backup"

# The README's C:\ paths are this test's: C:\quelmyr the game, C:\tools\quelmyr
# the unpacked zip, C:\quelmyr-before-* the backups.
start_wine "$wine" "$wineserver"
drive="$WINEPREFIX/drive_c"
mkdir -p "$drive/tools/quelmyr"
(cd "$scratch" && cmake -E tar xf "$zip") || fail "cmake -E tar cannot unpack $zip"
cp "$scratch/$(basename "$zip" .zip)/"* "$drive/tools/quelmyr/"
"$build/tools/gamegen/quelmyr-gamegen" "$scratch/original" --mail 30 --users 20 --npcs 5 --kings 3 >/dev/null
printf 'y ' >"$drive/keys.txt"
# Each program line with the keys from its file; the lines as the README has
# them, in batch files with CR LF line ends.
sed -E 's/^(.*\.exe .*)$/\1 <C:\\keys.txt/; s/$/\r/' <<<"$recipe" >"$drive/recipe.bat"
sed 's/$/\r/' <<<"$restore" >"$drive/restore.bat"

# run_batch FILE: the output of cmd running the batch FILE in C:\.
run_batch() { (cd "$drive" && "$wine" cmd /c "C:\\$1" 2>&1 | tr -d '\r') || true; }

# attempt: the game as generated, the recipe and the restore; fails the
# test where the README is wrong. Wine's cmd now and then cannot start a
# program it has (xcopy.exe, say) on a busy machine, and says
# "Can't recognize"; the attempt then returns 1, so that it is made again.
attempt() {
  local out backup
  rm -rf "$drive/quelmyr" "$drive"/quelmyr-before-* && cp -a "$scratch/original" "$drive/quelmyr" ||
    fail "the game could not be put in $drive/quelmyr"
  out=$(run_batch recipe.bat)
  if grep -q "^Can't recognize " <<<"$out"; then echo "$out" >&2 && return 1; fi
  converted "$build/tools/gamegen/quelmyr-gamegen" "$drive/quelmyr" DATA/MAIL.DAT:30 DATA/USERS.DAT:20 \
    DATA/KING.DAT:3 || fail "the README's Windows recipe did not convert the game:
$out"
  [ ! -e "$drive/quelmyr/ONLINERS.DAT" ] || fail "ONLINERS.DAT not erased: $out"
  grep -q '^DONE! Go ahead and test the game\.$' <<<"$out" || fail "convert16 did not finish: $out"
  grep -q '^DONE!$' <<<"$out" || fail "convert17 did not finish: $out"
  for backup in quelmyr-before-0.16 quelmyr-before-0.17; do
    [ -d "$drive/$backup" ] || fail "no backup $backup: $out"
  done

  out=$(run_batch restore.bat)
  if grep -q "^Can't recognize " <<<"$out"; then echo "$out" >&2 && return 1; fi
  diff -r "$scratch/original" "$drive/quelmyr" >/dev/null ||
    fail "the game restored by the README's xcopy differs from the game before the upgrade:
$(diff -r "$scratch/original" "$drive/quelmyr" | head)
$out"
}

attempt || { echo "Wine did not start a program (above); the recipe is followed again" >&2 && attempt; } ||
  fail "cmd could not start a program twice running (above): a path in the README that is wrong, or Wine"
echo "the README's Windows recipe upgraded the game under Wine with its backups, and its restore gave it back"
