#!/usr/bin/env bash
# Fails when a .cpp file of the source tree is named in no build file, so
# that a file added but never listed (and so never compiled) is caught.
# A name counts relative to the folder of the build file that lists it, or
# below the source root where it starts with ${CMAKE_SOURCE_DIR}/ or
# ${VX_ROOT}/ (the fuzz project's name for the root).
# Usage: sources_listed.sh <source root>
set -euo pipefail
root=$(cd "${1:?source root}" && pwd)
. "$(dirname "$0")/cmake_files.sh"

listed=$(mktemp)
trap 'rm -f "$listed"' EXIT
while IFS= read -r f; do
  dir=$(dirname "$f")
  { grep -v '^[[:space:]]*#' "$f" || true; } |
    { grep -oE '[A-Za-z0-9_./${}-]+\.cpp\b' || true; } |
    while IFS= read -r name; do
      case "$name" in
        '${CMAKE_SOURCE_DIR}/'* | '${VX_ROOT}/'*) path="$root/${name#*\}/}" ;;
        '${CMAKE_CURRENT_SOURCE_DIR}/'*) path="$dir/${name#*\}/}" ;;
        *'${'*) continue ;;
        *) path="$dir/$name" ;;
      esac
      realpath -m --relative-to="$root" "$path"
    done
done < <(vx_cmake_files "$root") | sort -u > "$listed"

missing=$(find "$root" \( -name '.git' -o -path "$root/build*" \) -prune -o \
               -type f -name '*.cpp' -printf '%P\n' | sort | comm -23 - "$listed")
if [ -n "$missing" ]; then
  echo "$missing"
  echo "These sources are in no build file's list: add each to its target's list." >&2
  exit 1
fi
