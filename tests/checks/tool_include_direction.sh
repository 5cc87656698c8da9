#!/usr/bin/env bash
# Fails when the service tool's libraries reach up: tool/Scanner (the
# device access) includes nothing of tool/adjust or of any ui, and
# tool/adjust (the adjustment engine) nothing of any ui; their tests aside.
# A "ui/..." include names the ui layer or the tool's own dialogs: both
# are above them.
# Usage: tool_include_direction.sh <source root>
set -euo pipefail
root=$(cd "${1:?source root}" && pwd)
tool="$root/tool"

bad=0
check() {  # <folder below tool/> <pattern of forbidden includes>
  local folder=$1 forbidden=$2 f inc
  [ -d "$tool/$folder" ] || return 0
  while IFS=: read -r f inc; do
    if [[ "$inc" =~ $forbidden ]]; then
      echo "${f#"$root"/} includes \"$inc\""
      bad=1
    fi
  done < <(find "$tool/$folder" -path "$tool/$folder/tests" -prune -o -type f \( -name '*.h' -o -name '*.cpp' \) -print0 |
           sort -z | xargs -0 -r grep -HE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' |
           sed -nE 's/^([^:]+):[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1:\2/p')
}
check Scanner '^(adjust|ui)/'
check adjust '^ui/'

if [ "$bad" -ne 0 ]; then
  echo "tool/Scanner may include neither adjust/ nor ui/, tool/adjust not ui/: move the code up, or reach up through a callback the upper library registers." >&2
  exit 1
fi
