#!/usr/bin/env bash
# add-deb-src.sh [--codename NAME]: lets apt fetch the source packages of the
# Debian archives this machine installs from (windows-deps.sh builds from them).
#
# For each archive URI and suite of this release (NAME, NAME-updates,
# NAME-security...; NAME defaults to this machine's codename) that apt's deb
# entries name, one deb-src entry with the components that the machine's own
# deb-src entries lack, and the archive options (Signed-By...) its deb entries
# use, so that apt reads them as one source. They go into one deb822 file,
# zz-robot-tracking-src.sources in apt's source parts folder; nothing is written
# when the machine's own lists have them all. Then `apt-get update`: if it
# fails, the file is taken back, apt's sources are as they were, and the exit is 1.
# Uses sudo only when not root and the folder is not writable. APT_CONFIG (apt's
# own variable) points all of this at another apt layout, as the tests do.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

codename="$(sed -n 's/^VERSION_CODENAME=//p' /etc/os-release 2>/dev/null || true)"
case "${1:-}" in
  --codename) codename="${2:?usage: $0 [--codename NAME]}" ;;
  "") ;;
  *) echo "usage: $0 [--codename NAME]" >&2; exit 2 ;;
esac
if [ -z "$codename" ]; then
  echo "no VERSION_CODENAME in /etc/os-release: name the Debian release with --codename" >&2
  exit 2
fi

eval "$(apt-config shell source_parts Dir::Etc::SourceParts/d)"
parts="${source_parts:-/etc/apt/sources.list.d/}"
parts="${parts%/}"
# Named to sort last: apt reads the parts by name, and once an archive's
# Signed-By is set, an entry read later without it is refused.
file="$parts/zz-robot-tracking-src.sources"
old_list="$parts/robot-tracking-src.list"  # what earlier versions wrote, one line per deb line

as_root=()
[ "$(id -u)" -eq 0 ] || [ -w "$parts" ] || as_root=(sudo env "APT_CONFIG=${APT_CONFIG:-}")  # sudo drops it

# The deb822 stanzas wanted, from the merged one-line entries: the deb-src ones
# first (what the machine has), then the deb ones (what it installs from).
wanted_stanzas() {
  { "$root/scripts/debian-sources.sh" deb-src; "$root/scripts/debian-sources.sh" deb; } | awk -v codename="$codename" '
    function field(key,   name, n, p, i) {  # signed-by -> Signed-By
      if (key == "inrelease-path") return "InRelease-Path"
      n = split(key, p, "-"); name = ""
      for (i = 1; i <= n; i++) name = name (i > 1 ? "-" : "") toupper(substr(p[i], 1, 1)) substr(p[i], 2)
      return name
    }
    {
      options = ""; i = 2
      if ($2 ~ /^\[/) {
        for (; i <= NF; i++) { options = options " " $i; if ($i ~ /\]$/) { i++; break } }
        gsub(/[][]/, "", options)
      }
      uri = $i; suite = $(i + 1); id = uri; sub(/\/+$/, "", id); id = id " " suite
      if (suite != codename && index(suite, codename "-") != 1) next
      found = 1
      if ($1 == "deb-src") { for (c = i + 2; c <= NF; c++) has[id, $c] = 1; next }
      missing = ""
      for (c = i + 2; c <= NF; c++) if (!((id, $c) in has)) missing = missing " " $c
      if (missing == "") next
      printf "%sTypes: deb-src\nURIs: %s\nSuites: %s\nComponents:%s\n", (printed++ ? "\n" : ""), uri, suite, missing
      n = split(options, words, " ")
      for (w = 1; w <= n; w++) {
        eq = index(words[w], "=")
        printf "%s: %s\n", field(substr(words[w], 1, eq - 1)), substr(words[w], eq + 1)
      }
    }
    END { if (!found) printf "apt names no archive of Debian %s: no deb-src added\n", codename > "/dev/stderr" }'
}

contents() {
  cat <<EOF
# deb-src entries for the Debian archives that this machine's own deb entries
# name, added by robot-tracking's scripts/add-deb-src.sh (run by
# scripts/windows-deps.sh) to fetch source packages. Removing this file undoes it.

$1
EOF
}

backup="$(mktemp -d)"
trap 'rm -rf "$backup"' EXIT
for ours in "$file" "$old_list"; do
  [ ! -f "$ours" ] || cp -p "$ours" "$backup/"
done

# Puts back what this script found (its own files only), after a failed update.
restore() {
  "${as_root[@]}" rm -f "$file" "$old_list"
  for ours in "$file" "$old_list"; do
    [ ! -f "$backup/$(basename "$ours")" ] || "${as_root[@]}" cp -p "$backup/$(basename "$ours")" "$ours"
  done
}

# Whether apt reads its sources; when not, maybe because of this script's own
# files (the one-line list of earlier versions names an archive twice, once
# without its Signed-By), so once more without them.
sources_readable() { apt-get indextargets >/dev/null 2>"$backup/read.log"; }
if ! sources_readable; then
  "${as_root[@]}" rm -f "$file" "$old_list"
  if ! sources_readable; then
    restore
    cat "$backup/read.log" >&2
    echo "apt cannot read this machine's own sources (above): nothing added; fix them first" >&2
    exit 1
  fi
fi

stanzas="$(wanted_stanzas)"
if [ -f "$old_list" ] || [ -f "$backup/$(basename "$old_list")" ]; then
  echo "removing $old_list (replaced by $file)"
  "${as_root[@]}" rm -f "$old_list"
fi
if [ -z "$stanzas" ]; then
  if [ -f "$file" ] || [ -f "$backup/$(basename "$file")" ]; then
    echo "removing $file: apt's own lists need none"
    "${as_root[@]}" rm -f "$file"
  fi
elif [ "$(cat "$file" 2>/dev/null)" != "$(contents "$stanzas")" ]; then
  echo "adding $file"
  contents "$stanzas" | "${as_root[@]}" tee "$file" >/dev/null
  "${as_root[@]}" chmod 644 "$file"
fi
if [ ! -f "$backup/$(basename "$old_list")" ] &&
   [ "$(cat "$file" 2>/dev/null)" = "$(cat "$backup/$(basename "$file")" 2>/dev/null)" ]; then
  exit 0  # as it was
fi

if ! "${as_root[@]}" apt-get update -q >"$backup/update.log" 2>&1; then
  grep -E '^(E|W):' "$backup/update.log" >&2 || tail -n 20 "$backup/update.log" >&2
  restore
  cat >&2 <<EOF
apt-get update failed with the deb-src entries of $file (above), so they are
taken out again and apt's sources are as they were. To fetch source packages,
add deb-src entries for this machine's Debian archive to its own sources (in a
deb822 .sources file, "Types: deb deb-src"; in a .list file, a "deb-src" line
beside each "deb" line), run apt-get update, and start again.
EOF
  exit 1
fi
