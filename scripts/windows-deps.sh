#!/usr/bin/env bash
# Builds what the 64-bit Windows build needs and Debian does not package for MinGW
# (libjpeg-turbo, libpng, a camera-only FFmpeg, OpenCV, GoogleTest, the JSON and HTTP
# headers) from Debian's own source packages, with Debian's MinGW-w64 (posix threads),
# into a prefix outside the source tree; prints that prefix. Each part is rebuilt only
# when its inputs (source package version, its build steps, what it builds on) change,
# so a second run returns in seconds. The source packages come through apt's deb-src
# entries, which scripts/add-deb-src.sh adds when the machine's own lists lack them.
# Uses sudo only when not run as root.
#   RT_CACHE_DIR  where sources, build folders and the prefix live
#                 (default ${XDG_CACHE_HOME:-~/.cache}/robot-tracking)
#   RT_JOBS       compile jobs (default: all cores)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
cache="${RT_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/robot-tracking}"
prefix="$cache/windows-prefix"
sources="$cache/windows-sources"
builds="$cache/windows-build"
stamps="$prefix/share/robot-tracking-stamps"
jobs="$("$root/scripts/compile-jobs.sh")"
triplet=x86_64-w64-mingw32
toolchain="$root/cmake/toolchain-mingw64.cmake"
log_dir="$builds/logs"

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)

packages=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix   # the compilers, posix thread model
  mingw-w64-tools libz-mingw-w64-dev                      # windres and friends; zlib for the target
  wine64 wine                                              # runs what they build
  cmake make nasm pkg-config dpkg-dev                      # builds the sources; libjpeg-turbo's SIMD
)
# Source package -> the part of the prefix built from it.
source_packages=(libjpeg-turbo libpng1.6 ffmpeg opencv googletest nlohmann-json3 cpp-httplib)

# apt's deb-src entries for the Debian archives this machine installs from
# (add-deb-src.sh says how; it exits non-zero, with what to do, when apt-get
# update fails with them), and their source indexes fetched.
add_source_entries() {
  "$root/scripts/add-deb-src.sh"
  apt-cache showsrc --only-source opencv 2>/dev/null | grep -q '^Package:' || "${as_root[@]}" apt-get update -q >/dev/null
}

declare -A versions
# The versions apt-get source would fetch (no epoch, e.g. 4.6.0+dfsg-12), in one call.
find_source_versions() {
  local package version
  while read -r package version; do
    versions[$package]="$version"
  done < <(apt-get source --print-uris -qq "${source_packages[@]}" 2>/dev/null |
           awk '$2 ~ /\.dsc$/ { name = $2; sub(/\.dsc$/, "", name); split(name, p, "_"); print p[1], p[2] }')
  for package in "${source_packages[@]}"; do
    [ -n "${versions[$package]:-}" ] || { echo "no source package $package in the configured archives" >&2; exit 1; }
  done
}

# The unpacked, patched source folder of a package, fetched once per version.
source_dir() {
  local package="$1" folder="$sources/$1_${versions[$1]}"
  if [ ! -f "$folder/.unpacked" ]; then
    rm -rf "$folder" && mkdir -p "$folder"
    echo "fetching the $package ${versions[$package]} source package" >&2
    (cd "$folder" && apt-get source -q "$package" >"$log_dir/source-$package.log" 2>&1) || {
      tail -20 "$log_dir/source-$package.log" >&2; exit 1; }
    touch "$folder/.unpacked"
  fi
  find "$folder" -mindepth 1 -maxdepth 1 -type d | head -1
}

cmake_target_options() {
  echo "-DCMAKE_TOOLCHAIN_FILE=$toolchain" "-DRT_WINDOWS_PREFIX=$prefix" "-DCMAKE_INSTALL_PREFIX=$prefix" \
       "-DCMAKE_BUILD_TYPE=Release"
}

# cmake_part NAME SOURCE [OPTION...]: configure, build and install a CMake project.
cmake_part() {
  local name="$1" source="$2"
  shift 2
  rm -rf "${builds:?}/$name"
  # shellcheck disable=SC2046
  cmake -S "$source" -B "$builds/$name" $(cmake_target_options) "$@"
  cmake --build "$builds/$name" -j "$jobs"
  cmake --install "$builds/$name" --strip  # symbols would make up 40 % of the DLLs
}

build_libjpeg_turbo() {
  cmake_part libjpeg-turbo "$(source_dir libjpeg-turbo)" -DENABLE_STATIC=OFF -DWITH_TURBOJPEG=OFF \
    -DCMAKE_ASM_NASM_COMPILER=nasm
}

build_libpng() {
  cmake_part libpng "$(source_dir libpng1.6)" -DPNG_SHARED=ON -DPNG_STATIC=OFF -DPNG_TESTS=OFF \
    -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_EXECUTABLES=ON
  # Its zlib (and OpenCV's) is Debian's; beside the other DLLs, bin/ holds all they load.
  install -m 644 "/usr/$triplet/lib/zlib1.dll" "$prefix/bin/"
  install -D -m 644 /usr/share/doc/libz-mingw-w64-dev/copyright "$prefix/share/licenses/zlib/copyright"
}

# FFmpeg with only what a camera, the recordings and the simulator's videos need:
# MJPEG over HTTP, RTSP/RTP (MJPEG, H.264), AVI with MJPEG, MP4 with MPEG-4 part 2.
build_ffmpeg() {
  local source build="$builds/ffmpeg"
  source="$(source_dir ffmpeg)"
  rm -rf "$build" && mkdir -p "$build"
  (cd "$build" && "$source/configure" --prefix="$prefix" --target-os=mingw32 --arch=x86_64 \
    --enable-cross-compile --cross-prefix=$triplet- --cc=$triplet-gcc-posix --cxx=$triplet-g++-posix \
    --pkg-config=pkg-config --enable-shared --disable-static --disable-programs --disable-doc --disable-debug \
    --disable-autodetect --enable-w32threads --disable-avdevice --disable-avfilter --disable-swresample \
    --disable-postproc --disable-everything \
    --enable-protocol=file,http,tcp,udp,rtp \
    --enable-demuxer=mjpeg,mpjpeg,rtsp,rtp,sdp,avi,h264,mov,image2 \
    --enable-muxer=avi,mp4,mov \
    --enable-decoder=mjpeg,h264,mpeg4,rawvideo \
    --enable-encoder=mjpeg,mpeg4,rawvideo \
    --enable-parser=h264,mjpeg,mpeg4video \
    --enable-bsf=h264_mp4toannexb)
  make -C "$build" -j "$jobs"
  make -C "$build" install
}

build_opencv() {
  local source
  source="$(source_dir opencv)"
  # Only the modules the programs use. Debian's source package carries no 3rdparty/
  # folder, so every image library comes from the prefix and the rest stays off.
  # parallel_for on OpenMP: OpenCV offers its pthreads backend only on Unix, and the
  # programs load MinGW's libgomp anyway.
  cmake_part opencv "$source" \
    -DCMAKE_MODULE_PATH="$root/cmake/windows-deps" -DOPENCV_FFMPEG_USE_FIND_PACKAGE=FFMPEG \
    -DOPENCV_FFMPEG_SKIP_DOWNLOAD=ON -DWITH_FFMPEG=ON \
    -DBUILD_LIST=core,imgproc,imgcodecs,highgui,videoio,video,calib3d,features2d,flann,objdetect \
    -DBUILD_SHARED_LIBS=ON -DBUILD_TESTS=OFF -DBUILD_PERF_TESTS=OFF -DBUILD_EXAMPLES=OFF \
    -DBUILD_opencv_apps=OFF -DBUILD_JAVA=OFF -DBUILD_opencv_python3=OFF -DBUILD_DOCS=OFF \
    -DOPENCV_GENERATE_PKGCONFIG=OFF -DENABLE_PRECOMPILED_HEADERS=OFF -DINSTALL_CREATE_DISTRIB=OFF \
    -DWITH_WIN32UI=ON -DWITH_QT=OFF -DWITH_GTK=OFF -DWITH_OPENGL=OFF -DWITH_VTK=OFF \
    -DWITH_DSHOW=ON -DWITH_MSMF=OFF -DWITH_OBSENSOR=OFF -DWITH_DIRECTX=OFF -DWITH_GSTREAMER=OFF \
    -DWITH_IPP=OFF -DWITH_OPENCL=OFF -DWITH_ITT=OFF -DWITH_QUIRC=OFF -DWITH_ADE=OFF -DWITH_PROTOBUF=OFF \
    -DWITH_EIGEN=OFF -DWITH_LAPACK=OFF -DWITH_OPENMP=ON -DWITH_CUDA=OFF -DWITH_VA=OFF \
    -DWITH_TIFF=OFF -DWITH_WEBP=OFF -DWITH_OPENJPEG=OFF -DWITH_JASPER=OFF -DWITH_OPENEXR=OFF \
    -DWITH_IMGCODEC_HDR=OFF -DWITH_IMGCODEC_SUNRASTER=OFF -DWITH_IMGCODEC_PFM=OFF \
    -DBUILD_ZLIB=OFF -DBUILD_JPEG=OFF -DBUILD_PNG=OFF -DWITH_JPEG=ON -DWITH_PNG=ON \
    -DWITH_FLATBUFFERS=OFF  # 4.10 installs the licence of its flatbuffers copy, which Debian's source leaves out
}

# GoogleTest on Win32's own threading: its headers choose that on MinGW, and the
# library must be built the same way as the tests that include them.
build_googletest() {
  cmake_part googletest "$(source_dir googletest)" -Dgtest_disable_pthreads=ON -DBUILD_GMOCK=ON
}

build_nlohmann_json() {
  cmake_part nlohmann-json "$(source_dir nlohmann-json3)" -DJSON_BuildTests=OFF -DJSON_Install=ON
}

# cpp-httplib as its upstream single header (Debian's binary package ships it split
# into a Linux library), with a pkg-config file that adds Windows Sockets.
build_cpp_httplib() {
  local source
  source="$(source_dir cpp-httplib)"
  install -D -m 644 "$source/httplib.h" "$prefix/include/httplib.h"
  mkdir -p "$prefix/lib/pkgconfig"
  cat >"$prefix/lib/pkgconfig/cpp-httplib.pc" <<EOF
prefix=$prefix
includedir=\${prefix}/include

Name: cpp-httplib
Description: A C++ HTTP/HTTPS server and client library (header only)
Version: ${versions[cpp-httplib]%%+*}
Cflags: -I\${includedir}
Libs: -lws2_32
EOF
}

# part NAME SOURCE-PACKAGE FUNCTION [NAME-IT-BUILDS-ON...]: runs FUNCTION unless the
# stamp of its inputs matches; the stamp holds the source version, the function's
# own text and the stamps of what it builds on, so a change ripples down. The
# toolchain's files count by what they hold, never by where the clone lies, so a
# clone in another folder reuses the prefix.
part() {
  local name="$1" package="$2" function="$3" input stamp start
  shift 3
  input="$(printf '%s\n' "$package ${versions[$package]}" "$toolchain_versions" "$(declare -f "$function")" \
    "$(cat "$toolchain" "$root/cmake/windows-deps/"* | sha256sum)")"
  # A CMake project's steps are in cmake_part, not in its own function.
  [[ "$(declare -f "$function")" != *cmake_part* ]] || input+="$(declare -f cmake_part cmake_target_options)"
  for dependency in "$@"; do input+="$(cat "$stamps/$dependency")"; done
  stamp="$(printf '%s' "$input" | sha256sum | cut -d' ' -f1)"
  if [ "$(cat "$stamps/$name" 2>/dev/null)" = "$stamp" ]; then
    return
  fi
  start=$SECONDS
  echo "building $name ${versions[$package]} (log: $log_dir/$name.log)"
  rm -f "$stamps/$name"
  # In the background, so that errexit holds inside the function (an if would lift it).
  (cd "$builds" && "$function") >"$log_dir/$name.log" 2>&1 &
  if ! wait $!; then
    grep -E -B2 -A8 'error|Error' "$log_dir/$name.log" | head -60 >&2
    echo "building $name failed: see $log_dir/$name.log" >&2
    exit 1
  fi
  # What a zip of the programs must carry along with these libraries.
  install -D -m 644 "$(source_dir "$package")/debian/copyright" "$prefix/share/licenses/$package/copyright"
  mkdir -p "$stamps"
  echo "$stamp" >"$stamps/$name"
  rm -rf "${builds:?}/$name"  # its log stays
  echo "  $name: $((SECONDS - start)) s"
}

main() {
  "$root/scripts/install-deps.sh" "${packages[@]}"
  add_source_entries
  mkdir -p "$sources" "$builds" "$log_dir" "$stamps"
  toolchain_versions="$(dpkg-query -W -f='${Package} ${Version}\n' g++-mingw-w64-x86-64-posix \
    mingw-w64-x86-64-dev libz-mingw-w64-dev cmake nasm)"
  find_source_versions
  part libjpeg-turbo libjpeg-turbo build_libjpeg_turbo
  part libpng libpng1.6 build_libpng
  part ffmpeg ffmpeg build_ffmpeg
  part opencv opencv build_opencv libjpeg-turbo libpng ffmpeg
  part googletest googletest build_googletest
  part nlohmann-json nlohmann-json3 build_nlohmann_json
  part cpp-httplib cpp-httplib build_cpp_httplib
  echo "$prefix"
}

main "$@"
