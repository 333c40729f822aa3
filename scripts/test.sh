#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test, and the
# Windows build with its tests under Wine (scripts/test-windows.sh); then builds
# the tests again with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# the unit tests there, where any report fails the run, and the frame reader's
# tests under ThreadSanitizer; fuzzes every parser of outside input; builds
# and tests the Raspberry Pi OS arm64 build under qemu, for Debian 13
# (scripts/test-cross.sh); and, on a Debian 12 machine, builds and tests the
# tree again in a Debian 13 root (scripts/release-root.sh), so that both
# supported releases pass on every run.
#
# A stage this machine cannot run is left out, with one line saying why: the
# Windows stage needs an amd64 machine (Wine runs amd64 programs only there), and
# the arm64 stage a machine that is not itself ARM (on arm64 the build above is
# the arm64 build, its tests run natively; Debian has no arm64 cross compiler
# for armhf).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="${RT_JOBS:-$(nproc)}"  # RT_JOBS caps the parallelism on a shared machine
compile_jobs="$("$root/scripts/compile-jobs.sh")"  # as many as memory holds, too
build="${RT_BUILD_PREFIX:-$root/build}"
arch="$(dpkg --print-architecture)"
release="$(sed -n 's/^VERSION_CODENAME=//p' /etc/os-release)"
"$root/scripts/install-deps.sh"

stage_start=$SECONDS
stage_time() {  # stage_time NAME: how long the stage before took
  echo "   ($1: $((SECONDS - stage_start)) s)"
  stage_start=$SECONDS
}
left_out() {  # left_out STAGE REASON
  echo "== left out: $1 ($2)"
}

echo "== build and test (Release, Debian $release, $arch)"
"$root/scripts/build.sh"
if [ -f "$build/firmware/robot_car.elf" ]; then
  echo "robot car firmware: $(make -s -C "$root/firmware" size OUT="$build/firmware" | paste -sd ',' | sed 's/,/, /')"
fi
(cd "$build" && ctest --output-on-failure --timeout 600 -j "$jobs")
stage_time "Release"

if [ "$arch" = amd64 ]; then
  echo "== Windows: every program built with MinGW-w64, its tests under Wine, the zip"
  RT_JOBS="$jobs" "$root/scripts/test-windows.sh"
  stage_time "Windows"
else
  left_out "the Windows stage" "it needs an amd64 machine: Wine runs the amd64 Windows programs only there"
fi

echo "== unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S "$root" -B "$build-sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRT_SANITIZE=ON -DRT_BENCH=OFF >/dev/null
if ! cmake --build "$build-sanitize" -j "$compile_jobs" >"$build-sanitize/build.log" 2>&1; then
  grep -E -B2 -A8 'error|Error' "$build-sanitize/build.log" | head -80
  exit 1
fi
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0"
(cd "$build-sanitize" && ctest --output-on-failure --timeout 900 -j "$jobs" -LE 'process|configure')  # the option trees are checked once, above
unset ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS
stage_time "sanitizers"

echo "== the frame reader under ThreadSanitizer (only what its tests need)"
cmake -S "$root" -B "$build-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRT_SANITIZE=thread -DRT_BENCH=OFF \
  -DRT_WITH_FEATURES=OFF -DRT_WITH_TRACKER=OFF -DRT_WITH_CAMERA=OFF -DRT_WITH_DEMOS=OFF -DRT_WITH_SIM=OFF >/dev/null
if ! cmake --build "$build-tsan" -j "$compile_jobs" --target latest_frame_tests >"$build-tsan/build.log" 2>&1; then
  grep -E -B2 -A8 'error|Error' "$build-tsan/build.log" | head -80
  exit 1
fi
(cd "$build-tsan" && TSAN_OPTIONS="halt_on_error=1:suppressions=$root/tests/sanitizers/tsan.supp" \
  ctest --output-on-failure --timeout 300 -j "$jobs" -R '^LatestFrame')
stage_time "ThreadSanitizer"

echo "== fuzzing every parser of outside input (bounded: 10 s each)"
"$root/scripts/fuzz.sh" 10
stage_time "fuzzing"

case "$arch" in
  arm64) left_out "the arm64 cross build" "this machine is arm64: the build above is that build, and its tests ran natively" ;;
  armhf) left_out "the arm64 cross build" "Debian has no arm64 cross compiler for armhf machines" ;;
  *)
    echo "== Raspberry Pi OS arm64 (Debian 13): cross build, tests and packages under qemu"
    "$root/scripts/test-cross.sh" arm64 trixie
    stage_time "arm64"
    ;;
esac

# Both supported releases on every run: the other one in a root of its own,
# its build and its Release suite but for the CMake option trees (the sanitizer,
# fuzzing, Windows and configure stages prove the code and its options, which are
# the same; the libraries and tools that differ between releases are what this
# stage is for).
case "$release" in
  bookworm) other=trixie ;;
  trixie) other=bookworm ;;
  *) other="" ;;
esac
if [ -n "$other" ] && [ -z "${RT_BUILD_PREFIX:-}" ]; then
  echo "== Debian $other in a root of its own: build and test (Release)"
  "$root/scripts/release-root.sh" "$other" bash -c \
    'scripts/install-deps.sh && scripts/build.sh -DRT_BENCH=OFF &&
     cd "$RT_BUILD_PREFIX" && ctest --output-on-failure --timeout 600 -j "$0" -LE configure' "$jobs"
  stage_time "Debian $other"
elif [ -z "$other" ]; then
  left_out "the other Debian release's stage" "this machine's release, ${release:-unknown}, is neither bookworm nor trixie"
fi
