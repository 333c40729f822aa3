#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, and
# only those that are missing. Uses sudo only when not run as root. Given
# package names, installs those (when missing) instead.
set -euo pipefail

packages=(
  g++ make cmake pkg-config git
  python3                            # the pages' link check (tests/readme/check_links.py)
  libopencv-dev                      # OpenCV 4 with HighGUI on Qt and video through FFmpeg
  libgtest-dev libgmock-dev          # unit and process tests
  libbenchmark-dev                   # benchmarks
  libcpp-httplib-dev                 # the simulator's MJPEG camera server, the programs' pages
  nlohmann-json3-dev                 # the simulator page's state as JSON (and the tests that read it)
  chromium                           # a real browser, headless, for the tests of the programs' pages
  xvfb xdotool libx11-dev            # tests that use real windows (and close them as a window manager would)
  ffmpeg                             # ffprobe checks of streams and recordings, screenshots; its HTTP server as a test camera
  libgstreamer1.0-dev                # GStreamer pipelines as the camera: its element registry, their appsink watched
  libgstrtspserver-1.0-dev           # an RTSP camera in tests: GStreamer's RTSP server library
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good   # that camera's appsrc, videoconvert, jpegenc, rtpjpegpay; the
                                     # pipelines' videotestsrc, souphttpsrc, multipartdemux and jpegdec in tests
  gstreamer1.0-libcamera             # libcamerasrc, CAMERA_ADDRESS=libcamera, tested where there is no camera module
  pybind11-dev python3-dev           # the rtsurf Python module (python/), for Debian's python3
  python3-numpy python3-opencv python3-pytest   # its arrays, its cv2.KeyPoint, its tests
  python3-venv python3-pip python3-setuptools python3-wheel   # its pip install into a virtual environment
  dpkg-dev file                      # cpack -G DEB: dpkg-shlibdeps finds the packages' dependencies
  clang libclang-rt-dev              # fuzzing (libFuzzer); the unversioned name, which every release has
  gcc-avr binutils-avr avr-libc      # the robot car firmware (firmware/), for an ATmega328P
  libsimavr-dev                      # its tests, on simavr's simulated ATmega328P
  iproute2 nftables                  # tests in a network namespace of their own that lose a peer's packets
  systemd                            # systemd-analyze rates the sandbox of docs/systemd/robot-tracker.service
  tigervnc-standalone-server tigervnc-tools   # a VNC screen with a password (Xvnc, vncpasswd), as docs/headless.md shows
  libvncserver-dev                   # a real VNC client (libvncclient) in tests; ss (iproute2) shows where the server listens
  mmdebstrap                         # the arm64 build's target root, and roots of another Debian release
)
# The arm64 build's cross compiler and its tests under qemu, on a machine that is
# not itself arm64 (there the native g++ builds it, and runs its tests).
case "$(dpkg --print-architecture)" in
  arm64) ;;
  *) packages+=(g++-aarch64-linux-gnu qemu-user-static) ;;
esac
[ $# -eq 0 ] || packages=("$@")

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
echo "installing: ${missing[*]}"
# apt and debconf talk on both streams (progress, "delaying package
# configuration" and the like); that goes to a log shown only when it fails.
log="$(mktemp "${TMPDIR:-/tmp}/install-deps.XXXXXX.log")"
apt_get() {
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -qq -o Dpkg::Use-Pty=0 \
    -o DPkg::Lock::Timeout=600 "$@" >>"$log" 2>&1
}
if ! apt_get update || ! apt_get install -y --no-install-recommends "${missing[@]}"; then
  tail -n 40 "$log" >&2
  echo "installing failed: see $log" >&2
  exit 1
fi
rm -f "$log"
