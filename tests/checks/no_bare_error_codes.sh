#!/usr/bin/env bash
# Fails on an error code written as a bare -4xxx number in the code of the
# driver, the kit and the virtual scanner library. Every code has one row
# in its list and is spelt by its name everywhere else:
#   kit/include/kit/pixerr.inc    the kit's, the runtime's and the driver's
#   vscan/include/vscan/exports.h the virtual scanner library's own results
# Tests may state the values they expect, and comments are not code.
# Usage: no_bare_error_codes.sh [source root]   (default: this repository)
set -euo pipefail

root=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
cd "$root"

lists=(kit/include/kit/pixerr.inc vscan/include/vscan/exports.h)

# One pass over every file (a process per file is slow on a busy machine):
# drop line comments, then look for a minus sign that starts a four-digit
# number beginning with 4 (not part of a name or a number).
folders=()
for folder in driver kit vscan; do [[ -d $folder ]] && folders+=("$folder"); done
status=0
find "${folders[@]}" -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.inc' \) \
     -not -path '*/tests/*' -print0 | sort -z |
  xargs -0 awk -v lists="${lists[*]}" '
    BEGIN { n = split(lists, l, " "); for (i = 1; i <= n; i++) skip[l[i]] = 1 }
    FILENAME in skip { nextfile }
    {
      line = $0
      sub(/\/\/.*$/, "", line)
      if (line ~ /(^|[^A-Za-z0-9_.])-4[0-9][0-9][0-9]([^0-9]|$)/) {
        print FILENAME ":" FNR ":" line
        found = 1
      }
    }
    END { exit found }' || status=$?

if [[ $status -ne 0 ]]; then
  echo "bare error codes above: use the code's name from ${lists[*]}" >&2
  exit 1
fi
echo "no bare error codes"
