# The README's script for an upgrade "In a script", as an operator copies it:
# run on a generated 0.15 game with the built programs, then run again, as
# after a stop. The second run must go through as well, and the backups of
# both runs together must hold every file the upgrade changed or erased,
# as it was before the first run.
# Arguments: the README, the build tree of the programs, quelmyr-gamegen.
source "$(dirname "$0")/common.sh"
readme=$1 build=$2 gamegen=$3
programs_of "$build"

script=$(awk '/^## In a script/ { inside = 1 } inside && /^```sh$/ { code = 1; next }
              code && /^```$/ { exit } code { print }' "$readme")
[ -n "$script" ] || fail "no script in the README's section In a script"
grep -q '/srv/quelmyr' <<<"$script" || fail "the README's script no longer names /srv/quelmyr"
printf '%s\n' "${script//\/srv\//$scratch/srv/}" >"$scratch/upgrade.sh"

mkdir -p "$scratch/bin" "$scratch/srv" "$scratch/logs"
for program in "${programs[@]}"; do ln -s "$build/$program/$program" "$scratch/bin/$program"; done
"$gamegen" "$scratch/srv/quelmyr" --mail 3 --users 2 --npcs 1 --kings 1 >/dev/null
cp -a "$scratch/srv/quelmyr" "$scratch/original"

for run in first second; do
  (cd "$scratch/logs" && PATH="$scratch/bin:$PATH" sh "$scratch/upgrade.sh" </dev/null >"$scratch/$run.log" 2>&1) ||
    fail "the $run run of the README's script exited with $?: $(cat "$scratch/$run.log")"
done
converted "$gamegen" "$scratch/srv/quelmyr" DATA/MAIL.DAT:3 DATA/USERS.DAT:2 ||
  fail "the README's script did not convert the game"

# Every file the upgrade changed or erased, as it was, in one of the backups.
backups=("$scratch"/srv/quelmyr-backup.*)
[ "${#backups[@]}" -eq 2 ] || fail "expected a backup directory for each run, found: ${backups[*]}"
changed=0
while IFS= read -r file; do
  cmp -s "$scratch/original/$file" "$scratch/srv/quelmyr/$file" && continue
  changed=$((changed + 1))
  found=
  for backup in "${backups[@]}"; do
    for kept in "$backup"/before-*/"$file"; do
      [ -f "$kept" ] && cmp -s "$kept" "$scratch/original/$file" && found=yes
    done
  done
  [ -n "$found" ] || fail "$file, changed or erased by the upgrade, is in no backup as it was"
done < <(cd "$scratch/original" && find . -type f | sed 's|^\./||')
[ "$changed" -ge 4 ] || fail "the upgrade changed only $changed files"
echo "the README's script upgraded the game twice over; its backups hold the $changed files it changed"
