# CPack builds the Debian package of both programs; unpacked into a scratch
# root, the installed programs run. Its control fields name the package, its
# version and a dependency for every shared library the programs load.
# Arguments: the build directory, the project version, quelmyr-gamegen.
source "$(dirname "$0")/common.sh"
build=$1 version=$2 gamegen=$3

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/package" >"$scratch/cpack.log" 2>&1 ||
  fail "cpack failed: $(cat "$scratch/cpack.log")"
architecture=$(dpkg --print-architecture)
deb="$scratch/package/quelmyr-convert_${version}_${architecture}.deb"
[ -f "$deb" ] || fail "no $deb; made: $(ls "$scratch/package")"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = quelmyr-convert ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$architecture" ] || fail "Architecture: $(field Architecture)"
grep -qE '^.+ <[^ ]+@[^ ]+>$' <<<"$(field Maintainer)" || fail "Maintainer: $(field Maintainer)"
grep -q 'convert16' <<<"$(field Description)" || fail "Description: $(field Description)"
depends=$(field Depends)

contents=$(dpkg-deb --contents "$deb" | awk '{print $NF}')
for path in ./usr/bin/convert16 ./usr/bin/convert17 ./usr/share/man/man1/convert16.1 \
  ./usr/share/man/man1/convert17.1; do
  grep -qE "^${path//./\\.}(\\.gz)?\$" <<<"$contents" || fail "$path not in the package:
$contents"
done

root="$scratch/root"
dpkg-deb -x "$deb" "$root"
for program in convert16 convert17; do
  check_version "$root/usr/bin/$program" "$version"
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
upgrade_game "$root/usr/bin" "$gamegen"
echo "$(basename "$deb"): Depends: $depends"
