#!/usr/bin/env bash
# Installs what is missing, builds, starts the simulated camera and robot
# (robot_sim) in the background and runs robot_tracker against it. The
# simulator stops when robot_tracker ends. Arguments go to robot_sim
# (for example --scene poster); see build/sim/robot_sim --help.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"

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

sim_out="$(mktemp)"
"$root/build/sim/robot_sim" "$@" >"$sim_out" &
sim=$!
trap 'kill "$sim" 2>/dev/null; wait "$sim" 2>/dev/null || true; rm -f "$sim_out"' EXIT
# Up to 5 s for both of its servers to listen.
for _ in $(seq 50); do
  grep -q '^controller: ' "$sim_out" && break
  kill -0 "$sim" 2>/dev/null || exit 1  # it could not start; its reason is on standard error
  sleep 0.1
done
# The simulator's page: the camera, the room from above, the words and the steering plot.
sed -n 's/^page: /watch it in a browser: /p' "$sim_out"
CAMERA_ADDRESS=127.0.0.1:8080 ROBOT_HOST=127.0.0.1 "$root/build/tracker/robot_tracker"
