#!/usr/bin/env bash
# Fails when a .cpp file of the source tree is named in no build file, so
# that a file added but never listed (and so never compiled) is caught.
# A name counts relative to the folder of the build file that lists it, or
# below the source root where it starts with ${CMAKE_SOURCE_DIR}/ or
# ${VX_ROOT}/ (the fuzz project's name for the root), and relative to the build
# file where it starts with ${CMAKE_CURRENT_SOURCE_DIR}/ or ${CMAKE_CURRENT_LIST_DIR}/.
# Usage: sources_listed.sh <source root>
set -euo pipefail
root=$(cd "${1:?source root}" && pwd)
. "$(dirname "$0")/cmake_files.sh"

listed=$(mktemp)
trap 'rm -f "$listed"' EXIT
# Every name of a .cpp in a build file, as "<folder of the build file> <name>"
# (whole-line comments left out); one awk then makes each a path below the
# root (folding "." and ".."). One process reads every build file: a
# process per file made this check slow on a busy machine.
vx_cmake_files "$root" | tr '\n' '\0' | xargs -0 -r awk '
    FNR == 1 { dir = FILENAME; sub(/\/[^\/]*$/, "", dir) }
    /^[[:space:]]*#/ { next }
    {
      s = $0
      while (match(s, /[A-Za-z0-9_.\/${}-]+\.cpp/)) {
        name = substr(s, RSTART, RLENGTH); s = substr(s, RSTART + RLENGTH)
        if (s !~ /^[A-Za-z0-9_]/) print dir "\t" name
      }
    }' |
  awk -F'\t' -v root="$root" '
    {
      dir = $1; name = $2
      if (name ~ /^\$\{(CMAKE_SOURCE_DIR|VX_ROOT)\}\//) { sub(/^\$\{[A-Z_]+\}\//, "", name); path = root "/" name }
      else if (name ~ /^\$\{CMAKE_CURRENT_(SOURCE|LIST)_DIR\}\//) { sub(/^\$\{[A-Z_]+\}\//, "", name); path = dir "/" name }
      else if (name ~ /\$\{/) next
      else path = dir "/" name
      n = split(path, part, "/"); k = 0
      for (i = 1; i <= n; i++) {
        if (part[i] == "" || part[i] == ".") continue
        if (part[i] == "..") { if (k > 0) k--; continue }
        out[++k] = part[i]
      }
      p = ""; for (i = 1; i <= k; i++) p = p "/" out[i]
      if (index(p, root "/") == 1) print substr(p, length(root) + 2)
    }' | sort -u > "$listed"

# scripts/ holds no sources of the build, and neither do the sample files
# of the checks (tests/checks/<check>.samples).
missing=$(find "$root" \( -name '.git' -o -path "$root/build*" -o -path "$root/scripts" \
                          -o -path "$root/tests/checks/*.samples" \) -prune -o \
               -type f -name '*.cpp' -printf '%P\n' | sort | comm -23 - "$listed")
if [ -n "$missing" ]; then
  echo "$missing"
  echo "These sources are in no build file's list: add each to its target's list." >&2
  exit 1
fi
