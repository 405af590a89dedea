# A program's test-only build (*_faulty) converting a file long enough for
# both lanes of work in the background (common/host/background.h) to work:
# its write-outs, and the releases of the cache, which begin once the
# stream is a cache step past the lag of the releases (34 MiB:
# common/record_file.h). A write-out that fails once, well after the releases began,
# is written again record by record and the files are those of a run
# without faults; a disk that fills from then on ends the file's conversion
# as it should, its old file untouched and no temporary file left. Built
# with ThreadSanitizer (scripts/test's build-tsan), a race among the
# threads ends a run with TSan's report (TSAN_OPTIONS halt_on_error=1),
# which fails the test.
# Arguments: the program's name (convert16, convert17), its *_faulty build,
# quelmyr-gamegen.
set -euo pipefail
program=$1 faulty=$2 gamegen=$3
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1}"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "FAIL: $program: $*" >&2
  exit 1
}

# The file converted, its records, where in its temporary file (in KiB)
# the write that fails once and the first of those that fail for good fall,
# after the releases began, and the status of a run whose disk fills: each
# program's own, so a new program gets its case here.
case $program in
  convert16)
    file=MAIL game_size=(--mail 35000 --users 2 --npcs 1 --kings 1) once_at=41984 from_at=46080 failed_status=101
    ;;
  convert17)
    file=USERS game_size=(--mail 2 --users 40000 --npcs 100 --kings 3) once_at=44032 from_at=46080 failed_status=1
    ;;
  *) fail "no case for it here: add one with the file it converts that can be made long enough, the game
size that makes it so, the places of the writes that fall after the releases began, and its status when
the disk fills" ;;
esac

# The write calls there: each run of records written behind is one
# (common/record_file.h).
header=$(dirname "$0")/../../common/record_file.h
run_kib=$(sed -n 's/^inline constexpr std::size_t kWriteRunSize = std::size_t{\([0-9]*\)} \* 1024;$/\1/p' "$header")
[ -n "$run_kib" ] || fail "no kWriteRunSize of KiB in $header"
once=$((once_at / run_kib + 1)) from=$((from_at / run_kib + 1))

"$gamegen" "$scratch/old" "${game_size[@]}" --seed 27 >/dev/null

# run NAME STATUS FAULTS: the program in a copy of the old game, answering
# yes, with the fault plan; it must end with STATUS and no report of TSan.
run() {
  local name=$1 expected=$2 faults=$3 status=0
  cp -a "$scratch/old" "$scratch/$name"
  (cd "$scratch/$name" && QUELMYR_FAULTS="$faults" QUELMYR_FAULT_LOG="$scratch/$name.faults" \
    "$faulty" --yes >"$scratch/$name.out" 2>"$scratch/$name.err") || status=$?
  if grep -q ThreadSanitizer "$scratch/$name.err"; then fail "$name: $(cat "$scratch/$name.err")"; fi
  [ "$status" = "$expected" ] || fail "$name: status $status, not $expected: $(cat "$scratch/$name.err")"
  if [ -n "$faults" ] && [ ! -s "$scratch/$name.faults" ]; then fail "$name: the fault never struck"; fi
}

run plain 0 ""
run once 0 "write:$file.TMP:$once@copy:EIO"
[ ! -s "$scratch/once.err" ] || fail "once: a line on standard error: $(cat "$scratch/once.err")"
for dat in "$scratch/plain/DATA/"*; do
  cmp -s "$dat" "$scratch/once/DATA/$(basename "$dat")" ||
    fail "once: $(basename "$dat") differs from a run without faults"
done
[ ! -e "$scratch/once/DATA/$file.TMP" ] || fail "once: $file.TMP is left"

run full "$failed_status" "write:$file.TMP:$from+@copy:ENOSPC"
grep -q "$file.TMP: write of record .* No space left on device" "$scratch/full.err" ||
  fail "full: no line of the failed write: $(cat "$scratch/full.err")"
cmp -s "$scratch/old/DATA/$file.DAT" "$scratch/full/DATA/$file.DAT" || fail "full: $file.DAT was changed"
[ ! -e "$scratch/full/DATA/$file.TMP" ] || fail "full: $file.TMP is left"
echo "PASS: $program"
