# CPack builds the Debian package of the programs; unpacked into a scratch
# root, the installed programs run. Its control fields name the package, its
# version and a dependency for every shared library the programs load; it
# carries the copyright file and the changelog as Debian wants them, the
# programs are hardened, and lintian (where installed) finds no error and no
# warning in it.
# Arguments: the build directory, the project version, quelmyr-gamegen, and
# the hardening that the programs must show (none, unfortified or full; see
# cmake/Hardening.cmake).
source "$(dirname "$0")/common.sh"
build=$1 version=$2 gamegen=$3 hardening=$4
programs_of "$build"

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/package" >"$scratch/cpack.log" 2>&1 ||
  fail "cpack failed: $(cat "$scratch/cpack.log")"
if grep -q 'CMake Warning' "$scratch/cpack.log"; then fail "cpack warned: $(cat "$scratch/cpack.log")"; fi
architecture=$(dpkg --print-architecture)
deb="$scratch/package/quelmyr-convert_${version}_${architecture}.deb"
[ -f "$deb" ] || fail "no $deb; made: $(ls "$scratch/package")"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = quelmyr-convert ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$architecture" ] || fail "Architecture: $(field Architecture)"
grep -qE '^.+ <[^ ]+@[^ ]+>$' <<<"$(field Maintainer)" || fail "Maintainer: $(field Maintainer)"
for program in "${programs[@]}"; do
  grep -q "$program" <<<"$(field Description)" || fail "Description does not name $program: $(field Description)"
done
depends=$(field Depends)

contents=$(dpkg-deb --contents "$deb" | awk '{print $NF}')
paths=()
for program in "${programs[@]}"; do paths+=("./usr/bin/$program" "./usr/share/man/man1/$program.1"); done
for path in "${paths[@]}" ./usr/share/doc/quelmyr-convert/copyright ./usr/share/doc/quelmyr-convert/changelog; do
  grep -qE "^${path//./\\.}(\\.gz)?\$" <<<"$contents" || fail "$path not in the package:
$contents"
done

root="$scratch/root"
dpkg-deb -x "$deb" "$root"
for program in "${programs[@]}"; do
  check_version "$root/usr/bin/$program" "$version" "$build"
  # Every shared library that the program loads comes from a package that
  # the control file depends on.
  for library in $(ldd "$root/usr/bin/$program" | awk '$2 == "=>" {print $3} $1 ~ /^\// {print $1}'); do
    owner=$(dpkg -S "$library" 2>/dev/null || dpkg -S "$(readlink -f "$library")" 2>/dev/null) || {
      echo "note: $library belongs to no package, not checked"
      continue
    }
    owner=${owner%%:*}
    sed 's/ *([^)]*)//g; s/ *| */\n/g; s/, */\n/g' <<<"$depends" | grep -qxF "$owner" ||
      fail "$program loads $library of $owner, which Depends ($depends) does not name"
  done
done

# The copyright file: machine-readable, with LICENSE's copyright line and,
# unindented, its text as the paragraph of the licence.
doc="$root/usr/share/doc/quelmyr-convert"
[ "$(head -n 1 "$doc/copyright")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
  fail "copyright is not in the machine-readable format: $(head -n 1 "$doc/copyright")"
grep -qxF "Copyright: ${copyright_line#Copyright (c) }" "$doc/copyright" ||
  fail "copyright lacks LICENSE's line '$copyright_line'"
diff <(sed -n '/^Copyright (c) /,$p' "$source_dir/LICENSE" | tail -n +3) \
  <(awk 'text {sub(/^ /, ""); if ($0 == ".") $0 = ""; print} /^License: Expat$/ && !header {header = 1; next}
         /^License: Expat$/ {text = 1}' "$doc/copyright") >"$scratch/licence.diff" ||
  fail "the licence in copyright differs from LICENSE: $(cat "$scratch/licence.diff")"

# The changelog: gzip -9 -n (no name, no time stamp, best compression), its
# newest entry this version.
read -r -a header <<<"$(od -An -tu1 -N9 "$doc/changelog.gz")"
[ "${header[0]} ${header[1]}" = "31 139" ] || fail "changelog.gz is not gzip"
(( (header[3] & 8) == 0 )) || fail "changelog.gz keeps a file name"
[ "${header[*]:4:4}" = "0 0 0 0" ] || fail "changelog.gz keeps a time stamp"
[ "${header[8]}" = 2 ] || fail "changelog.gz is not compressed with -9"
zcat "$doc/changelog.gz" | head -n 1 | grep -q "^quelmyr-convert ($version) " ||
  fail "the newest changelog entry is not $version: $(zcat "$doc/changelog.gz" | head -n 1)"

# The hardening of the shipped programs: position-independent, relocations
# read-only and bound at start, the stack protector, and (in an optimizing
# build) fortified calls. A program may have no call that its compiler
# fortifies (clang leaves the printf family alone), so the fortified calls
# are looked for in all the programs together.
if [ "$hardening" = none ]; then
  echo "note: built without QUELMYR_HARDENING, the hardening not checked"
elif command -v readelf >/dev/null; then
  fortified=0
  for program in "${programs[@]}"; do
    elf=$(readelf -hldW --dyn-syms "$root/usr/bin/$program")
    grep -qE 'Type: +DYN' <<<"$elf" || fail "$program is not position-independent"
    grep -q GNU_RELRO <<<"$elf" || fail "$program has no read-only relocations (relro)"
    grep -qE 'BIND_NOW|FLAGS.* NOW' <<<"$elf" || fail "$program is not bound at start (bindnow)"
    grep -q ' __stack_chk_fail@' <<<"$elf" || fail "$program has no stack protector"
    fortified=$((fortified + $(grep -cE ' __[a-z]+_chk@' <<<"$elf" || true)))
  done
  [ "$hardening" = unfortified ] || [ "$fortified" -gt 0 ] || fail "the programs call no fortified function"
else
  echo "note: readelf is not installed, the hardening not checked"
fi

if command -v lintian >/dev/null; then
  tags=$(lintian --pedantic --fail-on error,warning "$deb" 2>"$scratch/lintian.err") ||
    fail "lintian --pedantic: $tags $(grep -v 'running with root privileges' "$scratch/lintian.err")"
  [ -z "$tags" ] || echo "lintian --pedantic, no error or warning: $tags"
else
  echo "note: lintian is not installed, the package not checked by it"
fi

upgrade_game "$root/usr/bin" "$gamegen"
echo "$(basename "$deb"): Depends: $depends"
