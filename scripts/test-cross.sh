#!/usr/bin/env bash
# Cross-builds for a Raspberry Pi OS board (scripts/cross-build.sh) and tests the
# build under qemu-user: the unit tests, the process tests that start the ARM
# programs under the emulator as a user would, and the Debian packages installed
# into a scratch root and started there.
#   scripts/test-cross.sh arm64|armhf
# What a run leaves out, and why, it says. RT_CROSS_ALL=1 runs every test of the
# build folder instead (long: the emulator is some ten times slower).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="${RT_JOBS:-$(nproc)}"
arch="${1:-}"
[ "$arch" = arm64 ] || [ "$arch" = armhf ] || { echo "usage: $0 arm64|armhf" >&2; exit 2; }
build="$root/build-$arch"

phase_start=$SECONDS
phase() {  # phase NAME: how long the phase before took
  echo "   ($1: $((SECONDS - phase_start)) s)"
  phase_start=$SECONDS
}

echo "== $arch cross build"
"$root/scripts/cross-build.sh" "$arch" -DRT_BENCH=OFF
phase "target root and build"
cd "$build"

if [ "${RT_CROSS_ALL:-}" = 1 ]; then
  echo "== every $arch test under qemu"
  ctest --output-on-failure --timeout 900 -j "$jobs"
  phase "tests"
  exit 0
fi

# Unit tests that take minutes under the emulator, for what they add to the
# others there (they pass there: RT_CROSS_ALL=1 runs them): every tracker under
# random input, and the trackers' settling against the simulator in-process.
slow_units='^(EveryMethod/TrackerStress|DefaultSteps/TrackerSettles)\.'
echo "== $arch unit tests under qemu"
echo "   left out (minutes each under the emulator, not ARM-specific): $slow_units"
ctest --output-on-failure --timeout 900 -j "$jobs" -LE process -E "$slow_units"
phase "unit tests"

# Process tests that hold under an emulated program's pace: the menu and its
# texts, a missing camera and robot (exit -1), words to a TCP listener, a serial
# board on a pseudo-terminal, the colour method's closed loop against the ARM
# robot_sim, and robot_sim's options. The others mostly measure a program
# keeping up with a 25 fps camera, which the emulator cannot promise.
process_tests='^(RobotTrackerProcess\.(FailuresEndWithTheirMessageAndMinusOne|ChoiceOutsideTheMenuSendsOnlyStopsUntilInterrupted|BallOnTheRightTurnsRightAndCentredStops)'
process_tests+='|RobotLinkProcess\.Serial(BoardGetsOneWordPerFrameAndAFinalStop|DeviceThatCannotBeOpenedEndsTheStartWithMinusOne)'
process_tests+='|BallOffToEachSide/ClosedLoop\..*|Program\.HelpAndBadOptions|Package\..*)$'
echo "== $arch programs and packages under qemu"
echo "   run: the menu, a missing camera and robot, words to a TCP listener and a serial board, the colour"
echo "   method's closed loop against robot_sim, robot_sim's options, the packages in a scratch root;"
echo "   left out: $(ctest -N -L process -E "$process_tests" | grep -c 'Test *#') process tests that time a program against"
echo "   a 25 fps camera or a browser (RT_CROSS_ALL=1 runs them)"
ctest --output-on-failure --timeout 300 -L process -R "$process_tests"
phase "process and package tests"
