#!/usr/bin/env bash
# Fails when a script of scripts/ configures a build without the compile
# cache: every build the README names compiles through ccache, so that a
# later build of the same sources reuses what an earlier one compiled.
# A script that runs "cmake -S" must source scripts/compile-cache and pass
# its arguments on every such line.
# Usage: builds_through_cache.sh <source root>
set -euo pipefail
root=$(cd "${1:?source root}" && pwd)

status=0
for script in "$root"/scripts/*; do
  [ -f "$script" ] || continue
  # Each configure step as one line, its continuation lines joined.
  configures=$(sed -e ':a' -e '/\\$/N; s/\\\n//; ta' "$script" | grep -E '(^|[[:space:];])cmake[[:space:]]+-S' || true)
  [ -n "$configures" ] || continue
  name=${script#"$root"/}
  if ! grep -qE '^[[:space:]]*(\.|source)[[:space:]]+.*scripts/compile-cache' "$script"; then
    echo "$name: configures a build but does not source scripts/compile-cache"
    status=1
  fi
  while IFS= read -r line; do
    case "$line" in
      *'"${vx_cache_args[@]}"'*) ;;
      *) echo "$name: configures a build without \"\${vx_cache_args[@]}\": $line"; status=1 ;;
    esac
  done <<< "$configures"
done
[ "$status" -eq 0 ] || echo "Source scripts/compile-cache and pass \"\${vx_cache_args[@]}\" to cmake." >&2
exit "$status"
