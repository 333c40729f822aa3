#!/usr/bin/env bash
# Builds every program, the SURF library and the unit tests for 64-bit Windows
# into build-windows/: first what they need (scripts/windows-deps.sh, reused
# while its inputs are unchanged), then the project with Debian's MinGW-w64 and
# cmake/toolchain-mingw64.cmake. Extra arguments go to CMake; RT_JOBS caps the
# compile jobs. Then: scripts/test-windows.sh, or cpack -G ZIP in build-windows/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$("$root/scripts/compile-jobs.sh")"
build="${RT_BUILD_PREFIX:-$root/build}-windows"

prefix="$(RT_JOBS="$jobs" "$root/scripts/windows-deps.sh" | tail -n 1)"
mkdir -p "$build"
log="$build/build.log"
echo "building for Windows (log: $log)"
# No benchmarks (Google Benchmark is not built for Windows), no firmware (a board's, not Windows').
if ! cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake" \
    -DRT_WINDOWS_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DRT_BENCH=OFF -DRT_WITH_FIRMWARE=OFF "$@" \
    >"$log" 2>&1 || ! cmake --build "$build" -j "$jobs" >>"$log" 2>&1; then
  grep -E -B2 -A8 'error|Error' "$log" | head -80
  echo "Windows build failed: see $log" >&2
  exit 1
fi
