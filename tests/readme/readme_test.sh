#!/usr/bin/env bash
# The pages (README.md and docs/*.md) against the code: what they say the
# programs print, how long they wait, what scripts/run.sh passes on, which CMake
# options are checked and where a program without a screen sends its user.
#   readme_test.sh SOURCE_DIR
set -euo pipefail
source="$1"
failures=0

# A page with its lines joined, so a sentence is found wherever it wraps.
page() {
  tr '\n' ' ' <"$source/$1" | tr -s ' '
}

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# says PAGE TEXT
says() {
  grep -qF -- "$2" <<<"$(page "$1")" || fail "$1 does not say: $2"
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
says docs/robot-tracker.md "\`Error opening video stream or file\` (no camera stream: nothing answers, or no stream opens, within $((open_ms / 1000)) s)"
says docs/robot-tracker.md "\`no picture from the camera within $picture_s s\` (the stream opened but gave no picture in the $picture_s s after, so the start gives up after $((open_ms / 1000 + picture_s)) s at most)"

# scripts/run.sh passes on both addresses the simulator prints.
grep -qF 'controller="$(sed -n '"'"'s|^controller: \(.*\)$|\1|p'"'" "$source/scripts/run.sh" ||
  fail "scripts/run.sh no longer reads the simulator's controller: line"
grep -qF 'ROBOT_HOST="$controller"' "$source/scripts/run.sh" || fail "scripts/run.sh no longer passes the controller on"
says docs/robot-sim.md "so \`--host\`, \`--camera-port\` and \`--controller-port\` work there too"

# The SURF method of a tree built without the SURF library.
surf_line="$(sed -n 's/.*std::cout << "\(SURF is not built[^"]*\)".*/\1/p' "$source/tracker/surf_tracker_absent.cpp")"
[ -n "$surf_line" ] || fail "tracker/surf_tracker_absent.cpp prints no line"
says docs/installing.md "choice 5 prints \`$surf_line\` and ends with status -1"

# Every component docs/installing.md lets a user leave out has its configure check.
components="$(grep -oE 'leaves a component out \([^)]*\)' <<<"$(page docs/installing.md)" | grep -oE '`[A-Z]+`' |
  tr -d '`' | tr 'A-Z' 'a-z')"
[ -n "$components" ] || fail "docs/installing.md names no components"
for component in $components bench; do
  grep -qE "foreach\(combination .*\b${component}_off\b" "$source/tests/configure/CMakeLists.txt" ||
    fail "no configure check of -DRT_WITH_${component^^}=OFF (or -DRT_BENCH=OFF)"
done

# A program without a screen says so in one line that names the page telling how
# to watch it; that page quotes the line as the programs print it.
display="$(tr '\n' ' ' <"$source/common/display.hpp" | tr -s ' ')"
notice="$(sed -n 's/.*kNoWindowsNotice = "\([^"]*\)";.*/\1/p' <<<"$display")"
hint="$(sed -n 's/.*kWatchHint = "\([^"]*\)";.*/\1/p' <<<"$display")"
[ -n "$notice" ] && [ -n "$hint" ] || fail "common/display.hpp has no notice or hint"
grep -qF "docs/headless.md" <<<"$hint" || fail "the no-screen hint names no page on running without a monitor: $hint"
grep -qxF "$notice; Ctrl+C ends it; $hint" "$source/docs/headless.md" || fail "docs/headless.md does not quote the no-screen line"
# With its page served the line points at the page instead (literals joined as the compiler joins them).
page_hint="$(sed 's/" "//g' <<<"$display" | sed -n 's/.*kPageHint = "\([^"]*\)";.*/\1/p')"
[ -n "$page_hint" ] || fail "common/display.hpp has no page hint"
grep -qxF "$notice; $page_hint; Ctrl+C ends it too" "$source/docs/headless.md" ||
  fail "docs/headless.md does not quote the no-screen line that points at the page"

[ "$failures" -eq 0 ]
