#!/usr/bin/env bash
# The trackers' randomised stress in its long mode (not part of CI): every
# tracker gets FRAMES frames (default 10000) with their mouse and slider events,
# built with AddressSanitizer and UndefinedBehaviorSanitizer as scripts/test.sh
# builds its unit tests, where any report fails the run. Prints each tracker's
# frames, events and time. RT_JOBS caps the build's parallelism.
#   scripts/long-stress.sh [FRAMES]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
frames="${1:-10000}"
build="${RT_BUILD_PREFIX:-$root/build}-sanitize"
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRT_SANITIZE=ON -DRT_BENCH=OFF >/dev/null
if ! cmake --build "$build" -j "$("$root/scripts/compile-jobs.sh")" --target tracker_stress_tests >"$build/long-stress-build.log" 2>&1; then
  grep -E -B2 -A8 'error|Error' "$build/long-stress-build.log" | head -80
  exit 1
fi
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0"
echo "== every tracker with $frames random frames, under ASan and UBSan"
# One tracker per process, as ctest runs them, each timed.
for choice in 1 2 3 4 5 6; do
  started=$SECONDS
  RT_STRESS_FRAMES="$frames" QT_QPA_PLATFORM=offscreen "$build/tests/stress/tracker_stress_tests" \
    --gtest_filter="EveryMethod/TrackerStress.SurvivesRandomFramesMouseAndSliders/choice$choice" \
    >"$build/long-stress-$choice.log" 2>&1 || { tail -n 60 "$build/long-stress-$choice.log"; exit 1; }
  echo "$(grep -E '^choice [0-9]+:' "$build/long-stress-$choice.log"), $((SECONDS - started)) s"
done
