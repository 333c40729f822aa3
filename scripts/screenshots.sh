#!/usr/bin/env bash
# Draws docs/robot-tracker.md's pictures of the six tracking methods again, into
# docs/screenshots/: robot_tracker on a virtual display (Xvfb) against
# robot_sim, dragged selections by xdotool, grabbed by ffmpeg. Then each is
# scaled to 3/5 and reduced to a palette of 48 colours, so all six stay a few
# hundred KB. Run after a change to what a method's windows show.
# Names of methods (color histogram circle hog surf phase) draw only those.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
build="${RT_BUILD_PREFIX:-$root/build}"

out="$root/docs/screenshots"
full="$(mktemp -d)"
trap 'rm -rf "$full"' EXIT
mkdir -p "$out"
"$build/tests/screenshots/readme_screenshots" "$full" "$@" >/dev/null
for picture in "$full"/*.png; do
  ffmpeg -loglevel error -y -i "$picture" -vf \
    "scale=iw*3/5:-1:flags=area,split[a][b];[a]palettegen=max_colors=48:stats_mode=full[p];[b][p]paletteuse=dither=none" \
    "$out/$(basename "$picture")" </dev/null
  echo "docs/screenshots/$(basename "$picture") ($(($(stat -c %s "$out/$(basename "$picture")") / 1024)) KB)"
done
