#!/usr/bin/env bash
# Fails when a build file collects its sources by a wildcard: every target
# lists its files, so that the build files show what a target is made of
# and a stray file never slips into a build unseen.
# Usage: no_file_glob.sh <source root>
set -euo pipefail
root=$(cd "${1:?source root}" && pwd)
. "$(dirname "$0")/cmake_files.sh"

# CMake commands are case-insensitive; GLOB_RECURSE is caught as well. One
# grep reads every build file.
found=$(vx_cmake_files "$root" | tr '\n' '\0' |
        xargs -0 -r grep -HniE 'file[[:space:]]*\([[:space:]]*glob' | sed "s|^$root/||" || true)
[ -n "$found" ] && echo "$found"
if [ -n "$found" ]; then
  echo "List the sources by name instead of the wildcards above." >&2
  exit 1
fi
