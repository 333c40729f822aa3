#!/usr/bin/env bash
# Configures and builds the project into build/ (Release). Extra arguments go to CMake;
# RT_JOBS caps the number of compile jobs (default: one per core that free memory
# holds, scripts/compile-jobs.sh); RT_BUILD_PREFIX names
# another build folder (a root of another release uses build-RELEASE).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${RT_BUILD_PREFIX:-$root/build}"
log="$build/build.log"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
echo "building (log: $log)"
if ! cmake --build "$build" -j "$("$root/scripts/compile-jobs.sh")" >"$log" 2>&1; then
  grep -E -B2 -A8 'error|Error' "$log" | head -80
  echo "build failed: see $log" >&2
  exit 1
fi
