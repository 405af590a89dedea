# The manual pages as a reader gets them: each renders without one groff
# warning, no two words of an alternating-font line run together, and its
# SYNOPSIS and OPTIONS name every option that the program's --help names.
# Arguments: the build tree (its man/ holds the configured pages, and it
# lists its programs in programs.txt).
source "$(dirname "$0")/common.sh"
build=$1
programs_of "$build"

for program in "${programs[@]}"; do
  page="$build/man/$program.1"
  [ -f "$page" ] || fail "no manual page $page"

  # groff with every warning on; -z renders without writing the output.
  warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1) || fail "$program.1: groff failed: $warnings"
  [ -z "$warnings" ] || fail "$program.1: groff warnings:
$warnings"

  # .BR and .RB join their arguments without a space: two arguments that
  # meet letter to letter render as one word ("FILES ). Each erased" gives
  # "FILES).Eacherased"). Escapes count as the punctuation they stand for.
  glued=$(awk '
    function plain(s) { gsub(/\\f[BIRP]|\\&/, "", s); gsub(/\\\(../, "\x27", s); gsub(/\\[e-]/, "-", s); return s }
    /^\.(BR|RB)( |$)/ {
      line = substr($0, 5); n = 0
      while (length(line) > 0) {
        sub(/^ +/, "", line)
        if (line == "") break
        if (substr(line, 1, 1) == "\"") { match(line, /^"[^"]*"?/) } else { match(line, /^[^ ]+/) }
        arg[++n] = substr(line, RSTART, RLENGTH); line = substr(line, RSTART + RLENGTH)
      }
      for (k = 2; k <= n; k++) {
        a = arg[k - 1]; b = arg[k]; a = plain(a); b = plain(b)
        gsub(/"/, "", a); gsub(/"/, "", b)
        if (a ~ /[A-Za-z0-9]$/ && b ~ /^[A-Za-z0-9]/) { print FILENAME ":" FNR ": " $0; break }
      }
    }' "$page")
  [ -z "$glued" ] || fail "$program.1: arguments that render as one word:
$glued"

  # The options --help names: each "-x" and "--long" at the start of an
  # option's line.
  help=$("$build/$program/$program" --help) || fail "$program --help exited with $?"
  options=$(sed -n 's/^  *\(-[A-Za-z]\)\{0,1\}[ ,A-Z]*\(--[a-z-]*\).*/\1 \2/p' <<<"$help" | tr ' ' '\n' | sed '/^$/d' | sort -u)
  [ -n "$options" ] || fail "$program --help names no option: $help"
  text=$(groff -man -Tutf8 -rLL=200n -P-cbou "$page" 2>/dev/null)
  section() { awk -v name="$1" '/^[A-Z][A-Z ]*$/ { inside = ($0 == name) } inside' <<<"$text"; }
  synopsis=$(section SYNOPSIS)
  described=$(section OPTIONS)
  for option in $options; do
    grep -q -- "$option\b" <<<"$synopsis" || fail "$program.1: SYNOPSIS does not name $option, which --help names:
$synopsis"
    grep -q -- "$option\b" <<<"$described" || fail "$program.1: OPTIONS does not describe $option"
  done
  # Every status that --help names has its entry in EXIT STATUS.
  statuses=$(sed -n '/^Exit status:/,/^$/p' <<<"$help" | sed 's/[0-9]* plus//' | grep -oE '\b[0-9]{1,3}\b' | sort -un)
  [ -n "$statuses" ] || fail "$program --help names no exit status: $help"
  listed=$(section "EXIT STATUS")
  for status in $statuses; do
    grep -qE "^ {7}([0-9]+, )*$status(,|\b)" <<<"$listed" ||
      fail "$program.1: EXIT STATUS has no entry for $status, which --help names:
$listed"
  done
  echo "$program.1: renders without warnings; SYNOPSIS and OPTIONS name" $options "and EXIT STATUS" $statuses
done
