#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test, and the
# Windows build with its tests under Wine (scripts/test-windows.sh); then builds
# the tests again with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# the unit tests there, where any report fails the run, and the frame reader's
# tests under ThreadSanitizer; then the Raspberry Pi OS arm64 build and its
# tests under qemu (scripts/test-cross.sh).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="${RT_JOBS:-$(nproc)}"  # RT_JOBS caps the parallelism on a shared machine
"$root/scripts/install-deps.sh"

echo "== build and test (Release)"
"$root/scripts/build.sh"
if [ -f "$root/build/firmware/robot_car.elf" ]; then
  echo "robot car firmware: $(avr-size -C --mcu=atmega328p "$root/build/firmware/robot_car.elf" | grep -E '^(Program|Data):' | tr -s ' ' | paste -sd ',' | sed 's/,/, /')"
fi
(cd "$root/build" && ctest --output-on-failure --timeout 600 -j "$jobs")

echo "== Windows: every program built with MinGW-w64, its tests under Wine, the zip"
RT_JOBS="$jobs" "$root/scripts/test-windows.sh"

echo "== unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S "$root" -B "$root/build-sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRT_SANITIZE=ON -DRT_BENCH=OFF >/dev/null
if ! cmake --build "$root/build-sanitize" -j "$jobs" >"$root/build-sanitize/build.log" 2>&1; then
  grep -E -B2 -A8 'error|Error' "$root/build-sanitize/build.log" | head -80
  exit 1
fi
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0"
(cd "$root/build-sanitize" && ctest --output-on-failure --timeout 900 -j "$jobs" -LE 'process|configure')  # the option trees are checked once, above

echo "== the frame reader under ThreadSanitizer (only what its tests need)"
cmake -S "$root" -B "$root/build-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRT_SANITIZE=thread -DRT_BENCH=OFF \
  -DRT_WITH_FEATURES=OFF -DRT_WITH_TRACKER=OFF -DRT_WITH_CAMERA=OFF -DRT_WITH_DEMOS=OFF -DRT_WITH_SIM=OFF >/dev/null
if ! cmake --build "$root/build-tsan" -j "$jobs" --target latest_frame_tests >"$root/build-tsan/build.log" 2>&1; then
  grep -E -B2 -A8 'error|Error' "$root/build-tsan/build.log" | head -80
  exit 1
fi
(cd "$root/build-tsan" && TSAN_OPTIONS="halt_on_error=1:suppressions=$root/tests/sanitizers/tsan.supp" \
  ctest --output-on-failure --timeout 300 -j "$jobs" -R '^LatestFrame')

echo "== fuzzing every parser of outside input (bounded: seven fuzzers, 10 s each)"
"$root/scripts/fuzz.sh" 10

echo "== Raspberry Pi OS arm64: cross build, tests and packages under qemu"
"$root/scripts/test-cross.sh" arm64
