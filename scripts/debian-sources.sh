#!/usr/bin/env bash
# Prints the deb entries this machine's apt uses, one per line in the one-line
# form ("deb [options] URI SUITE COMPONENTS..."), from /etc/apt/sources.list,
# sources.list.d/*.list and the deb822 sources.list.d/*.sources (one line for
# each URI and suite there; Signed-By kept as the signed-by option).
set -euo pipefail
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$file" ] || continue
  awk '$1 == "deb" { $1 = $1; print }' "$file"
done
for file in /etc/apt/sources.list.d/*.sources; do
  [ -f "$file" ] || continue
  awk -v RS= -F '\n' '{
    types = uris = suites = components = signed = ""
    for (i = 1; i <= NF; i++) {
      if ($i ~ /^#/) continue
      split($i, kv, ":[ \t]*"); key = kv[1]; value = substr($i, length(key) + 2); sub(/^[ \t]+/, "", value)
      if (key == "Types") types = value; else if (key == "URIs") uris = value
      else if (key == "Suites") suites = value; else if (key == "Components") components = value
      else if (key == "Signed-By") signed = value
    }
    if (types !~ /(^| )deb( |$)/) next
    options = signed == "" ? "" : "[signed-by=" signed "] "
    n = split(uris, u, " "); m = split(suites, s, " ")
    for (a = 1; a <= n; a++) for (b = 1; b <= m; b++) print "deb " options u[a] " " s[b] " " components
  }' "$file"
done
