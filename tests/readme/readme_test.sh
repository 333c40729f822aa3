#!/usr/bin/env bash
# The README against the code: what it says the programs print, how long they
# wait, what scripts/run.sh passes on and which CMake options are checked.
#   readme_test.sh SOURCE_DIR
set -euo pipefail
source="$1"
# The README with its lines joined, so a sentence is found wherever it wraps.
readme="$(tr '\n' ' ' <"$source/README.md" | tr -s ' ')"
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

says() {
  grep -qF -- "$1" <<<"$readme" || fail "the README does not say: $1"
}

# The value of a constant in a source file ("NAME = 10;" or "NAME{10}").
constant() {
  sed -n "s/.*$2\( = \|{\)\([0-9]*\)[;}].*/\2/p" "$source/$1" | head -n 1
}

# robot_tracker's start: how long it waits for the stream and then for its first picture.
main=tracker/main.cpp
open_ms="$(constant "$main" kFirstOpenTimeoutMs)"
picture_s="$(constant "$main" kFirstFrameWait)"
[ -n "$open_ms" ] && [ -n "$picture_s" ] || fail "no first-picture waits in $main"
grep -qF '"no picture from the camera within " << kFirstFrameWait.count() << " s"' "$source/$main" ||
  fail "$main prints the first-picture line differently"
says "\`Error opening video stream or file\` (no camera stream: nothing answers, or no stream opens, within $((open_ms / 1000)) s)"
says "\`no picture from the camera within $picture_s s\` (the stream opened but gave no picture in the $picture_s s after, so the start gives up after $((open_ms / 1000 + picture_s)) s at most)"

# scripts/run.sh passes on both addresses the simulator prints.
grep -qF 'controller="$(sed -n '"'"'s|^controller: \(.*\)$|\1|p'"'" "$source/scripts/run.sh" ||
  fail "scripts/run.sh no longer reads the simulator's controller: line"
grep -qF 'ROBOT_HOST="$controller"' "$source/scripts/run.sh" || fail "scripts/run.sh no longer passes the controller on"
says "so \`--host\`, \`--camera-port\` and \`--controller-port\` work there too"

# The SURF method of a tree built without the SURF library.
surf_line="$(sed -n 's/.*std::cout << "\(SURF is not built[^"]*\)".*/\1/p' "$source/tracker/surf_tracker_absent.cpp")"
[ -n "$surf_line" ] || fail "tracker/surf_tracker_absent.cpp prints no line"
says "choice 5 prints \`$surf_line\` and ends with status -1"

# Every component the README lets a user leave out has its configure check.
components="$(grep -oE 'leaves a component out \([^)]*\)' <<<"$readme" | grep -oE '`[A-Z]+`' | tr -d '`' | tr 'A-Z' 'a-z')"
[ -n "$components" ] || fail "the README names no components"
for component in $components bench; do
  grep -qE "foreach\(combination .*\b${component}_off\b" "$source/tests/configure/CMakeLists.txt" ||
    fail "no configure check of -DRT_WITH_${component^^}=OFF (or -DRT_BENCH=OFF)"
done

[ "$failures" -eq 0 ]
