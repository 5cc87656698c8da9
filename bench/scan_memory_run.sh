#!/usr/bin/env bash
# The peak memory of a plain scan as a user runs it: the staged isisscan of
# a release build scans 4 and then 16 generated sheets, duplex colour PNG at
# 300 dpi, each under /usr/bin/time -v in a home of its own; prints each
# batch's peak resident set and how much more the larger batch held.
# Usage: bench/scan_memory_run.sh [BUILD_DIR]   (default: build, as scripts/run makes it)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
isisscan=$build/stage/bin/isisscan
[ -x "$isisscan" ] || { echo "no $isisscan: build a release tree first (scripts/run does)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is needed" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
peak() {  # sheets -> peak resident set in KiB
  local home=$work/home-$1
  mkdir -p "$home"
  VX_HOME=$home VX_FEEDER=generate:$1 /usr/bin/time -v -o "$work/time-$1" \
    "$isisscan" --scan --duplex --mode color --dpi 300 --format png --out "$work/pages-$1" >"$work/out-$1" 2>&1 ||
    { cat "$work/out-$1" >&2; exit 1; }
  sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$work/time-$1"
}
small=$(peak 4)
large=$(peak 16)
awk -v s="$small" -v l="$large" 'BEGIN {
  printf "4 sheets: %.0f MiB peak\n16 sheets: %.0f MiB peak\ngrowth: %.1f %%\n", s / 1024, l / 1024, (l - s) * 100 / s }'
