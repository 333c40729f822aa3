#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, and
# only those that are missing. Uses sudo only when not run as root.
set -euo pipefail

packages=(
  g++ make cmake pkg-config git
  libopencv-dev                      # OpenCV 4 with HighGUI on Qt and video through FFmpeg
  libgtest-dev libgmock-dev          # unit and process tests
  libbenchmark-dev                   # benchmarks
  libcpp-httplib-dev                 # the simulator's MJPEG camera server
  xvfb xdotool libx11-dev            # tests that use real windows (and close them as a window manager would)
  ffmpeg                             # ffprobe checks of streams and recordings, screenshots; its HTTP server as a test camera
  libgstrtspserver-1.0-dev           # an RTSP camera in tests: GStreamer's RTSP server library
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good   # that camera's appsrc, videoconvert, jpegenc, rtpjpegpay
  clang libclang-rt-14-dev           # fuzzing (libFuzzer)
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
echo "installing: ${missing[*]}"
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
