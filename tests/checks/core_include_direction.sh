#!/usr/bin/env bash
# Fails when the driver's core reaches up into the code built on it. The
# core holds the driver object, its member block and the generic commands;
# the batch and page flow, the page filters, the settings files and the
# model's driver class are built on it. So a file of driver/core (its tests
# aside) may include from the driver only core/, TovClassLib/, tags/ (the
# tag objects are members of the driver object) and the protocol headers
# of model/ listed below; where it needs the model, it goes through a
# virtual of the driver class.
# Usage: core_include_direction.sh <source root>
set -euo pipefail
root=$(cd "${1:?source root}" && pwd)
driver="$root/driver"

# The protocol headers of model/: command blocks and their field tables.
protocol=(
  model/CommandBlock.h
  model/SenseData.h
)
allowed() {  # <file relative to driver/> <included path>
  local file=$1 inc=$2 p
  case "$inc" in
    core/* | TovClassLib/* | tags/*) return 0 ;;
    model/*)
      for p in "${protocol[@]}"; do [ "$inc" = "$p" ] && return 0; done
      return 1 ;;
    flow/* | settings/* | FilterProcess/*) return 1 ;;
    *) # Folders of the driver not named above are new: decide for them here.
      [ -e "$driver/${inc%%/*}" ] && return 1
      return 0 ;;  # the layers below the driver (kit/, platform/, ...)
  esac
}

# One grep lists every include of the core as "<file>:<included path>".
bad=0
while IFS=: read -r f inc; do
  rel=${f#"$driver"/}
  if ! allowed "$rel" "$inc"; then
    echo "driver/$rel includes \"$inc\""
    bad=1
  fi
done < <(find "$driver/core" -path "$driver/core/tests" -prune -o -type f \( -name '*.h' -o -name '*.cpp' \) -print0 |
         sort -z | xargs -0 -r grep -HE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' |
         sed -nE 's/^([^:]+):[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1:\2/p')

if [ "$bad" -ne 0 ]; then
  echo "driver/core includes code built on it: move the declaration down into core, or the code that needs it up; reach the model through a virtual of SDK_DRIVERC." >&2
  exit 1
fi
