#!/usr/bin/env bash
# The Windows zip as a user meets it: unpacked into a folder of its own and run
# in a fresh Wine prefix with nothing on its DLL path but the folder itself, so
# that a DLL the zip lacks stops the program. robot_sim.exe --help must print
# its usage, robot_tracker.exe without a camera its failure line and -1, and
# camera_tool.exe with no choice must end with 0.
#   package_test.sh robot-tracking-VERSION-win64.zip
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
zip="$(realpath "$1")"
work="$(mktemp -d)"
export WINEPREFIX="$work/wine-prefix" WINEDEBUG=-all
unset WINEPATH
cleanup() {
  sh "$here/wine_prefix.sh" remove "$WINEPREFIX"
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "package test: $*" >&2; exit 1; }
# The Wine loader itself: the wine wrapper adds a notice about 32-bit Wine.
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=wine

(cd "$work" && cmake -E tar xf "$zip")
folder="$(find "$work" -maxdepth 2 -name robot_tracker.exe -printf '%h\n' | head -n 1)"
[ -n "$folder" ] || fail "no robot_tracker.exe in $zip"
for file in robot_tracker.exe camera_tool.exe robot_sim.exe gray_demo.exe invert_demo.exe hue_mask_demo.exe \
            threshold_demo.exe vexa.jpg input.jpg README.md docs/windows.md libstdc++-6.dll libgcc_s_seh-1.dll \
            libwinpthread-1.dll; do
  [ -f "$folder/$file" ] || fail "$file is missing from the zip"
done
sh "$here/wine_prefix.sh" make "$WINEPREFIX"
cd "$folder"

# A program that lacks a DLL does not start: Wine ends it with STATUS_DLL_NOT_FOUND.
status=0
help="$(timeout 60 "$wine" robot_sim.exe --help 2>&1)" || status=$?
[ "$status" -eq 0 ] || fail "robot_sim.exe --help ended with $status: $help"
grep -q "^Usage: robot_sim" <<<"$help" || fail "robot_sim.exe --help printed: $help"

# Port 9 of a loopback address nobody listens on: the camera cannot be opened.
status=0
out="$(echo 0 | CAMERA_ADDRESS=127.0.0.1:9 timeout 60 "$wine" robot_tracker.exe 2>&1)" || status=$?
[ "$status" -eq 255 ] || fail "robot_tracker.exe without a camera ended with $status: $out"
grep -q "Error opening video stream or file" <<<"$out" || fail "robot_tracker.exe without a camera printed: $out"

status=0
out="$(echo 0 | timeout 60 "$wine" camera_tool.exe 2>&1)" || status=$?
[ "$status" -eq 0 ] || fail "camera_tool.exe with no choice ended with $status: $out"
echo "package test: $(basename "$zip") runs from a clean Wine prefix"
