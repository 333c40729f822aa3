#!/usr/bin/env bash
# Installs what is missing, builds, starts the simulated camera and robot
# (robot_sim) in the background and runs robot_tracker against it. The
# simulator stops when robot_tracker ends. Arguments go to robot_sim
# (for example --scene poster); robot_tracker follows its --host,
# --camera-port and --controller-port. See build/sim/robot_sim --help.
# RT_BUILD_DIR=DIR runs the programs of a tree already built in DIR instead.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${RT_BUILD_DIR:-}"
if [ -z "$build" ]; then
  "$root/scripts/install-deps.sh"
  "$root/scripts/build.sh"
  build="${RT_BUILD_PREFIX:-$root/build}"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "no display: windows are drawn off screen; end robot_tracker with Ctrl+C" >&2
  export QT_QPA_PLATFORM=offscreen
  # The off-screen platform warns about window hints it cannot honour; nothing is lost.
  export QT_LOGGING_RULES="default.warning=false"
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
CAMERA_ADDRESS="$camera" ROBOT_HOST="$controller" "$build/tracker/robot_tracker"
