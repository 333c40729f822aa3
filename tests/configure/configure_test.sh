#!/usr/bin/env bash
# Each documented CMake option, as a user sets it on a fresh tree, one per
# ctest test:
#   configure_test.sh COMBINATION SOURCE_DIR WORK_DIR
# features_off  -DRT_WITH_FEATURES=OFF: the one option that changes what a
#               program is made of; robot_tracker is built, and its SURF
#               method says it is not built in and ends with -1
# tracker_off, camera_off, demos_off, sim_off, firmware_off, bench_off,
# python_off: each
#               leaves out whole folders; the tree configures and generates,
#               and nothing left in it links a library that is no longer built
# The sanitizer options are built and run by scripts/test.sh itself.
# RT_JOBS caps the compile jobs (2 unless set).
set -euo pipefail
combination="$1" source="$2" work="$3"
dir="$work/$combination"
mkdir -p "$work"
jobs="${RT_JOBS:-2}"
readonly kProgramSeconds=30

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

configure() {
  rm -rf "$dir"
  cmake -S "$source" -B "$dir" -DCMAKE_BUILD_TYPE=Release "$@" >"$dir.log" 2>&1 || { cat "$dir.log"; fail "configure with $*"; }
  ! grep -q 'CMake Warning' "$dir.log" || { cat "$dir.log"; fail "configure with $* warns"; }
  # A target linked by the name of one that is no longer defined becomes a plain -l flag.
  local stray
  stray="$(grep -rhoE --include=link.txt -e '-lrt_[a-z_]+' "$dir" | sort -u || true)"
  [ -z "$stray" ] || fail "with $* these link a library the tree no longer builds: $stray"
}

build() {
  cmake --build "$dir" -j "$jobs" --target "$@" >>"$dir.log" 2>&1 || { grep -E -B2 -A8 'error' "$dir.log" | head -60; fail "build $*"; }
}

case "$combination" in
  features_off)
    configure -DRT_WITH_FEATURES=OFF -DRT_BENCH=OFF
    build robot_tracker
    status=0
    out="$(printf '5\n' | QT_QPA_PLATFORM=offscreen timeout "$kProgramSeconds" "$dir/tracker/robot_tracker" 2>&1)" || status=$?
    [ "$status" -eq 255 ] || fail "robot_tracker without SURF ended with $status after choice 5: $out"
    expected="SURF is not built into this robot_tracker (it was configured with -DRT_WITH_FEATURES=OFF)"
    [ "$(tail -n 1 <<<"$out")" = "your selection: $expected" ] || fail "choice 5 printed: $out"
    ;;
  tracker_off) configure -DRT_WITH_TRACKER=OFF ;;
  camera_off) configure -DRT_WITH_CAMERA=OFF ;;
  demos_off) configure -DRT_WITH_DEMOS=OFF ;;
  sim_off) configure -DRT_WITH_SIM=OFF ;;
  firmware_off) configure -DRT_WITH_FIRMWARE=OFF ;;
  bench_off) configure -DRT_BENCH=OFF ;;
  python_off) configure -DRT_WITH_PYTHON=OFF ;;
  *) fail "no combination $combination" ;;
esac
rm -rf "$dir" "$dir.log"
