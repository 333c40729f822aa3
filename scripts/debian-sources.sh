#!/usr/bin/env bash
# debian-sources.sh [deb|deb-src|debian]: prints the entries of that type (deb
# unless told) that this machine's apt reads, one line for each archive URI and
# suite, in the one-line form "TYPE [options] URI SUITE COMPONENTS...", in the
# order apt reads them. "debian" prints the deb entries of Debian's own archive
# alone (URIs ending in debian or debian-security: other vendors' lists may not
# carry another architecture or release), without their options, sorted: the
# sources of a root that mmdebstrap makes, with keys of its own.
#
# The lists are the ones apt itself reads: Dir::Etc::SourceList and the *.list
# and deb822 *.sources files in Dir::Etc::SourceParts, as apt-config reports
# them, so APT_CONFIG (apt's own variable, naming a configuration file read
# first) points this at another layout, as the tests do.
#
# The entries of one URI and suite share a Release file, and apt refuses the
# lists when they disagree on its options: the line printed for them lists
# every component they name and carries only those options (Signed-By, Trusted,
# the Valid-Until and Date checks, InRelease-Path), with the value the entries
# set. Per-entry options (arch, lang, target...) are left out. A Signed-By that
# embeds its key has no one-line form: such an entry is left out, with a note.
# The deb-src list this project adds (robot-tracking-src) is not read: it is
# made from these.
set -euo pipefail

type="${1:-deb}"
case "$type" in
  deb | deb-src) ;;
  debian)
    "$0" deb | sed -E 's/ \[[^]]*\]//' | awk '$2 ~ /\/debian(-security)?\/?$/' | sort -u
    exit 0
    ;;
  *) echo "usage: $0 [deb|deb-src|debian]" >&2; exit 2 ;;
esac

eval "$(apt-config shell source_list Dir::Etc::SourceList/f source_parts Dir::Etc::SourceParts/d)"
source_list="${source_list:-/etc/apt/sources.list}"
source_parts="${source_parts:-/etc/apt/sources.list.d/}"

# The files in apt's order: the main list, then the parts by name (apt ignores
# names with other characters than these).
list_files() {
  [ -f "$source_list" ] && printf '%s\n' "$source_list"
  [ -d "$source_parts" ] || return 0
  find "$source_parts" -mindepth 1 -maxdepth 1 -type f -printf '%f\n' | LC_ALL=C sort |
    awk -v folder="${source_parts%/}" '/^[A-Za-z0-9_.-]+\.(list|sources)$/ && !/robot-tracking-src/ { print folder "/" $0 }'
}

# One raw entry per type, URI and suite, tab-separated: type, URI, suite,
# components (space-separated), options ("key=value" words, one-line names).
one_line_entries() {
  awk -v OFS='\t' '{
    sub(/#.*/, "")
    if ($1 != "deb" && $1 != "deb-src") next
    type = $1; i = 2; options = ""
    if ($2 ~ /^\[/) {  # "[ key=value ... ]", spaces optional inside
      text = ""
      for (; i <= NF; i++) { text = text " " $i; if ($i ~ /\]$/) { i++; break } }
      gsub(/[][]/, "", text); n = split(text, words, " ")
      for (w = 1; w <= n; w++) options = options (options == "" ? "" : " ") words[w]
    }
    uri = $i; suite = $(i + 1); components = ""
    for (c = i + 2; c <= NF; c++) components = components (components == "" ? "" : " ") $c
    if (uri != "" && suite != "") print type, uri, suite, components, options
  }' "$1"
}

deb822_entries() {
  awk -v OFS='\t' -v file="$1" '
    function flush(   n, t, u, s, a, b, c, options, key) {
      if (!(("types") in f) || tolower(f["enabled"]) ~ /^(no|false|off|0)$/) { delete f; return }
      if (embedded) {
        printf "%s: a Signed-By with its key inside has no one-line form; left out\n", file > "/dev/stderr"
        delete f; embedded = 0; return
      }
      options = ""
      for (key in names) if (key in f) {
        value = f[key]; gsub(/[ \t]+/, ",", value)
        options = options (options == "" ? "" : " ") names[key] "=" value
      }
      n = split(f["types"], t, " "); u_n = split(f["uris"], u, " "); s_n = split(f["suites"], s, " ")
      for (a = 1; a <= n; a++) if (t[a] == "deb" || t[a] == "deb-src")
        for (b = 1; b <= u_n; b++) for (c = 1; c <= s_n; c++) print t[a], u[b], s[c], f["components"], options
      delete f
    }
    BEGIN {
      names["signed-by"] = "signed-by"; names["trusted"] = "trusted"
      names["check-valid-until"] = "check-valid-until"; names["valid-until-min"] = "valid-until-min"
      names["valid-until-max"] = "valid-until-max"; names["check-date"] = "check-date"
      names["date-max-future"] = "date-max-future"; names["inrelease-path"] = "inrelease-path"
    }
    /^#/ { next }
    /^[ \t]*$/ { flush(); key = ""; next }
    /^[ \t]/ {  # a continuation line: only an embedded key has them here
      if (key == "signed-by") embedded = 1
      else if (key != "") { line = $0; sub(/^[ \t]+/, "", line); f[key] = f[key] " " line }
      next
    }
    {
      colon = index($0, ":"); if (colon == 0) next
      key = tolower(substr($0, 1, colon - 1)); value = substr($0, colon + 1)
      sub(/^[ \t]+/, "", value); sub(/[ \t]+$/, "", value)
      f[key] = value
      if (key == "signed-by" && value == "") embedded = 1
    }
    END { flush() }' "$1"
}

# Merges the raw entries by URI (apt adds the final slash) and suite: the
# components in the order first named, the archive options as set (an entry
# that leaves one unset takes the others').
merge_entries() {
  awk -F '\t' -v type="$type" '
    BEGIN { split("signed-by trusted check-valid-until valid-until-min valid-until-max check-date date-max-future inrelease-path", release, " ") }
    {
      uri = $2; sub(/\/+$/, "", uri); id = uri "\t" $3
      if (!(id in seen)) { seen[id] = 1; order[++count] = id; uris[id] = $2 }
      n = split($5, words, " ")
      for (w = 1; w <= n; w++) {
        eq = index(words[w], "="); key = substr(words[w], 1, eq - 1)
        for (r in release) if (key == release[r]) option[id, key] = substr(words[w], eq + 1)
      }
      if ($1 != type) next
      wanted[id] = 1
      m = split($4, parts, " ")
      for (p = 1; p <= m; p++) if (!((id, parts[p]) in has)) {
        has[id, parts[p]] = 1; components[id] = components[id] " " parts[p]
      }
    }
    END {
      for (i = 1; i <= count; i++) {
        id = order[i]; if (!(id in wanted)) continue
        split(id, key_parts, "\t"); options = ""
        for (r = 1; r in release; r++) if ((id, release[r]) in option)
          options = options (options == "" ? "" : " ") release[r] "=" option[id, release[r]]
        print type " " (options == "" ? "" : "[" options "] ") uris[id] " " key_parts[2] components[id]
      }
    }'
}

list_files | while IFS= read -r file; do
  case "$file" in
    *.sources) deb822_entries "$file" ;;
    *) one_line_entries "$file" ;;
  esac
done | merge_entries
