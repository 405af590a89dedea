# The programs of a build tree configured without the tests, run from the
# outside: --version answers with the version and the licence, and both
# upgrade a generated game as a script runs them. scripts/test runs this on
# the builds that it makes with other compilers, build types and flags.
# Arguments: the build directory (with convert16, convert17 and
# quelmyr-gamegen built).
source "$(dirname "$0")/common.sh"
build=$1
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"

mkdir "$scratch/bin"
for program in convert16 convert17; do
  ln -s "$(cd "$build/$program" && pwd)/$program" "$scratch/bin/$program"
  check_version "$scratch/bin/$program" "$version"
done
upgrade_game "$scratch/bin" "$build/tools/gamegen/quelmyr-gamegen"
echo "$build: both programs upgraded a game"
