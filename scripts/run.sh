#!/usr/bin/env bash
# Installs what is missing, builds, starts the simulated camera and robot
# (robot_sim) in the background and runs robot_tracker against it. The
# simulator stops when robot_tracker ends. Arguments go to robot_sim
# (for example --scene poster); robot_tracker follows its --host,
# --camera-port and --controller-port. See build/sim/robot_sim --help.
# RT_BUILD_DIR=DIR runs the programs of a tree already built in DIR instead.
# With no display robot_tracker serves its own page (on 127.0.0.1:8090, or
# PAGE_ADDRESS), where its windows are dragged, slid and ended with Esc.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${RT_BUILD_DIR:-}"
if [ -z "$build" ]; then
  "$root/scripts/install-deps.sh"
  "$root/scripts/build.sh"
  build="${RT_BUILD_PREFIX:-$root/build}"
fi

no_display=""
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  no_display=1
  # Unset, not empty: the tracker then knows there is no screen and serves its page.
  unset DISPLAY WAYLAND_DISPLAY
fi
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  # Qt wants a private runtime folder, which a desktop session would give.
  export XDG_RUNTIME_DIR="${TMPDIR:-/tmp}/runtime-$(id -u)"
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"
fi

readonly kStartSeconds=10
scratch="$(mktemp -d)"
sim=""
stop_sim() {
  if [ -n "$sim" ]; then
    kill "$sim" 2>/dev/null || true
    wait "$sim" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap stop_sim EXIT

# The simulator gets a session of its own, so Ctrl+C in this console reaches
# robot_tracker alone: it sends its last stop word to a simulator still
# listening, ends, and only then is the simulator stopped.
# Its output file is made first: the loop below may read before the background
# job's redirection creates it, and a sed that cannot open it ends this script.
: >"$scratch/sim.out"
setsid "$build/sim/robot_sim" "$@" >"$scratch/sim.out" &
sim=$!

# It prints where it listens once both servers are up.
camera="" controller=""
for ((tick = 0; tick < kStartSeconds * 10; tick++)); do
  camera="$(sed -n 's|^camera: http://\([^/]*\)/.*|\1|p' "$scratch/sim.out")"
  controller="$(sed -n 's|^controller: \(.*\)$|\1|p' "$scratch/sim.out")"
  [ -n "$camera" ] && [ -n "$controller" ] && break
  if ! kill -0 "$sim" 2>/dev/null; then
    # It ended at once: --help, or it could not start (its reason is on standard error).
    status=0
    wait "$sim" || status=$?
    sim=""
    cat "$scratch/sim.out"
    exit "$status"
  fi
  sleep 0.1
done
if [ -z "$controller" ]; then
  echo "robot_sim did not start within ${kStartSeconds} s" >&2
  exit 1
fi

# The simulator's page: the camera, the room from above, the words and the steering plot.
sed -n 's/^page: /watch it in a browser: /p' "$scratch/sim.out"
if [ -n "$no_display" ]; then
  # The tracker makes its page's token itself, so it prints that address (its "page:" line).
  echo "no display: robot_tracker's windows are on its own page, at the address its page: line gives" >&2
fi
CAMERA_ADDRESS="$camera" ROBOT_HOST="$controller" "$build/tracker/robot_tracker"
