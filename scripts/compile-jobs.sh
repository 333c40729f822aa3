#!/usr/bin/env bash
# Prints how many compile jobs this machine can take at once: RT_JOBS when set,
# else one per core, but no more than its free memory holds at about 1 GiB a job
# (g++ on a test file that includes OpenCV and GoogleTest takes most of that), so
# that a board with 1 or 2 GB builds slowly rather than running out of memory.
set -euo pipefail
readonly kMibPerJob=1024
if [ -n "${RT_JOBS:-}" ]; then
  echo "$RT_JOBS"
  exit 0
fi
cores="$(nproc)"
available_kib="$(sed -n 's/^MemAvailable: *\([0-9]*\) kB$/\1/p' /proc/meminfo 2>/dev/null || true)"
jobs="$cores"
if [ -n "$available_kib" ]; then
  by_memory=$((available_kib / 1024 / kMibPerJob))
  [ "$by_memory" -lt "$jobs" ] && jobs="$by_memory"
fi
[ "$jobs" -ge 1 ] || jobs=1
echo "$jobs"
