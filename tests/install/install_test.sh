#!/usr/bin/env bash
# The toolkit installed as a user installs it, one step per ctest test:
#   install_test.sh STEP BUILD_DIR WORK_DIR SOURCE_DIR
# tree         cmake --install into WORK_DIR/prefix; the files are where they belong, the
#              pages' links hold there
# programs     each installed program's failure path, and robot_sim --help
# find_package an outside CMake project against the installed SURF package
# pkg_config   an outside program built with pkg-config --cflags --libs rtsurf
# deb          cpack -G DEB into WORK_DIR/debs
# deb_contents dpkg-deb --info and --contents of the packages (the pages included)
# deb_install  dpkg --root installs them into a scratch root
# python_deb   python3-rtsurf's fields and files; dpkg --root installs it with
#              librtsurf1 into a scratch root, and the system's python3 (in a
#              cross build: the target root's, under the emulator) imports it
#              there and finds the C++ library's keypoints in a photograph
# apt_root     apt installs the packages by their own Depends into a fresh Debian
#              root of the release they are for (in a cross build: of the target
#              architecture, run under qemu-user through binfmt_misc), where
#              robot_tracker starts and python3 imports rtsurf and finds keypoints
#              (what they recommend left out: the Depends must do)
# Steps after tree (and after deb) use what it left in WORK_DIR.
# In a cross build, RT_TARGET_ARCH names the packages' architecture and the
# installed programs start under the words of RT_TEST_LAUNCHER (the emulator).
# A tool's output is read into a variable before it is searched: `tool | grep -q`
# under pipefail fails at random, as grep leaves at the first match and the tool,
# still writing, dies of SIGPIPE (and a negated one then passes at random).
set -euo pipefail
step="$1" build="$2" work="$3" source="$4"
prefix="$work/prefix"
debs="$work/debs"
sim=""  # the robot_sim a step started, stopped when the step ends
readonly kProgramSeconds=30  # bound on any one program's run

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# A loopback address of this run's own: 127.252-254.x.y, beside the C++ process
# tests' 127.2-251.x.y (tests/support/loopback.cpp), spread by process id.
loopback_address() {
  echo "127.$((252 + $$ % 3)).$((($$ / 3) % 250 + 1)).$((2 + RANDOM % 250))"
}

# run_program EXPECTED_STATUS STDIN PROGRAM [ARGS]: runs it in a scratch folder
# with no display; its standard output is left in $out.
run_program() {
  local expected="$1" input="$2" status=0
  shift 2
  local dir
  dir="$(mktemp -d "$work/run.XXXXXX")"
  out="$dir/stdout"
  # The emulator's words go after env's settings, before the program.
  local -a command=()
  if [ "$1" = env ]; then
    command+=("$1")
    shift
    while [[ "$1" == *=* ]]; do
      command+=("$1")
      shift
    done
  fi
  # shellcheck disable=SC2206  # the launcher is words
  command+=(${RT_TEST_LAUNCHER:-} "$@")
  (cd "$dir" && printf '%s' "$input" | QT_QPA_PLATFORM=offscreen timeout "$kProgramSeconds" "${command[@]}" >"$out" \
    2>"$dir/stderr") || status=$?
  [ "$status" -eq "$expected" ] || fail "$* ended with $status, not $expected; stdout: $(cat "$out"); stderr: $(cat "$dir/stderr")"
}

expect_output() {
  grep -qF -- "$1" "$out" || fail "no '$1' in: $(cat "$out")"
}

readonly kDocDir=share/doc/robot-tracking  # Debian's place for a package's documentation

# The pages (README.md, docs/*.md), the systemd units docs/headless.md copies and
# every file or folder the pages link to, as paths from the source tree's top:
# what must be installed for the pages to hold.
documentation() {
  (cd "$source" && {
    echo README.md
    ls docs/*.md docs/systemd/*.service
    python3 tests/readme/check_links.py --list README.md docs
  } | sort -u)
}

step_tree() {
  local dynamic symbols
  rm -rf "$prefix"
  cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "install"; }
  for program in robot_tracker camera_tool gray_demo invert_demo hue_mask_demo threshold_demo robot_sim; do
    [ -x "$prefix/bin/$program" ] || fail "no $program in bin"
    # An installed program must not reach back into the build tree.
    dynamic="$(readelf -d "$prefix/bin/$program")"
    ! grep -qE 'RPATH|RUNPATH' <<<"$dynamic" || fail "$program keeps a run path"
  done
  for file in share/robot_tracking/vexa.jpg share/robot_tracking/input.jpg include/rtsurf/surf.hpp \
      include/rtsurf/export.hpp; do
    [ -f "$prefix/$file" ] || fail "no $file"
  done
  local page dead
  for page in $(documentation); do
    [ -e "$prefix/$kDocDir/$page" ] || fail "$page is not installed in $kDocDir"
  done
  dead="$(python3 "$source/tests/readme/check_links.py" "$prefix/$kDocDir/README.md" "$prefix/$kDocDir/docs")" ||
    fail "installed pages with dead links: $dead"
  local lib
  lib="$(dirname "$(find "$prefix" -name librtsurf.a)")"
  [ -f "$lib/librtsurf.so.1.0.0" ] || fail "no versioned shared library in $lib"
  [ "$(readlink "$lib/librtsurf.so.1")" = librtsurf.so.1.0.0 ] || fail "librtsurf.so.1 is no link to the library"
  [ "$(readlink "$lib/librtsurf.so")" = librtsurf.so.1 ] || fail "librtsurf.so is no link to librtsurf.so.1"
  dynamic="$(readelf -d "$lib/librtsurf.so.1.0.0")"
  grep -q 'SONAME.*\[librtsurf.so.1\]' <<<"$dynamic" || fail "the library's SONAME is not librtsurf.so.1"
  # Only the class is the library's interface; its internals stay hidden.
  symbols="$(nm -DC --defined-only "$lib/librtsurf.so.1.0.0")"
  ! grep -q 'features::detail' <<<"$symbols" || fail "internal symbols exported"
  [ -f "$lib/cmake/RtSurf/RtSurfConfig.cmake" ] && [ -f "$lib/pkgconfig/rtsurf.pc" ] || fail "no CMake package or .pc file"
}

step_programs() {
  local bin="$prefix/bin" dead host camera
  dead="$(loopback_address):9"  # nothing listens there
  for demo in gray_demo invert_demo threshold_demo hue_mask_demo; do
    run_program 255 "" "$bin/$demo"  # its picture is not in the working folder
    [ ! -s "$out" ] || fail "$demo printed $(cat "$out")"
  done

  run_program 255 "1
" env CAMERA_ADDRESS="$dead" "$bin/robot_tracker"
  expect_output "your selection: "
  expect_output "Error opening video stream or file"

  # The installed simulator as the camera, with nothing where the robot should be.
  host="$(loopback_address)"
  # Made empty first: the loop below may read before the simulator's own
  # redirection does. A missing file would end this step (set -e), and a line an
  # earlier run left there names an address nothing serves.
  : >"$work/sim.out"
  "$bin/robot_sim" --host "$host" --camera-port 0 --controller-port 4002 >"$work/sim.out" 2>&1 &
  sim=$!
  for _ in $(seq 100); do
    camera="$(sed -n 's|^camera: http://\([^/]*\)/.*|\1|p' "$work/sim.out")"
    [ -n "$camera" ] && break
    sleep 0.1
  done
  [ -n "$camera" ] || fail "robot_sim did not start: $(cat "$work/sim.out")"
  run_program 255 "7
" env CAMERA_ADDRESS="$camera" ROBOT_HOST="$host" "$bin/robot_tracker"
  expect_output "video resolution: "
  expect_output "Error opening robot controll"

  run_program 0 "1
" env CAMERA_DEVICE=63 "$bin/camera_tool"
  expect_output "Camera not found"
  run_program 0 "2
" env CAMERA_ADDRESS="$dead" "$bin/camera_tool"  # then the end of input is its key
  expect_output "Error opening video stream or file"

  run_program 0 "" "$bin/robot_sim" --help
  expect_output "Usage: robot_sim"
  run_program 2 "" "$bin/robot_sim" --no-such-option
}

# keypoints_found PROGRAM: it finds keypoints on an installed sample picture.
keypoints_found() {
  run_program 0 "" "$1" "$prefix/share/robot_tracking/vexa.jpg"
  expect_output " keypoints, 64 values each"
}

step_find_package() {
  local consumer="$work/find_package" libraries
  rm -rf "$consumer"
  cmake -S "$source/tests/install/consumer" -B "$consumer" -DCMAKE_PREFIX_PATH="$prefix" >"$work/find_package.log" 2>&1 &&
    cmake --build "$consumer" >>"$work/find_package.log" 2>&1 || { cat "$work/find_package.log"; fail "build against RtSurf"; }
  grep -q "^RtSurf_DIR:PATH=$prefix/" "$consumer/CMakeCache.txt" || fail "RtSurf was not found in $prefix"
  keypoints_found "$consumer/keypoints"
  libraries="$(ldd "$consumer/keypoints")"
  grep -q "librtsurf.so.1 => $prefix/" <<<"$libraries" || fail "keypoints does not use $prefix's librtsurf.so.1"
  keypoints_found "$consumer/keypoints_static"
  libraries="$(ldd "$consumer/keypoints_static")"
  ! grep -q librtsurf <<<"$libraries" || fail "keypoints_static links librtsurf.so"
}

step_pkg_config() {
  local pc consumer="$work/pkg_config"
  pc="$(dirname "$(find "$prefix" -name rtsurf.pc)")"
  mkdir -p "$consumer"
  local flags
  flags="$(PKG_CONFIG_PATH="$pc" pkg-config --cflags --libs rtsurf)" || fail "pkg-config does not know rtsurf"
  [[ "$flags" == *"-I$prefix/"* ]] || fail "pkg-config gives no include folder in $prefix: $flags"
  # shellcheck disable=SC2086  # the flags are words
  g++ -std=c++17 "$source/tests/install/consumer/keypoints.cpp" -o "$consumer/keypoints" $flags \
    -Wl,-rpath,"$pc/.." || fail "g++ with pkg-config's flags"
  keypoints_found "$consumer/keypoints"
}

step_deb() {
  rm -rf "$debs"
  (cd "$build" && cpack -G DEB -B "$debs" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
  for package in robot-tracking librtsurf1 librtsurf-dev; do
    compgen -G "$debs/${package}_*.deb" >/dev/null || fail "no $package package"
  done
}

deb_of() { compgen -G "$debs/${1}_*.deb" | head -n 1; }

# The OpenCV ABI the build links (406 on Debian 12, 410 on Debian 13): Debian's
# OpenCV packages carry it in their names, as its libraries do in their sonames.
opencv_abi() {
  readelf -d "$build/tracker/robot_tracker" | sed -n 's/.*libopencv_core\.so\.\([0-9]*\).*/\1/p'
}

# The Debian release the packages are for, which their version names.
debian_version() { sed -n 's/^RT_DEBIAN_VERSION:STRING=//p' "$build/CMakeCache.txt"; }

step_deb_contents() {
  local info contents page
  if [ -n "${RT_TARGET_ARCH:-}" ]; then
    for package in robot-tracking librtsurf1 librtsurf-dev; do
      [ "$(dpkg-deb -f "$(deb_of "$package")" Architecture)" = "$RT_TARGET_ARCH" ] || fail "$package is not for $RT_TARGET_ARCH"
    done
  fi
  info="$(dpkg-deb --info "$(deb_of robot-tracking)")"
  local abi release
  abi="$(opencv_abi)"
  release="$(debian_version)"
  [ -n "$abi" ] && [ -n "$release" ] || fail "no OpenCV ABI or Debian release in the build ($abi, $release)"
  for package in robot-tracking librtsurf1 librtsurf-dev; do
    [ "$(dpkg-deb -f "$(deb_of "$package")" Version)" = "1.0.0-1+deb$release" ] ||
      fail "$package's version does not name Debian $release: $(dpkg-deb -f "$(deb_of "$package")" Version)"
  done
  for dependency in "libopencv-highgui$abi" "libopencv-videoio$abi" libgomp1 libcpp-httplib; do
    grep -q "Depends:.*$dependency" <<<"$info" || fail "robot-tracking does not depend on $dependency: $info"
  done
  # The camera module's element is recommended where there is a camera module: on the ARM boards.
  local recommends
  recommends="$(dpkg-deb -f "$(deb_of robot-tracking)" Recommends)"
  grep -q 'gstreamer1.0-plugins-base' <<<"$recommends" || fail "robot-tracking does not recommend gstreamer1.0-plugins-base: $info"
  case "$(dpkg-deb -f "$(deb_of robot-tracking)" Architecture)" in
    arm64 | armhf) grep -q 'gstreamer1.0-libcamera' <<<"$recommends" ||
      fail "robot-tracking for an ARM board does not recommend gstreamer1.0-libcamera: $info" ;;
    *) if grep -q 'gstreamer1.0-libcamera' <<<"$recommends"; then
         fail "robot-tracking recommends gstreamer1.0-libcamera: $info"
       fi ;;
  esac
  contents="$(dpkg-deb --contents "$(deb_of robot-tracking)")"
  for file in robot_tracker camera_tool gray_demo invert_demo hue_mask_demo threshold_demo robot_sim; do
    grep -q "\./usr/bin/$file\$" <<<"$contents" || fail "robot-tracking has no /usr/bin/$file"
  done
  grep -q '\./usr/share/robot_tracking/vexa.jpg$' <<<"$contents" || fail "robot-tracking has no sample pictures"
  for page in $(documentation); do
    grep -qE "\./usr/$kDocDir/$page/?\$" <<<"$contents" || fail "robot-tracking has no /usr/$kDocDir/$page"
  done

  info="$(dpkg-deb --info "$(deb_of librtsurf1)")"
  grep -q "Depends:.*libopencv-features2d$(opencv_abi)" <<<"$info" || fail "librtsurf1 does not depend on OpenCV: $info"
  grep -q 'librtsurf.so.1 ' <<<"$(dpkg-deb --contents "$(deb_of librtsurf1)")" || fail "librtsurf1 has no librtsurf.so.1"
  info="$(dpkg-deb --info "$(deb_of librtsurf-dev)")"
  grep -q 'Depends:.*librtsurf1 (= ' <<<"$info" || fail "librtsurf-dev does not depend on librtsurf1: $info"
  contents="$(dpkg-deb --contents "$(deb_of librtsurf-dev)")"
  for file in include/rtsurf/surf.hpp librtsurf.a librtsurf.so RtSurfConfig.cmake rtsurf.pc; do
    grep -q "$file" <<<"$contents" || fail "librtsurf-dev has no $file"
  done
}

step_deb_install() {
  # A scratch root whose package database knows what this machine has (in a
  # cross build: what the target root has), so dpkg checks the packages'
  # dependencies against real Debian packages.
  local root="$work/root" status=/var/lib/dpkg/status
  local -a force=()
  rm -rf "$root"
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
  if [ -n "${RT_TARGET_ARCH:-}" ]; then
    status="$(sed -n 's/^RT_TARGET_ROOT:PATH=//p' "$build/CMakeCache.txt")/var/lib/dpkg-shlibdeps/status"
    dpkg --root="$root" --add-architecture "$RT_TARGET_ARCH"
    force=(--force-architecture)
  fi
  cp "$status" "$root/var/lib/dpkg/status"
  # librtsurf1's postinst runs ldconfig; the scratch root has no shell to run it
  # in, so it runs outside (on this machine's cache), which only root may do.
  [ "$(id -u)" -eq 0 ] || { echo "SKIP: installing packages needs root"; exit 77; }
  dpkg --root="$root" --force-script-chrootless "${force[@]}" --log=/dev/null -i \
    "$(deb_of librtsurf1)" "$(deb_of librtsurf-dev)" "$(deb_of robot-tracking)" >"$work/dpkg.log" 2>&1 ||
    { cat "$work/dpkg.log"; fail "dpkg -i"; }
  dpkg --root="$root" -s robot-tracking librtsurf1 librtsurf-dev 2>&1 | grep -c '^Status: install ok installed' |
    grep -qx 3 || fail "the packages are not all installed"
  run_program 0 "" "$root/usr/bin/robot_sim" --help
  expect_output "Usage: robot_sim"
  run_program 255 "1
" env CAMERA_ADDRESS="$(loopback_address):9" "$root/usr/bin/robot_tracker"
  expect_output "Error opening video stream or file"
  [ -z "${RT_TARGET_ARCH:-}" ] || file "$root/usr/bin/robot_tracker" | grep -q "$(target_machine)" ||
    fail "robot_tracker is not built for $RT_TARGET_ARCH: $(file "$root/usr/bin/robot_tracker")"
}

# The package database of what this machine has (in a cross build: the target root).
system_status() {
  if [ -n "${RT_TARGET_ARCH:-}" ]; then
    echo "$(target_root)/var/lib/dpkg-shlibdeps/status"
  else
    echo /var/lib/dpkg/status
  fi
}

target_root() { sed -n 's/^RT_TARGET_ROOT:PATH=//p' "$build/CMakeCache.txt"; }

step_python_deb() {
  local deb info contents root="$work/python_root" python=/usr/bin/python3 lib
  local -a force=()
  deb="$(deb_of python3-rtsurf)"
  [ -n "$deb" ] || fail "no python3-rtsurf package"
  info="$(dpkg-deb --info "$deb")"
  for dependency in 'librtsurf1 (= ' 'python3 (>= 3.' 'python3 (<< 3.' python3-numpy python3-opencv \
    "libopencv-core$(opencv_abi)"; do
    grep -qF "$dependency" <<<"$(grep '^ Depends:' <<<"$info")" || fail "python3-rtsurf does not depend on $dependency: $info"
  done
  if [ -n "${RT_TARGET_ARCH:-}" ]; then
    [ "$(dpkg-deb -f "$deb" Architecture)" = "$RT_TARGET_ARCH" ] || fail "python3-rtsurf is not for $RT_TARGET_ARCH"
  fi
  contents="$(dpkg-deb --contents "$deb")"
  for file in __init__.py "_rtsurf\.cpython-.*\.so"; do
    grep -q "\./usr/lib/python3/dist-packages/rtsurf/$file\$" <<<"$contents" || fail "python3-rtsurf has no rtsurf/$file"
  done

  rm -rf "$root"
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
  if [ -n "${RT_TARGET_ARCH:-}" ]; then
    dpkg --root="$root" --add-architecture "$RT_TARGET_ARCH"
    force=(--force-architecture)
    python="$(target_root)/usr/bin/python3"
  fi
  cp "$(system_status)" "$root/var/lib/dpkg/status"
  [ "$(id -u)" -eq 0 ] || { echo "SKIP: installing packages needs root"; exit 77; }
  # dpkg checks python3-rtsurf's Depends against the packages the machine has.
  dpkg --root="$root" --force-script-chrootless "${force[@]}" --log=/dev/null -i \
    "$(deb_of librtsurf1)" "$deb" >"$work/python_dpkg.log" 2>&1 || { cat "$work/python_dpkg.log"; fail "dpkg -i"; }

  local picture="$source/python/tests/data/coffee_bgr.png" threshold=1000
  run_program 0 "" "$build/python/tests/surf_dump" "$picture" "$work/coffee.surf" "$threshold" 4 3 0 0
  local extension
  extension="$(compgen -G "$root/usr/lib/python3/dist-packages/rtsurf/_rtsurf*.so" | head -n 1)"
  [ -z "${RT_TARGET_ARCH:-}" ] || file "$extension" | grep -q "$(target_machine)" ||
    fail "the extension is not built for $RT_TARGET_ARCH: $(file "$extension")"
  # The installed extension must not reach back into the build tree.
  ! grep -qE 'RPATH|RUNPATH' <<<"$(readelf -d "$extension")" || fail "the installed extension keeps a run path"
  lib="$(dirname "$(find "$root/usr/lib" -name librtsurf.so.1)")"
  run_program 0 "" env PYTHONPATH="$root/usr/lib/python3/dist-packages:$source/python/tests" LD_LIBRARY_PATH="$lib" \
    PYTHONDONTWRITEBYTECODE=1 "$python" "$source/python/tests/installed_check.py" "$picture" "$work/coffee.surf" "$threshold"
  expect_output "rtsurf from $root/usr/lib/python3/dist-packages/rtsurf/__init__.py"
  expect_output "the C++ interface's keypoints and descriptors"
}

step_apt_root() {
  [ "$(id -u)" -eq 0 ] || { echo "SKIP: a root of its own needs root (mmdebstrap, chroot)"; exit 77; }
  local arch root="$work/apt_root" sources suite status=0
  arch="${RT_TARGET_ARCH:-$(dpkg --print-architecture)}"
  "$source/scripts/install-deps.sh" mmdebstrap arch-test
  "$source/scripts/binfmt-emulator.sh" "$arch" >/dev/null
  # This machine's Debian archive (in a cross build, the target root was made from it).
  sources="$("$source/scripts/debian-sources.sh" debian)"
  suite="$(awk '$3 !~ /-/ { print $3; exit }' <<<"$sources")"
  rm -rf "$root"
  # A bare root with apt; then apt-get install of the package files alone, as
  # the README shows, without what they recommend: their Depends alone must
  # bring all that the programs and the module need.
  local -a hooks=() files=()
  for package in robot-tracking librtsurf1 python3-rtsurf; do
    hooks+=(--customize-hook="copy-in $(deb_of "$package") /tmp")
    files+=("/tmp/$(basename "$(deb_of "$package")")")
  done
  mmdebstrap --variant=apt --architectures="$arch" "${hooks[@]}" \
    --customize-hook="chroot \"\$1\" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends ${files[*]}" \
    "$suite" "$root" - <<<"$sources" >"$work/apt_root.log" 2>&1 || { tail -n 30 "$work/apt_root.log"; fail "mmdebstrap"; }
  cp "$source/python/tests/data/coffee_bgr.png" "$root/tmp/"
  local tracker_out python_out
  tracker_out="$(printf '1\n' | timeout "$kProgramSeconds" chroot "$root" env -i CAMERA_ADDRESS="$(loopback_address):9" \
    /usr/bin/robot_tracker 2>&1)" || status=$?
  [ "$status" -eq 255 ] || fail "robot_tracker in the fresh root ended with $status: $tracker_out"
  [[ "$tracker_out" == *"Error opening video stream or file"* ]] || fail "robot_tracker in the fresh root: $tracker_out"
  python_out="$(timeout "$kProgramSeconds" chroot "$root" env -i /usr/bin/python3 -c '
import cv2, rtsurf
picture = cv2.imread("/tmp/coffee_bgr.png", cv2.IMREAD_GRAYSCALE)
keypoints, descriptors = rtsurf.SURF_create(1000).detectAndCompute(picture, None)
print(len(keypoints), descriptors.shape[1])' 2>&1)" || fail "python3 in the fresh root: $python_out"
  [[ "$python_out" =~ ^[1-9][0-9]*\ 64$ ]] || fail "rtsurf in the fresh root found: $python_out"
  rm -rf "$root"
}

# What file(1) says of the target architecture's programs.
target_machine() {
  case "$RT_TARGET_ARCH" in
    arm64) echo "ARM aarch64" ;;
    armhf) echo "32-bit LSB .* ARM, EABI5" ;;
    *) echo "$RT_TARGET_ARCH" ;;
  esac
}

stop_sim() {
  [ -z "$sim" ] || { kill "$sim" 2>/dev/null; wait "$sim" 2>/dev/null || true; }
}
trap stop_sim EXIT
mkdir -p "$work"
"step_$step"
