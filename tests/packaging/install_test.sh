# cmake --install into a scratch prefix puts the programs, their manual
# pages and the documentation where they belong, and nothing else; the
# installed programs run.
# Arguments: the build directory, the project version, quelmyr-gamegen.
source "$(dirname "$0")/common.sh"
build=$1 version=$2 gamegen=$3
programs_of "$build"
prefix="$scratch/prefix"

cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 ||
  fail "cmake --install failed: $(cat "$scratch/install.log")"

# Exactly these files; the manual pages and the changelog compressed where
# gzip was found.
installed=$(cd "$prefix" && find . -type f | sed 's/\.gz$//' | sort)
listed=(./share/doc/quelmyr-convert/README.md ./share/doc/quelmyr-convert/copyright
  ./share/doc/quelmyr-convert/changelog)
for program in "${programs[@]}"; do listed+=("./bin/$program" "./share/man/man1/$program.1"); done
expected=$(printf '%s\n' "${listed[@]}" | sort)
[ "$installed" = "$expected" ] || fail "installed files:
$installed
expected:
$expected"

for program in "${programs[@]}"; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program is not executable"
  check_version "$prefix/bin/$program" "$version" "$build"
  page=$(ls "$prefix/share/man/man1/$program.1"*)
  # The page as the operator reads it: no roff warnings, and the sections
  # that the operator looks for.
  if command -v man >/dev/null; then
    text=$(MANWIDTH=80 MANPAGER=cat LC_ALL=C man --warnings -l "$page" 2>"$scratch/man.err")
    [ ! -s "$scratch/man.err" ] || fail "$program.1: $(cat "$scratch/man.err")"
  else
    text=$(zcat -f "$page" | sed 's/\\e/\\/g')
  fi
  # mandoc's lint: every message counts, its style remarks too.
  if command -v mandoc >/dev/null; then
    lint=$(mandoc -T lint "$page" 2>&1) || true
    [ -z "$lint" ] || fail "$program.1: mandoc -T lint: $lint"
  else
    echo "note: mandoc is not installed, $program.1 not linted"
  fi
  # The page names the file its quelmyr_add_program gives as MAN_FILE.
  files="DATA\\$(program_fact "$build" "$program" man_file)"
  for word in "$program" "$version" "$files" BACKUP FILES "EXIT STATUS" ENVIRONMENT NO_COLOR FORCE_COLOR \
    CLICOLOR_FORCE TERM 255; do
    grep -qF -- "$word" <<<"$text" || fail "$program.1 does not mention '$word'"
  done
done

upgrade_game "$prefix/bin" "$gamegen"
echo "installed into $prefix: $(tr '\n' ' ' <<<"$installed")"
