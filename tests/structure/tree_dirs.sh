# The tree's own source directories, for the structure checks to source.
# After `source tree_dirs.sh ROOT`:
#   programs     the programs' directories: each directory of the tree with a
#                main.cpp whose CMakeLists.txt adds it with
#                quelmyr_add_program (cmake/QuelmyrProgram.cmake);
#   source_dirs  every directory that holds the tree's C++ sources: common/,
#                the programs', the test support's, the tests', the tools',
#                the benchmarks' and the fuzz targets'.
# Fails (1) where the tree has no program.
tree_root=$(cd "$1" && pwd)
programs=()
while IFS= read -r main; do
  dir=$(dirname "$main")
  grep -qE '^[[:space:]]*quelmyr_add_program\(' "$dir/CMakeLists.txt" 2>/dev/null &&
    programs+=("${dir#"$tree_root"/}")
done < <(find "$tree_root" -mindepth 2 -maxdepth 2 -name main.cpp -not -path '*/.git/*' | sort)
if [ "${#programs[@]}" -eq 0 ]; then
  echo "FAIL: no program found in $tree_root: no directory with a main.cpp whose CMakeLists.txt" >&2
  echo "calls quelmyr_add_program (cmake/QuelmyrProgram.cmake)" >&2
  exit 1
fi
source_dirs=(common "${programs[@]}" testing tests tools bench fuzz)
