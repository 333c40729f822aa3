#!/usr/bin/env bash
# Cross-builds for a Raspberry Pi OS board (scripts/cross-build.sh) and tests the
# build under qemu-user: the unit tests, the process tests that start the ARM
# programs under the emulator as a user would, and the Debian packages installed
# into a scratch root and started there.
#   scripts/test-cross.sh arm64|armhf [trixie|bookworm]
# The release is Debian 13 (trixie, today's Raspberry Pi OS) unless named; one
# other than this machine's own is built and tested in a root of that release
# (scripts/release-root.sh), as scripts/cross-build.sh builds it.
# What a run leaves out, and why, it says. RT_CROSS_ALL=1 runs every test of the
# build folder instead (long: the emulator is some ten times slower).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="${RT_JOBS:-$(nproc)}"
arch="${1:-}"
release="${2:-trixie}"
[ "$arch" = arm64 ] || [ "$arch" = armhf ] || { echo "usage: $0 arm64|armhf [trixie|bookworm]" >&2; exit 2; }
[ "$release" = trixie ] || [ "$release" = bookworm ] || { echo "usage: $0 arm64|armhf [trixie|bookworm]" >&2; exit 2; }
if [ "$release" != "$(sed -n 's/^VERSION_CODENAME=//p' /etc/os-release)" ]; then
  exec "$root/scripts/release-root.sh" "$release" "$root/scripts/test-cross.sh" "$arch" "$release"
fi
build="$root/build-$arch-$release"

phase_start=$SECONDS
phase() {  # phase NAME: how long the phase before took
  echo "   ($1: $((SECONDS - phase_start)) s)"
  phase_start=$SECONDS
}

echo "== $arch cross build for Debian $release"
"$root/scripts/cross-build.sh" "$arch" "$release" -DRT_BENCH=OFF
phase "target root and build"
cd "$build"

if [ "${RT_CROSS_ALL:-}" = 1 ]; then
  echo "== every $arch test under qemu"
  ctest --output-on-failure --timeout 900 -j "$jobs"
  phase "tests"
  exit 0
fi

# What the emulator cannot run is named by a ctest label (tests/CMakeLists.txt):
#   realtime  needs a machine running at its real speed (a 25 fps camera's pace,
#             closed loops within their time, latencies); a cross build's own
#             ctest leaves these out too
#   long      minutes each under the emulator, for nothing ARM-specific: every
#             tracker under random input, the trackers' settling in-process
left_out() {  # left_out LABEL: how many tests carry it
  ctest -N -L "$1" | sed -n 's/^Total Tests: //p'
}
echo "   left out: $(left_out realtime) tests labelled realtime (need a real-time machine; under an emulator),"
echo "   $(left_out long) labelled long (minutes each under the emulator); RT_CROSS_ALL=1 runs them"

echo "== $arch unit tests under qemu"
ctest --output-on-failure --timeout 900 -j "$jobs" -LE 'process|realtime|long'
phase "unit tests"

# The programs as a user starts them, under the emulator, and the packages in a scratch root.
echo "== $arch programs and packages under qemu"
ctest --output-on-failure --timeout 300 -j "$jobs" -L process -LE 'realtime|long'
phase "process and package tests"
