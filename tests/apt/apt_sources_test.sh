#!/usr/bin/env bash
# apt_sources_test.sh CASE WORK SOURCE: scripts/add-deb-src.sh on a copy of one
# real apt layout, made in WORK/CASE: the deb-src entries it writes (or that it
# writes none), and that apt reads the sources afterwards without an error or a
# source index named twice. APT_CONFIG points apt at the copy, so /etc/apt is
# neither read nor changed; `apt-get update` only prints what it would fetch
# (APT::Get::Print-URIs), but in the cases of a local file: archive, where it
# fetches for real, from the disk. Nothing goes to the network.
set -euo pipefail
name="$1" work="$2" source="$3"
scratch="$work/$name"
etc="$scratch/etc/apt"
parts="$etc/sources.list.d"
written="$parts/zz-robot-tracking-src.sources"
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
export APT_CONFIG="$scratch/apt.conf"

fail() { echo "FAIL ($name): $*" >&2; exit 1; }

rm -rf "$scratch"
mkdir -p "$parts" "$etc/apt.conf.d" "$etc/preferences.d" "$etc/trusted.gpg.d" \
  "$scratch/state/lists/partial" "$scratch/cache/archives/partial"
# Only the folders: none of this machine's apt configuration (proxies and all).
cat >"$APT_CONFIG" <<EOF
Dir::Etc "$etc/";
Dir::State "$scratch/state/";
Dir::State::status "/dev/null";
Dir::Cache "$scratch/cache/";
APT::Sandbox::User "root";
APT::Get::Print-URIs "true";
EOF

layout() { cat >"$etc/$1"; }

# deb822 text of this machine's /etc/apt/sources.list.d/debian.sources, Debian
# 12's own layout: one archive, two suites, and the security archive.
debian_sources() {
  cat <<EOF
Types: deb
# http://snapshot.debian.org/archive/debian/20250520T000000Z
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: $keyring

Types: deb
# http://snapshot.debian.org/archive/debian-security/20250520T000000Z
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: $keyring
EOF
}

# The deb-src entries written for debian_sources, and the source indexes apt
# then reads.
debian_src_entries() {
  local suite uri
  for suite in bookworm bookworm-updates bookworm-security; do
    uri=http://deb.debian.org/debian
    [ "$suite" = bookworm-security ] && uri+=-security
    [ "$suite" = bookworm ] || echo
    printf '%s\n' "Types: deb-src" "URIs: $uri" "Suites: $suite" "Components: main" "Signed-By: $keyring"
  done
}
debian_source_indexes="http://deb.debian.org/debian bookworm main
http://deb.debian.org/debian bookworm-updates main
http://deb.debian.org/debian-security bookworm-security main"

# A local archive of suite bookworm, component main, under $scratch/archive,
# whose Release names a source index; with the index there when $1 is "yes".
file_archive() {
  local dists="$scratch/archive/dists/bookworm" index="Package: hello"
  mkdir -p "$dists/main/binary-amd64" "$dists/main/source"
  : >"$dists/main/binary-amd64/Packages"
  [ "$1" != yes ] || printf '%s\n' "$index" >"$dists/main/source/Sources"
  cat >"$dists/Release" <<EOF
Suite: bookworm
Codename: bookworm
Date: $(LC_ALL=C date -u -R)
Architectures: amd64
Components: main
SHA256:
 $(sha256sum </dev/null | cut -d' ' -f1) 0 main/binary-amd64/Packages
 $(printf '%s\n' "$index" | sha256sum | cut -d' ' -f1) $((${#index} + 1)) main/source/Sources
EOF
  sed -i '/Print-URIs/d' "$APT_CONFIG"  # fetched for real, from the disk
}

# Runs the script; its exit code in $status, its output in $output.
run_script() {
  status=0
  output="$(bash "$source/scripts/add-deb-src.sh" --codename bookworm 2>&1)" || status=$?
}

# The stanzas written, without the file's comment lines.
written_stanzas() { [ ! -f "$written" ] || grep -v '^#' "$written" | sed '/./,$!d'; }

# apt reads the sources: no error, no source index configured twice; and the
# source indexes it would fetch ("SITE SUITE COMPONENT", sorted) are $1.
expect_apt_reads() {
  local targets
  apt-get indextargets >/dev/null 2>"$scratch/read.log" || { cat "$scratch/read.log" >&2; fail "apt-get indextargets fails"; }
  ! grep -E '^E:|Target Sources' "$scratch/read.log" >&2 || fail "apt-get indextargets complains"
  apt-cache policy >/dev/null 2>"$scratch/policy.log" || { cat "$scratch/policy.log" >&2; fail "apt-cache policy fails"; }
  # shellcheck disable=SC2016  # apt's own format variables
  targets="$(apt-get indextargets --no-release-info 'Identifier: Sources' --format '$(SITE) $(RELEASE) $(COMPONENT)' 2>/dev/null |
             LC_ALL=C sort)"
  [ "$targets" = "$1" ] || fail "apt's source indexes are
$targets
instead of
$1"
}

expect_written() {
  [ "$status" -eq 0 ] || { echo "$output" >&2; fail "exit $status"; }
  [ "$(written_stanzas)" = "$1" ] || fail "written:
$(written_stanzas)
instead of
$1"
}

case "$name" in
  OneLineListOnly)  # debootstrap's own list
    echo "deb http://deb.debian.org/debian bookworm main" | layout sources.list
    run_script
    expect_written "Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main"
    expect_apt_reads "http://deb.debian.org/debian bookworm main"
    ;;
  Deb822Only)  # this machine's layout, with vendors' lists that are not Debian's
    debian_sources | layout sources.list.d/debian.sources
    echo "deb https://packages.cloud.google.com/apt cloud-sdk-bookworm main" | layout sources.list.d/google-cloud-sdk.list
    printf '%s\n' "Types: deb" "URIs: https://deb.nodesource.com/node_20.x" "Suites: nodistro" "Components: main" \
      "Architectures: amd64" "Signed-By: /usr/share/keyrings/nodesource.gpg" | layout sources.list.d/nodesource.sources
    run_script
    expect_written "$(debian_src_entries)"
    expect_apt_reads "$debian_source_indexes"
    ;;
  SameArchiveWithAndWithoutSignedBy)
    # debootstrap's list beside Debian's deb822 file, and the list that earlier
    # versions wrote there: one deb-src line per deb line, which apt refuses.
    echo "deb http://deb.debian.org/debian bookworm main" | layout sources.list
    debian_sources | layout sources.list.d/debian.sources
    printf '%s\n' "deb-src http://deb.debian.org/debian bookworm main" \
      "deb-src [signed-by=$keyring] http://deb.debian.org/debian bookworm main" \
      "deb-src [signed-by=$keyring] http://deb.debian.org/debian bookworm-updates main" \
      "deb-src [signed-by=$keyring] http://deb.debian.org/debian-security bookworm-security main" |
      layout sources.list.d/robot-tracking-src.list
    # apt before 3.0 (Debian 12) refuses the mix; 3.0 (Debian 13) reads it. Either
    # way the earlier list goes and the entries written are the same.
    if ! apt-get indextargets >/dev/null 2>"$scratch/before.log"; then
      grep -q 'Conflicting values set for option Signed-By' "$scratch/before.log" || fail "$(cat "$scratch/before.log")"
    fi
    run_script
    [ ! -e "$parts/robot-tracking-src.list" ] || fail "the earlier list stays"
    expect_written "$(debian_src_entries)"
    expect_apt_reads "$debian_source_indexes"
    run_script  # a second run changes nothing
    [ "$status" -eq 0 ] || fail "second run: exit $status, $output"
    [ -z "$output" ] || fail "second run: $output"
    ;;
  MachineWithDebSrcGetsNothing)
    printf '%s\n' "deb http://deb.debian.org/debian bookworm main contrib" \
      "deb-src http://deb.debian.org/debian/ bookworm main contrib" | layout sources.list
    printf '%s\n' "Types: deb deb-src" "URIs: http://deb.debian.org/debian-security" "Suites: bookworm-security" \
      "Components: main" "Signed-By: $keyring" | layout sources.list.d/security.sources
    run_script
    [ ! -e "$written" ] || fail "wrote $(cat "$written")"
    [ -z "$output" ] || fail "said: $output"
    expect_written ""
    expect_apt_reads "http://deb.debian.org/debian bookworm contrib
http://deb.debian.org/debian bookworm main
http://deb.debian.org/debian-security bookworm-security main"
    ;;
  MachineWithSomeDebSrcGetsTheRest)  # only the components and suites it lacks
    printf '%s\n' "deb http://deb.debian.org/debian bookworm main contrib non-free-firmware" \
      "deb-src http://deb.debian.org/debian bookworm main" \
      "deb http://deb.debian.org/debian bookworm-updates main" | layout sources.list
    run_script
    expect_written "Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: contrib non-free-firmware

Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm-updates
Components: main"
    expect_apt_reads "http://deb.debian.org/debian bookworm contrib
http://deb.debian.org/debian bookworm main
http://deb.debian.org/debian bookworm non-free-firmware
http://deb.debian.org/debian bookworm-updates main"
    ;;
  MirrorWithAPath)  # named with and without the final slash, one entry with options
    printf '%s\n' "deb http://mirror.example/pub/debian bookworm main" \
      "deb [ arch=amd64 signed-by=$keyring ] http://mirror.example/pub/debian/ bookworm main contrib # local mirror" |
      layout sources.list
    run_script
    expect_written "Types: deb-src
URIs: http://mirror.example/pub/debian
Suites: bookworm
Components: main contrib
Signed-By: $keyring"
    expect_apt_reads "http://mirror.example/pub/debian bookworm contrib
http://mirror.example/pub/debian bookworm main"
    ;;
  SeveralSuites)  # one deb822 stanza for two suites, one suite named again in a list
    printf '%s\n' "Types: deb" "URIs: http://deb.debian.org/debian" "Suites: bookworm bookworm-updates" \
      "Components: main" | layout sources.list.d/debian.sources
    echo "deb http://deb.debian.org/debian bookworm-updates main contrib" | layout sources.list.d/updates.list
    run_script
    expect_written "Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main

Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm-updates
Components: main contrib"
    expect_apt_reads "http://deb.debian.org/debian bookworm main
http://deb.debian.org/debian bookworm-updates contrib
http://deb.debian.org/debian bookworm-updates main"
    ;;
  SecurityArchive)  # named in a one-line list, and with Signed-By in a deb822 file
    echo "deb http://security.debian.org/debian-security bookworm-security main" | layout sources.list
    printf '%s\n' "Types: deb" "URIs: http://security.debian.org/debian-security" "Suites: bookworm-security" \
      "Components: main" "Signed-By: $keyring" | layout sources.list.d/debian.sources
    run_script
    expect_written "Types: deb-src
URIs: http://security.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: $keyring"
    expect_apt_reads "http://security.debian.org/debian-security bookworm-security main"
    ;;
  SignedByOnlyInTheLastFileRead)
    # apt takes an archive's Signed-By from the first entry that sets it and
    # refuses any entry read later without it: the entries written are read last.
    echo "deb http://deb.debian.org/debian-security bookworm-security main" | layout sources.list.d/security.list
    printf '%s\n' "Types: deb" "URIs: http://deb.debian.org/debian-security" "Suites: bookworm-security" \
      "Components: main contrib" "Signed-By: $keyring" | layout sources.list.d/security.sources
    run_script
    expect_written "Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main contrib
Signed-By: $keyring"
    expect_apt_reads "http://deb.debian.org/debian-security bookworm-security contrib
http://deb.debian.org/debian-security bookworm-security main"
    ;;
  SignedByWithItsKeyInsideIsRefusedCleanly)
    # A key inside the deb822 file: debian-sources.sh has no one-line form for
    # it, so the entry written lacks it and apt refuses it; taken back, with advice.
    echo "deb http://deb.debian.org/debian bookworm main" | layout sources.list
    printf '%s\n' "Types: deb" "URIs: http://deb.debian.org/debian" "Suites: bookworm" "Components: main" \
      "Signed-By:" " -----BEGIN PGP PUBLIC KEY BLOCK-----" " ." " mQINBGPL0BUBEADmW5NlOWYQ" \
      " -----END PGP PUBLIC KEY BLOCK-----" | layout sources.list.d/debian.sources
    # apt before 3.0 (Debian 12) refuses the entry beside the key's; 3.0 (Debian 13)
    # takes an entry without Signed-By beside it, and then it stays, read by apt.
    run_script
    if [ "$status" -eq 0 ]; then
      [[ "$output" == *"has no one-line form; left out"* ]] || fail "no note of the entry left out: $output"
      expect_written "Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main"
      expect_apt_reads "http://deb.debian.org/debian bookworm main"
    else
      [ "$status" -eq 1 ] || fail "exit $status: $output"
      [[ "$output" == *"Conflicting values set for option Signed-By"* ]] || fail "apt's error is not shown: $output"
      [[ "$output" == *"add deb-src entries"* ]] || fail "no advice: $output"
      [ ! -e "$written" ] || fail "the entries stay"
      expect_apt_reads ""
    fi
    ;;
  UpdateFetchesTheSources)  # a real apt-get update, from a local archive
    file_archive yes
    echo "deb [trusted=yes] file:$scratch/archive bookworm main" | layout sources.list
    run_script
    expect_written "Types: deb-src
URIs: file:$scratch/archive
Suites: bookworm
Components: main
Trusted: yes"
    [ -n "$(find "$scratch/state/lists" -name '*_source_Sources*')" ] || fail "no source index fetched"
    ;;
  FailedUpdateLeavesAptAsItWas)  # the archive's Release names a source index it lacks
    file_archive no
    echo "deb [trusted=yes] file:$scratch/archive bookworm main" | layout sources.list
    apt-get update -q >/dev/null || fail "apt-get update fails before the script"
    before="$(cd "$etc" && find . -type f -exec sha256sum {} + | LC_ALL=C sort)"
    run_script
    [ "$status" -eq 1 ] || fail "exit $status: $output"
    [[ "$output" == *"main/source/Sources"* ]] || fail "apt's error is not shown: $output"
    [[ "$output" == *"add deb-src entries"* ]] || fail "no advice: $output"
    [ "$(cd "$etc" && find . -type f -exec sha256sum {} + | LC_ALL=C sort)" = "$before" ] || fail "apt's sources changed"
    apt-get update -q >/dev/null || fail "apt-get update fails after the script"
    ;;
  *) fail "no such case" ;;
esac
echo "ok: $name"
