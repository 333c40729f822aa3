#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for SECONDS (default 30)
# on the seed corpus in fuzz/corpus/. New inputs go to build-fuzz/corpus/, so the
# repository's seeds stay as they are; a crash leaves its input in build-fuzz/.
# A long run: scripts/fuzz.sh 3600
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-30}"
fuzz_build="${RT_BUILD_PREFIX:-$root/build}-fuzz"
"$root/scripts/install-deps.sh"
CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRT_FUZZ=ON \
  -DBUILD_TESTING=OFF -DRT_WITH_TRACKER=OFF -DRT_WITH_CAMERA=OFF -DRT_WITH_DEMOS=OFF >/dev/null
if ! cmake --build "$fuzz_build" -j "$("$root/scripts/compile-jobs.sh")" >"$fuzz_build/build.log" 2>&1; then
  grep -E -B2 -A8 'error|Error' "$fuzz_build/build.log" | head -80
  exit 1
fi
for target in command_words http_request page_routes camera_address robot_address firmware_words surf_input; do
  corpus="$fuzz_build/corpus/$target"
  mkdir -p "$corpus"
  echo "== fuzz_$target for ${seconds} s"
  log="$fuzz_build/fuzz_$target.log"
  if ! (cd "$fuzz_build" && "./fuzz/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 \
        "$corpus" "$root/fuzz/corpus/$target" >"$log" 2>&1); then
    tail -n 60 "$log"
    echo "fuzz_$target found a fault: see $log" >&2
    exit 1
  fi
  grep -E '^(Done|stat::number_of_executed_units|stat::new_units_added)' "$log"
done
