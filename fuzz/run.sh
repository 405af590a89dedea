#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-fuzz and runs each for a bounded time
# on its committed seeds. New inputs go to a scratch corpus, so the committed
# seeds stay as they are. FUZZ_SECONDS sets the time per target (default 10).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${FUZZ_SECONDS:-10}"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DQUELMYR_FUZZ=ON \
  -DBUILD_TESTING=OFF -DQUELMYR_BENCHMARKS=OFF -DQUELMYR_HARDENING=OFF -DQUELMYR_WERROR=ON \
  "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" \
  >/dev/null
cmake --build build-fuzz
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
total=0
for target in player_record king_record mail_record whole_file_mail whole_file_player_king; do
  mkdir -p "$scratch/$target"
  log="$scratch/$target.log"
  if ! (cd "$scratch" && "$OLDPWD/build-fuzz/fuzz/fuzz_$target" -max_total_time="$seconds" \
        -print_final_stats=1 "$scratch/$target" "$OLDPWD/fuzz/corpus/$target" >"$log" 2>&1); then
    tail -n 40 "$log"
    echo "fuzz_$target found a failure" >&2
    exit 1
  fi
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
  total=$((total + runs))
  echo "fuzz_$target: $runs inputs in ${seconds} s, no failure"
done
echo "fuzzing: $total inputs, no failure"
