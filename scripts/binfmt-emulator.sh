#!/usr/bin/env bash
# binfmt-emulator.sh ARCH: lets this machine run programs of Debian architecture
# ARCH (arm64, armhf) as its own, as apt in a root of that architecture needs for
# the packages' maintainer scripts: qemu-user through the kernel's binfmt_misc,
# registered with the F flag (the emulator opened now, so it serves inside a
# chroot too), from the entry Debian's qemu-user-static ships. Does nothing when
# ARCH is this machine's own or already registered. Needs root; uses sudo only
# when not root.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
arch="${1:?usage: $0 arm64|armhf}"
[ "$arch" != "$(dpkg --print-architecture)" ] || exit 0
case "$arch" in
  arm64) name=qemu-aarch64 ;;
  armhf) name=qemu-arm ;;
  *) echo "usage: $0 arm64|armhf" >&2; exit 2 ;;
esac
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
binfmt=/proc/sys/fs/binfmt_misc
"$root/scripts/install-deps.sh" qemu-user-static
[ -e "$binfmt/register" ] || "${as_root[@]}" mount -t binfmt_misc binfmt_misc "$binfmt"
if [ -e "$binfmt/$name" ]; then
  grep -q '^flags:.*F' "$binfmt/$name" && exit 0
  echo -1 | "${as_root[@]}" tee "$binfmt/$name" >/dev/null  # without F it fails in a chroot: again, with it
fi
entry="$(cat "/usr/lib/binfmt.d/$name.conf")"
flags="${entry##*:}"  # the entry's last field
[[ "$flags" == *F* ]] || entry="${entry}F"
echo "$entry" | "${as_root[@]}" tee "$binfmt/register" >/dev/null
echo "registered $name with binfmt_misc"
