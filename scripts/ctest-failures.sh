#!/usr/bin/env bash
# Each test a ctest log (of a run with --output-on-failure) shows as failed:
# its status line and the last 70 lines of its output (with -j, ctest prints
# a failed test's output whole after its status line). A test is failed by
# its status, the field after the dots that follow its name ("***Failed",
# "***Timeout", "***Exception: SegFault", "Subprocess aborted***Exception:",
# "***Not Run"), never by words in its name or output; skipped ones are not
# failed.
# Usage: scripts/ctest-failures.sh LOG
set -euo pipefail
log=${1:?ctest log}
awk '
  /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / {
    status = $0
    # Test names hold no blanks; the dots pad them to the status column.
    sub(/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: [^ ]+ \.+/, "", status)
    show = status ~ /\*\*\*/ && status !~ /\*\*\*Skipped/
  }
  /^ *Start +[0-9]+: / { show = 0 }
  /^[0-9]+% tests passed/ { show = 0 }
  show { print }
' "$log" | awk '
  function flush(  i, from) {
    if (head == "") return
    print head
    from = n > 70 ? n - 69 : 1
    if (from > 1) print "  [... " from - 1 " lines ...]"
    for (i = from; i <= n; ++i) print tail[i]
  }
  / Test +#[0-9]+: / { flush(); head = $0; n = 0; next }
  { tail[++n] = $0 }
  END { flush() }
'
