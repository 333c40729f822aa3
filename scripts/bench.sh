#!/usr/bin/env bash
# Installs what is missing, builds and runs every benchmark (extra arguments go to
# each C++ one), then rtsurf against cv2's own detectors (bench/features/compare_detectors.py).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
build="${RT_BUILD_PREFIX:-$root/build}"
find "$build/bench" -mindepth 2 -maxdepth 2 -type f -executable | sort | while read -r bench; do
  echo "== $(basename "$bench")"
  QT_QPA_PLATFORM=offscreen "$bench" "$@"
done
echo "== compare_detectors.py"
PYTHONPATH="$build/python" /usr/bin/python3 "$root/bench/features/compare_detectors.py"
