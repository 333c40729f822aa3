#!/usr/bin/env bash
# pip install of the rtsurf package from a copy of the source tree into a fresh
# virtual environment, offline, with Debian's own build tools (setuptools,
# wheel, numpy, cv2 from the system's site packages); then the environment's
# Python imports it and gets the C++ interface's results for a photograph.
#   pip_install_test.sh PYTHON SURF_DUMP WORK_DIR SOURCE_DIR
set -euo pipefail
python="$1" surf_dump="$2" work="$3" source="$4"
readonly kPipSeconds=600  # bound on the build (CMake and the compiler)

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

rm -rf "$work"
mkdir -p "$work/source"
# A copy, so that the build pip makes beside the sources leaves the tree alone.
tar -C "$source" --exclude='./build*' --exclude=./.git --exclude='./python/build' -cf - . | tar -C "$work/source" -xf -
"$python" -m venv --system-site-packages "$work/env"
RT_JOBS="${RT_JOBS:-2}" timeout "$kPipSeconds" "$work/env/bin/python" -m pip install --no-build-isolation --no-index \
  --no-cache-dir --disable-pip-version-check "$work/source/python" >"$work/pip.log" 2>&1 ||
  { tail -n 60 "$work/pip.log"; fail "pip install"; }

site="$("$work/env/bin/python" -c 'import sysconfig; print(sysconfig.get_path("platlib"))')"
extension="$(compgen -G "$site/rtsurf/_rtsurf*.so" | head -n 1)"
[ -n "$extension" ] || fail "no extension in $site/rtsurf"
libraries="$(ldd "$extension")"
! grep -q librtsurf <<<"$libraries" || fail "the pip-built extension links librtsurf.so: $libraries"

picture="$source/python/tests/data/coffee_bgr.png"
timeout 120 "$surf_dump" "$picture" "$work/coffee.surf" 1000 4 3 0 0 || fail "surf_dump"
cd "$work"  # not the source folder, whose python/ is no package to import
out="$(PYTHONPATH="$source/python/tests" PYTHONDONTWRITEBYTECODE=1 timeout 120 "$work/env/bin/python" \
  "$source/python/tests/installed_check.py" "$picture" "$work/coffee.surf" 1000)" || fail "$out"
grep -qF "rtsurf from $site/rtsurf/__init__.py" <<<"$out" || fail "rtsurf was not imported from the environment: $out"
"$work/env/bin/python" -m pip uninstall -y -q rtsurf || fail "pip uninstall"
[ ! -e "$site/rtsurf" ] || fail "pip uninstall left $site/rtsurf"
rm -rf "$work"
