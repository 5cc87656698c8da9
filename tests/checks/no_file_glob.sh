#!/usr/bin/env bash
# Fails when a build file collects its sources by a wildcard: every target
# lists its files, so that the build files show what a target is made of
# and a stray file never slips into a build unseen.
# Usage: no_file_glob.sh <source root>
set -euo pipefail
root=$(cd "${1:?source root}" && pwd)
. "$(dirname "$0")/cmake_files.sh"

found=0
while IFS= read -r f; do
  # CMake commands are case-insensitive; GLOB_RECURSE is caught as well.
  if grep -niE 'file[[:space:]]*\([[:space:]]*glob' "$f" | sed "s|^|${f#"$root"/}:|"; then
    found=1
  fi
done < <(vx_cmake_files "$root")
if [ "$found" -ne 0 ]; then
  echo "List the sources by name instead of the wildcards above." >&2
  exit 1
fi
