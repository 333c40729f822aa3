#!/usr/bin/env bash
# Cross-builds the whole project for a Raspberry Pi OS board: arm64 (64-bit) or
# armhf (32-bit), for a Debian release: trixie (Debian 13, on which today's
# Raspberry Pi OS is built; the default) or bookworm (Debian 12).
#   scripts/cross-build.sh arm64|armhf [trixie|bookworm] [--package] [cmake arguments...]
# Installs what the machine lacks (the cross compiler, mmdebstrap, qemu-user),
# makes a target root with the target's own libraries, and configures and builds
# into build-<arch>-<release>/ with cmake/toolchain-<arch>.cmake, so that ctest
# there runs the tests under qemu and cpack -G DEB makes that architecture's
# packages for that release; --package runs it too, with the release's own cpack
# (the one to use for a release other than this machine's: this machine's older
# CMake does not read a newer one's build folder), and lists the packages.
#
# A release other than this machine's own is built in a root of that release
# (scripts/release-root.sh), with its compilers, as Debian's own builders do:
# one release's toolchain against another's libraries is a mix that neither
# release makes (a newer release's libraries need its newer C library).
#
# The target's -dev packages never go into this machine (its native ones are not
# co-installable with them); they live in a root of their own under
# ${RT_CACHE_DIR:-${XDG_CACHE_HOME:-~/.cache}/robot-tracking}/root-<arch>, made
# from the same Debian archive this machine uses and remade only when its package
# list changes. Prints the root's and the build's paths as the last two lines.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$("$root/scripts/compile-jobs.sh")"

arch="${1:-}"
case "$arch" in
  arm64) triplet=aarch64-linux-gnu ;;
  armhf) triplet=arm-linux-gnueabihf ;;
  *) echo "usage: $0 arm64|armhf [trixie|bookworm] [--package] [cmake arguments...]" >&2; exit 2 ;;
esac
shift
release=trixie
case "${1:-}" in
  trixie | bookworm) release="$1"; shift ;;
esac
package=""
if [ "${1:-}" = --package ]; then
  package=--package
  shift
fi
# The release's number (the packages' versions carry it) and its compiler.
case "$release" in
  bookworm) debian_version=12 gcc_version=12 ;;
  trixie) debian_version=13 gcc_version=14 ;;
esac
host_release="$(sed -n 's/^VERSION_CODENAME=//p' /etc/os-release)"
if [ "$release" != "$host_release" ]; then
  echo "building for Debian $release in a root of that release"
  exec "$root/scripts/release-root.sh" "$release" "$root/scripts/cross-build.sh" "$arch" "$release" ${package:+"$package"} "$@"
fi

# On this machine: the cross compiler, the root maker, the emulator, what
# configuring and packaging need, and the host tools the process tests start.
"$root/scripts/install-deps.sh" "g++-$triplet" cmake make pkg-config mmdebstrap qemu-user-static \
  dpkg-dev file ffmpeg xvfb xdotool

# In the target root: what the project and its tests link, the run-time
# parts of the tests' cameras (GStreamer's plugins for the RTSP server) and
# their VNC client (libvncclient), and the Python the rtsurf module is built for.
target_packages=(
  libc6-dev "libstdc++-$gcc_version-dev" libgomp1
  libopencv-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libcpp-httplib-dev nlohmann-json3-dev
  libgstreamer1.0-dev libgstrtspserver-1.0-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  gstreamer1.0-libcamera   # libcamerasrc for CAMERA_ADDRESS=libcamera, tested where there is no camera module
  libx11-dev
  libvncserver-dev
  python3-dev python3-numpy python3-opencv pybind11-dev   # the rtsurf module: the target's Python, its arrays and cv2
)

cache="${RT_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/robot-tracking}"
target_root="$cache/root-$arch-$release"
stamp="$target_root/.robot-tracking-packages"

# Debian's own archive only: other vendors' lists may not carry the target
# architecture. Without this machine's options (its keyrings).
sources="$("$root/scripts/debian-sources.sh" debian)"
if [ -z "$sources" ]; then
  echo "no Debian archive found in /etc/apt/sources.list*" >&2
  exit 1
fi
suite="$(awk '$3 !~ /-/ { print $3; exit }' <<<"$sources")"
# What the root holds besides the packages (links, package database) has a
# layout of its own: a root of an older one is made again.
root_layout=2
wanted="$(printf '%s\n' "layout $root_layout" "$arch" "${target_packages[@]}" "--" "$sources")"

# The extract variant leaves no package database, and dpkg-shlibdeps finds a
# library's package and its symbols there: one is made from the downloaded
# packages, in var/lib/dpkg-shlibdeps, whose file lists name the files as this
# machine sees them (under the root), as dpkg-shlibdeps finds them with -l.
register_packages() {
  local admin="$target_root/var/lib/dpkg-shlibdeps" parts
  parts="$(mktemp -d)"
  rm -rf "$admin"
  mkdir -p "$admin/info" "$admin/updates" "$admin/triggers"
  echo "$arch" >"$admin/arch"
  echo 1 >"$admin/info/format"  # file lists named package:arch, as dpkg-query reads them
  # shellcheck disable=SC2016  # the inner script's variables are its own
  find "$target_root/var/cache/apt/archives" -name '*.deb' -print0 |
    ADMIN="$admin" PARTS="$parts" ROOT="$target_root" xargs -0 -r -n 16 -P "$jobs" bash -c '
      for deb; do
        name="$(dpkg-deb -f "$deb" Package)"
        key="$name"
        [ "$(dpkg-deb -f "$deb" Multi-Arch)" = same ] && key="$name:$(dpkg-deb -f "$deb" Architecture)"
        dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -e "s|^\./|/|" -e "s|/\$||" | grep -v "^\.\?\$" |
          sed "s|^|$ROOT|" >"$ADMIN/info/$key.list"
        control="$(mktemp -d)"
        dpkg-deb -e "$deb" "$control"
        for part in symbols shlibs; do
          [ -f "$control/$part" ] && cp "$control/$part" "$ADMIN/info/$key.$part"
        done
        rm -rf "$control"
        dpkg-deb -f "$deb" | awk "{ print } /^Package:/ { print \"Status: install ok installed\" }" >"$PARTS/$key"
        echo >>"$PARTS/$key"
      done' _
  cat "$parts"/* >"$admin/status"
  rm -rf "$parts" "$target_root/var/cache/apt/archives/"*.deb
}

tidy_root() {
  # The root is only the emulator's library prefix: its own /dev (a /dev/ptmx
  # that opens no terminal) and /tmp would shadow this machine's.
  rm -rf "${target_root:?}/dev" "${target_root:?}/tmp"
}

make_links() {
  # The extract variant runs no maintainer scripts, so update-alternatives never
  # made the generic BLAS and LAPACK names that OpenCV's libraries link against.
  local libdir="$target_root/usr/lib/$triplet" name found
  for name in libblas.so.3 liblapack.so.3 libblas.so liblapack.so; do
    [ -e "$libdir/$name" ] && continue
    found="$(find "$libdir" -path "*/$name" \( -type f -o -type l \) | sort | head -n1)"
    [ -n "$found" ] && ln -sf "${found#"$libdir"/}" "$libdir/$name"
  done
  # Absolute links would point into this machine's own /usr: make them relative.
  find "$target_root" -type l -lname '/*' -print0 | while IFS= read -r -d '' link; do
    local target
    target="$(readlink "$link")"
    ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" "$target_root$target")" "$link"
  done
}

if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$wanted" ]; then
  echo "target root $target_root: up to date"
else
  echo "making the $arch target root in $target_root (Debian $suite)"
  started=$SECONDS
  as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  mkdir -p "$cache"
  "${as_root[@]}" rm -rf "$target_root"
  log="$cache/root-$arch-$release.log"
  include="$(IFS=,; echo "${target_packages[*]}")"
  # As root, so the root's files keep their owners and modes; then its user's.
  # The downloaded packages stay for register_packages, which removes them.
  if ! "${as_root[@]}" mmdebstrap --variant=extract --architectures="$arch" --include="$include" \
      --skip=download/empty --skip=cleanup/apt/cache "$suite" "$target_root" - <<<"$sources" >"$log" 2>&1; then
    tail -n 30 "$log" >&2
    echo "making the target root failed: see $log" >&2
    exit 1
  fi
  [ ${#as_root[@]} -eq 0 ] || "${as_root[@]}" chown -R "$(id -u):$(id -g)" "$target_root"
  register_packages
  make_links
  tidy_root
  echo "$wanted" >"$stamp"
  echo "target root made in $((SECONDS - started)) s: $(du -sh "$target_root" | cut -f1)"
fi

build="$root/build-$arch-$release"
log="$build/build.log"
mkdir -p "$build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-$arch.cmake" \
  -DRT_TARGET_ROOT="$target_root" -DRT_DEBIAN_VERSION="$debian_version" -DRT_WITH_FIRMWARE=OFF "$@" >"$build/configure.log" 2>&1 || { cat "$build/configure.log" >&2; exit 1; }
echo "building for $arch (log: $log)"
if ! cmake --build "$build" -j "$jobs" >"$log" 2>&1; then
  grep -E -B2 -A8 'error|Error' "$log" | head -80
  echo "build failed: see $log" >&2
  exit 1
fi
if [ -n "$package" ]; then
  (cd "$build" && cpack -G DEB >"$build/cpack.log" 2>&1) || { tail -n 20 "$build/cpack.log" >&2; exit 1; }
  ls "$build"/*.deb
fi
echo "$target_root"
echo "$build"
