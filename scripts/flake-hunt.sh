#!/usr/bin/env bash
# Hunts tests that fail by chance (not part of CI): runs the whole ctest suite
# RUNS times while stress-ng keeps CPUS cores busy, then the process tests with
# `ctest -L process --repeat until-fail:REPEAT`, and prints which tests failed
# and how often. The logs of every run stay in BUILD/flake-hunt/.
#
#   scripts/flake-hunt.sh [--runs N] [--repeat N] [--cpu K] [--jobs J] [--build FOLDER]
# Defaults: 3 runs, repeat 0 (no process-test repeat), a third of the cores busy,
# ctest -j RT_JOBS (4), build/. The build folder must be built already
# (scripts/build.sh). Exits 1 when any test failed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs=3
repeat=0
cpus=$(( $(nproc) / 3 ))
jobs="${RT_JOBS:-4}"
build="${RT_BUILD_PREFIX:-$root/build}"
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --repeat) repeat="$2"; shift 2 ;;
    --cpu) cpus="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    --build) build="$(cd "$2" && pwd)"; shift 2 ;;
    -h|--help) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "flake-hunt: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
done
[ -f "$build/CTestTestfile.cmake" ] || { echo "flake-hunt: $build is no built ctest folder" >&2; exit 2; }
readonly kTestTimeout=600
logs="$build/flake-hunt"
mkdir -p "$logs"
failures="$logs/failures.txt"  # one line per failure: pass name, test name
: >"$failures"

stress_pid=""
stop_load() { [ -n "$stress_pid" ] && kill "$stress_pid" 2>/dev/null && wait "$stress_pid" 2>/dev/null; stress_pid=""; }
trap stop_load EXIT
if [ "$cpus" -gt 0 ]; then
  "$root/scripts/install-deps.sh" stress-ng
  stress-ng --cpu "$cpus" --quiet >/dev/null 2>&1 &
  stress_pid=$!
  echo "flake-hunt: stress-ng keeps $cpus of $(nproc) cores busy"
fi

# Runs ctest with the given arguments; notes each failed test under the pass name.
run_pass() {
  local name="$1"; shift
  local log="$logs/$name.log"
  local started=$SECONDS
  rm -f "$build/Testing/Temporary/LastTestsFailed.log"
  (cd "$build" && ctest --output-on-failure --timeout "$kTestTimeout" "$@" >"$log" 2>&1) || true
  local failed="$build/Testing/Temporary/LastTestsFailed.log"
  local count=0
  if [ -f "$failed" ]; then
    cp "$failed" "$logs/$name.failed"
    while IFS= read -r line; do
      echo "$name ${line#*:}" >>"$failures"
      count=$((count + 1))
    done <"$failed"
  fi
  echo "flake-hunt: $name: $(grep -E 'tests passed|tests failed' "$log" | tail -n 1 || echo 'no summary'), $count failed, $((SECONDS - started)) s"
}

for run in $(seq "$runs"); do
  run_pass "suite-$run" -j "$jobs"
done
if [ "$repeat" -gt 0 ]; then
  run_pass "process-repeat" -L process --repeat "until-fail:$repeat"
fi
stop_load

repeated=""
[ "$repeat" -gt 0 ] && repeated=" and the process tests up to $repeat times each"
echo "== failures (count, test) over $runs full runs$repeated"
if [ -s "$failures" ]; then
  awk '{ print $2 }' "$failures" | sort | uniq -c | sort -rn
  echo "(logs: $logs)"
  exit 1
fi
echo "none"
