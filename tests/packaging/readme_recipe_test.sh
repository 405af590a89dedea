# The README's upgrade on Linux, followed literally as an operator would:
# the block of commands of "Upgrading a game on Linux" run in a shell on a
# generated 0.15 game, with the keys an operator presses (Y at each
# question, a key at each pause); then the README's restore of "When a run
# fails", which must give back the game as it was, byte for byte.
# Arguments: the README, the build tree (its programs and tools/gamegen/).
source "$(dirname "$0")/common.sh"
readme=$1 build=$2
programs_of "$build"

# block SECTION: the first ```sh block under the README's heading SECTION.
block() {
  awk -v heading="$1" '$0 == heading { inside = 1; next } inside && /^## / { exit }
    inside && /^ *```sh$/ { code = 1; next } code && /^ *```$/ { exit } code { sub(/^   /, ""); print }' "$readme"
}
recipe=$(block "## Upgrading a game on Linux")
restore=$(block "## When a run fails")
[ -n "$recipe" ] || fail "no commands under the README's \"Upgrading a game on Linux\""
[ -n "$restore" ] || fail "no restore commands under the README's \"When a run fails\""
grep -q -- '--backup=' <<<"$recipe" || fail "the README's recipe makes no backup"

mkdir -p "$scratch/bin" "$scratch/srv"
for program in "${programs[@]}"; do ln -s "$(cd "$build/$program" && pwd)/$program" "$scratch/bin/$program"; done
"$build/tools/gamegen/quelmyr-gamegen" "$scratch/srv/quelmyr" --mail 30 --users 20 --npcs 5 --kings 3 >/dev/null
chmod 640 "$scratch/srv/quelmyr/DATA/USERS.DAT"
touch -d '2001-02-03 04:05:06' "$scratch/srv/quelmyr/DATA/MAIL.DAT"
cp -a "$scratch/srv/quelmyr" "$scratch/original"
listing() { (cd "$1" && find . -type f -printf '%p %s %m %u %g %TY-%Tm-%Td %TT\n' | sort); }

# Y at each question and a key at each pause, in the order they come.
printf '%s\n' "${recipe//\/srv\//$scratch/srv/}" >"$scratch/recipe.sh"
out=$(printf 'y y ' | PATH="$scratch/bin:$PATH" bash -e "$scratch/recipe.sh" 2>&1) ||
  fail "the README's recipe ended with $?:
$out"
converted "$build/tools/gamegen/quelmyr-gamegen" "$scratch/srv/quelmyr" DATA/MAIL.DAT:30 DATA/USERS.DAT:20 \
  DATA/KING.DAT:3 || fail "the README's recipe did not convert the game"
[ ! -e "$scratch/srv/quelmyr/ONLINERS.DAT" ] || fail "ONLINERS.DAT not erased"
grep -q '^DONE! Go ahead and test the game\.$' <<<"$out" || fail "convert16 did not finish: $out"
grep -q '^DONE!$' <<<"$out" || fail "convert17 did not finish: $out"

printf '%s\n' "${restore//\/srv\//$scratch/srv/}" >"$scratch/restore.sh"
out=$(bash -e "$scratch/restore.sh" 2>&1) || fail "the README's restore ended with $?: $out"
diff -r "$scratch/original" "$scratch/srv/quelmyr" >/dev/null ||
  fail "the restored game differs from the game before the upgrade: $(diff -r "$scratch/original" "$scratch/srv/quelmyr" | head)"
diff <(listing "$scratch/original") <(listing "$scratch/srv/quelmyr") ||
  fail "the restored game's names, modes, owners or times differ from the game before the upgrade"
echo "the README's recipe upgraded the game with its backups, and its restore gave the game back"
