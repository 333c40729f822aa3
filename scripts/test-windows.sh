#!/usr/bin/env bash
# The Windows stage: builds for Windows (scripts/windows-build.sh), runs every
# unit test under Wine (ctest in build-windows/, in a Wine prefix that the run
# makes and removes), packs the zip and runs it from a clean Wine prefix, then
# runs the native build's process tests (build/, built by scripts/build.sh)
# against the Windows programs under Wine: robot_tracker.exe against the Linux
# robot_sim, test cameras and listeners, and robot_sim.exe serving the Linux
# robot_tracker. Nothing of Wine is left running afterwards.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="${RT_JOBS:-$(nproc)}"
native="${RT_BUILD_PREFIX:-$root/build}"
windows="$native-windows"

"$root/scripts/windows-build.sh"
echo "-- unit tests under Wine"
(cd "$windows" && ctest --output-on-failure --timeout 600 -j "$jobs")

echo "-- the zip, from a clean Wine prefix"
(cd "$windows" && cpack -G ZIP >"$windows/cpack.log" 2>&1) || { tail -20 "$windows/cpack.log"; exit 1; }
bash "$root/tests/windows/package_test.sh" "$windows"/robot-tracking-*-win64.zip

echo "-- process tests: the Windows programs under Wine against native peers"
[ -x "$native/tracker/robot_tracker" ] || { echo "build/ is not built: run scripts/build.sh first" >&2; exit 1; }
work="$(mktemp -d)"
export WINEPREFIX="$work/wine-prefix"
xvfb_pid=""
stop_wine() {
  sh "$root/tests/windows/wine_prefix.sh" remove "$WINEPREFIX"
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap stop_wine EXIT
# Tests with a window of their own give it their own Xvfb; the headless ones (the
# closed loops) get this one, since Wine draws every window on an X display.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
DISPLAY=":$(cat "$work/display")"
export DISPLAY
sh "$root/tests/windows/wine_prefix.sh" make "$WINEPREFIX" x11  # real windows on an X display
# shellcheck source=/dev/null
. "$windows/wine-environment.sh"
wineserver -p >/dev/null 2>&1  # one server for the whole run, so that each program starts quickly
# The Wine loader itself: the wine wrapper adds a notice about 32-bit Wine on standard error.
wine="$(sed -n 's/^RT_WINE:FILEPATH=//p' "$windows/CMakeCache.txt")"
export RT_TEST_LAUNCHER="${wine:-wine}" RT_TEST_LAUNCH_ROOT="$windows"
# Wine's desktop process starts with the first window and lives as long as the
# server; started from a test, it would hold that test's output pipes open. A
# first window here (the colour tracker's, before its camera fails) starts it.
echo 1 | CAMERA_ADDRESS=127.0.0.1:9 timeout 60 "$RT_TEST_LAUNCHER" "$windows/tracker/robot_tracker.exe" \
  >/dev/null 2>&1 || true
# A program under Wine is slower, and the loop works on the newest picture: a
# test that counted one word per picture and saw one dropped gets a second run.
process_tests() {
  (cd "$native" && ctest --output-on-failure --timeout 300 --repeat until-pass:2 "$@")
}
# robot_tracker.exe: the menu and its texts, the failure paths, one word per
# picture, Esc and Ctrl+C with the final stop; the lost camera and its stop words;
# the robot link's reconnection; closed loops with the Linux robot_sim; windows
# laid out apart. Left out: the drags, of the HOG method and of the selection
# whose second window must leave the drag window free (the probe that finds a
# window's picture on screen is a native HighGUI window, whose frame is not Wine's),
# and a GStreamer pipeline as the camera (the Windows build's OpenCV has no GStreamer).
RT_TEST_LAUNCH_PROGRAMS=robot_tracker process_tests \
  -R '^(RobotTrackerProcess|FaultDrill|RobotLinkProcess\.Controller|BallOffToEachSide/ClosedLoop|FromBothSides/TrackerClosedLoop.*circle)' \
  -E 'Hog|LeavesTheDragWindowFree|GStreamerPipeline'
# robot_sim.exe: its controller, its camera stream, its options, and the closed loop
# with the Linux robot_tracker. Left out: a slow viewer's backlog, which Linux bounds
# with TCP_NOTSENT_LOWAT, an option Windows does not have; and the closed loop seen
# through a GStreamer pipeline, which does not open against robot_sim.exe under Wine
# (FFmpeg's reading of the same stream does; the cause is not yet found).
RT_TEST_LAUNCH_PROGRAMS=robot_sim process_tests \
  -R '^(Controller\.|Program\.|Robustness\.|CameraStream\.|BallOffToEachSide/ClosedLoop)' \
  -E 'ASlowViewerGetsRecentFramesNotABacklog|GStreamerPipeline'
# camera_tool.exe: a recording ended with Ctrl+C is closed whole, and one ended with Esc.
RT_TEST_LAUNCH_PROGRAMS=camera_tool process_tests -R '^CameraToolWindow\.Recording'
# A serial board on a COM port: the prefix's dosdevices/comN links to a pseudo-terminal.
RT_TEST_LAUNCH_PROGRAMS=robot_tracker timeout 300 "$native/tests/windows/windows_com_port_tests"
