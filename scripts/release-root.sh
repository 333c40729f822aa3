#!/usr/bin/env bash
# release-root.sh [--arch ARCH] RELEASE [COMMAND...]: runs COMMAND (an
# interactive shell when none is given) in a Debian root of RELEASE (bookworm or
# trixie) for this machine's architecture or ARCH, with this tree at its own
# path, the way Debian's own builders build for a release: that release's
# compilers and -dev packages, never installed in this machine itself. A root of
# another architecture (arm64 on an amd64 machine) runs under qemu-user
# (scripts/binfmt-emulator.sh): a board's own system, as slow as emulation is.
#
# The root is made once with mmdebstrap from the same Debian archive this
# machine uses, under ${RT_CACHE_DIR:-${XDG_CACHE_HOME:-~/.cache}/robot-tracking}/release-RELEASE,
# and kept; the project's scripts install into it what they lack, as on any
# machine of that release. Build folders made in it are named for the release
# (build-RELEASE, build-RELEASE-sanitize..., build-RELEASE-ARCH for another
# architecture; RT_BUILD_PREFIX says so to the
# scripts), so they never mix with this machine's own.
# Needs root (chroot and mounts); uses sudo only when not run as root.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

arch="$(dpkg --print-architecture)"
if [ "${1:-}" = --arch ]; then
  arch="${2:?usage: $0 [--arch ARCH] bookworm|trixie [command...]}"
  shift 2
fi
release="${1:-}"
case "$release" in
  bookworm | trixie) ;;
  *) echo "usage: $0 [--arch ARCH] bookworm|trixie [command...]" >&2; exit 2 ;;
esac
shift
[ $# -gt 0 ] || set -- bash -l

if [ "$(id -u)" -ne 0 ]; then
  exec sudo --preserve-env=RT_CACHE_DIR,XDG_CACHE_HOME,RT_JOBS,CI "$0" --arch "$arch" "$release" "$@"
fi

"$root/scripts/install-deps.sh" mmdebstrap arch-test  # arch-test: mmdebstrap checks a foreign architecture runs
cache="${RT_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/robot-tracking}"
name="$release"
[ "$arch" = "$(dpkg --print-architecture)" ] || name="$release-$arch"
release_root="$cache/release-$name"
"$root/scripts/binfmt-emulator.sh" "$arch"
host_release="$(sed -n 's/^VERSION_CODENAME=//p' /etc/os-release)"

# This machine's Debian archives, each suite renamed for the release
# (bookworm-security becomes trixie-security). Their keys come with the root's
# own debian-archive-keyring.
sources="$("$root/scripts/debian-sources.sh" debian |
  awk -v from="$host_release" -v to="$release" '{ sub("^" from, to, $3); print }' | sort -u)"
if [ -z "$sources" ]; then
  echo "no Debian archive found in /etc/apt/sources.list*" >&2
  exit 1
fi

# A root of an older layout, or of other archives, is made again.
root_layout=1
wanted="$(printf '%s\n' "layout $root_layout" "$sources")"
stamp="$release_root/.robot-tracking-root"
if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$wanted" ]; then
  echo "making a Debian $release $arch root in $release_root"
  started=$SECONDS
  mkdir -p "$cache"
  rm -rf "$release_root"
  log="$cache/release-$name.log"
  # The apt variant: apt and dpkg, so that the scripts install into it as on a
  # fresh machine of that release; sudo is not needed there (root).
  if ! mmdebstrap --variant=apt --architectures="$arch" --include=ca-certificates "$release" "$release_root" - \
      <<<"$sources" >"$log" 2>&1; then
    tail -n 30 "$log" >&2
    echo "making the $release root failed: see $log" >&2
    exit 1
  fi
  echo "$wanted" >"$stamp"
  echo "root made in $((SECONDS - started)) s"
fi

# The command runs in a mount namespace of its own, so nothing mounted here
# outlives it: the kernel's file systems, a fresh /tmp and /run, this tree at
# its own path, and the machine's name resolution.
# shellcheck disable=SC2016  # the inner script's variables are its own
exec unshare --mount --propagation private env RELEASE_ROOT="$release_root" TREE="$root" NAME="$name" bash -c '
  set -euo pipefail
  r="$RELEASE_ROOT"
  mount -t proc proc "$r/proc"
  mount --rbind /sys "$r/sys"
  mount --rbind /dev "$r/dev"
  mount -t tmpfs -o mode=1777 tmpfs "$r/tmp"
  mount -t tmpfs -o mode=755 tmpfs "$r/run"
  mkdir -p "$r$TREE"
  mount --bind "$TREE" "$r$TREE"
  cp -L /etc/resolv.conf "$r/etc/resolv.conf" 2>/dev/null || true
  exec chroot "$r" /usr/bin/env -i HOME=/root TERM="${TERM:-dumb}" LANG=C.UTF-8 \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    ${CI:+CI="$CI"} ${RT_JOBS:+RT_JOBS="$RT_JOBS"} RT_BUILD_PREFIX="$TREE/build-$NAME" \
    /bin/bash -c "cd \"\$0\" && exec \"\$@\"" "$TREE" "$@"
' _ "$@"
