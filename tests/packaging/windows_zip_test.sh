# The zip for Windows operators, unpacked as an operator unpacks it: one top
# folder with the programs, the README, the licence and the programs'
# manual pages as text, and nothing else. The text files have CRLF line
# ends; README.txt and LICENSE.txt are README.md and LICENSE; the pages
# are plain text (no control character but CR and LF: no overstrike, no
# escape sequence), with the version, and name every option that the
# program's --help shows. The programs from the zip run under Wine.
# Arguments: the project version, wine, wineserver, and the Windows build
# (scripts/windows-build), without which the test is skipped.
source "$(dirname "$0")/common.sh"
version=$1 wine=$2 wineserver=$3 windows_build=${4:-}
windows_zip "$version" "$windows_build"
programs_of "$windows_build"
top=$(basename "$zip" .zip)

# The entries, in the order in which they were packed (the programs, the
# README and the licence, the programs' pages), and the files unpacked from
# them.
names=("${programs[@]/%/.exe}" README.txt LICENSE.txt "${programs[@]/%/.txt}")
expected=$(printf "$top/%s\n" "${names[@]}")
entries=$(cmake -E tar tf "$zip") || fail "cmake -E tar cannot list $zip"
[ "$entries" = "$expected" ] || fail "$zip holds
$entries
expected
$expected"
mkdir "$scratch/unpacked"
(cd "$scratch/unpacked" && cmake -E tar xf "$zip") || fail "cmake -E tar cannot unpack $zip"
unpacked=$(cd "$scratch/unpacked" && find . -type f | sed 's|^\./||' | sort)
[ "$unpacked" = "$(sort <<<"$expected")" ] || fail "unpacked from $zip:
$unpacked"
folder="$scratch/unpacked/$top"

# check_crlf FILE: every line ends with CR LF, the last one too, and no CR
# stands anywhere else.
check_crlf() {
  local file=$1 name line
  name=$(basename "$1")
  [ -s "$file" ] || fail "$name is empty"
  line=$(awk '!/\r$/ {print FNR; exit}' "$file")
  [ -z "$line" ] || fail "$name: line $line does not end with CR LF"
  [ "$(tail -c 2 "$file" | od -An -tx1 | tr -d ' ')" = 0d0a ] || fail "$name does not end with CR LF"
  [ "$(tr -cd '\r' <"$file" | wc -c)" -eq "$(tr -cd '\n' <"$file" | wc -c)" ] ||
    fail "$name has a CR that does not end a line"
}
for pair in README.txt:README.md LICENSE.txt:LICENSE; do
  text=${pair%%:*} source=${pair#*:}
  check_crlf "$folder/$text"
  cmp -s "$folder/$text" <(sed 's/$/\r/' "$source_dir/$source") ||
    fail "$text is not $source with CR LF line ends"
done

# The programs from the zip under Wine, each started through a script of
# its name that drops the CR of Windows' line ends from what it prints.
start_wine "$wine" "$wineserver"
mkdir "$scratch/bin"
for program in "${programs[@]}"; do
  printf '#!/usr/bin/env bash\nset -o pipefail\n"%s" "%s" "$@" | tr -d "\\r"\n' \
    "$wine" "$folder/$program.exe" >"$scratch/bin/$program"
  chmod +x "$scratch/bin/$program"
  check_version "$scratch/bin/$program" "$version" "$windows_build"

  # The page: plain text of this version, and every option of --help in it.
  page="$folder/$program.txt"
  check_crlf "$page"
  if LC_ALL=C grep -n $'[\x01-\x09\x0b\x0c\x0e-\x1f\x7f]' "$page" >"$scratch/control"; then
    fail "$program.txt has control characters other than CR and LF:
$(head -n 5 "$scratch/control" | cat -A)"
  fi
  text=$(tr -d '\r' <"$page")
  for word in "$program" "$version" "EXIT STATUS"; do
    grep -qF -- "$word" <<<"$text" || fail "$program.txt does not mention '$word'"
  done
  help=$("$scratch/bin/$program" --help) || fail "$program.exe --help exited with $?"
  options=$(grep -E '^ +-' <<<"$help" | grep -oE -- '(^|[ ,])--?[[:alpha:]][-[:alpha:]]*' | tr -d ' ,')
  grep -qxF -- --version <<<"$options" || fail "no options read from $program.exe --help:
$help"
  for option in $options; do
    grep -qE -- "(^|[^-[:alnum:]])$option([^-[:alnum:]]|\$)" <<<"$text" ||
      fail "$program.txt does not name $option, which --help shows"
  done
done
echo "$(basename "$zip"): ${names[*]}; the programs ran under Wine"
