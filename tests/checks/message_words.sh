#!/usr/bin/env bash
# Fails when a pointer travels in the integer word of a thread or window
# message. A posted message carries a record as its payload, which frees
# itself with the message; a pointer boxed into a word has to be taken back
# and deleted by hand, and leaks when the message is never read.
#
# Two ends are looked for, so that boxing through a variable is caught too:
#   - a post (PostThreadMessage, PostMessage) whose arguments cast a pointer
#     to an integer or make an object with new;
#   - a cast of a message word (wParam, lParam) back to a pointer.
# A sent message (SendMessage) runs before the call returns: it may lend a
# pointer to the sender's own data and is not looked at.
#
# Usage: message_words.sh [source root]
#   looks through the root's driver, vscan and kit (default: this repository).
#   message_words.sh --self-test
#   checks the check on the samples beside it: every sample in bad/ must be
#   reported, none in good/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

# Prints file:line: text for every finding; the exit status is 1 when there
# is one.
scan() {
  local files
  files=$(find "$@" -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.cc' -o -name '*.hpp' \) | sort)
  [ -z "$files" ] && return 0
  # shellcheck disable=SC2086
  awk '
    function report(at, what) {
      printf "%s:%d: %s\n", FILENAME, at, what
      found = 1
    }
    # Open minus closed parentheses of `s`.
    function depth(s,   opened, closed) {
      opened = gsub(/\(/, "(", s)
      closed = gsub(/\)/, ")", s)
      return opened - closed
    }
    FNR == 1 { inPost = 0; call = "" }
    {
      line = $0
      sub(/\/\/.*$/, "", line)  # line comments say nothing about the code
      # A word turned back into a pointer.
      if (line ~ /reinterpret_cast<[^(]*\*[ \t]*>[ \t]*\([^)]*[^A-Za-z0-9_][wl]Param[ \t]*\)/ ||
          line ~ /\([ \t]*[A-Za-z_:][A-Za-z0-9_:<>, ]*\*[ \t]*\)[ \t]*\(?[A-Za-z0-9_.>-]*[^A-Za-z0-9_][wl]Param([^A-Za-z0-9_]|$)/)
        report(FNR, "a message word is cast to a pointer")
      if (!inPost && match(line, /(^|[^A-Za-z0-9_])Post(Thread)?Message[ \t]*\(/)) {
        inPost = 1
        at = FNR
        call = substr(line, RSTART)
      } else if (inPost) {
        call = call " " line
      }
      if (inPost && depth(call) <= 0) {
        inPost = 0
        if (call ~ /reinterpret_cast<[ \t]*(std::)?(u?int(ptr|64)_t|LPARAM|WPARAM|LRESULT|(unsigned[ \t]+)?long([ \t]+long)?|size_t)[ \t]*>/ ||
            call ~ /bit_cast<[ \t]*(std::)?(u?int(ptr|64)_t|LPARAM|WPARAM)[ \t]*>/ ||
            call ~ /\([ \t]*(std::)?(u?intptr_t|LPARAM|WPARAM)[ \t]*\)[ \t]*[&A-Za-z_(]/)
          report(at, "a post casts a pointer into a message word")
        if (call ~ /(^|[^A-Za-z0-9_])new[ \t]+[A-Za-z_:]/)
          report(at, "a post hands over an object made with new")
      }
    }
    END { exit found ? 1 : 0 }
  ' $files
}

if [ "${1:-}" = "--self-test" ]; then
  status=0
  for sample in "$here"/message_words.samples/bad/*; do
    if scan "$sample" >/dev/null; then
      echo "not reported: $sample"
      status=1
    fi
  done
  for sample in "$here"/message_words.samples/good/*; do
    if ! scan "$sample"; then
      echo "reported wrongly: $sample"
      status=1
    fi
  done
  exit $status
fi

root=$(cd "${1:-$here/../..}" && pwd)
if ! scan "$root/driver" "$root/vscan" "$root/kit"; then
  echo "A message carries a record as its payload (platform::MessagePayload), never as a pointer in a word."
  exit 1
fi
