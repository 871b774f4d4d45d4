#!/usr/bin/env bash
# After an end-to-end run: no session id of the run, in clear or as the login URI carries it
# (Base64), in any file the run left under OUT: the agent's logs, job files and other data, its
# output, the pages and answers the run saved, the notifications and the demo server's log.
#   no-clear-session-id.sh OUT SESSION...
# Files named session-id hold the id for the check itself and are not looked at. Exit 0 when
# nothing holds one, 1 with the files and the form found otherwise.
set -uo pipefail
OUT="$1"
shift
[[ -d $OUT ]] || { echo "no run folder: $OUT"; exit 1; }
(($# > 0)) || { echo "no session id given"; exit 1; }
found=0
for session in "$@"; do
  [[ -n $session ]] || continue
  for form in "$session" "$(printf '%s' "$session" | base64 -w0)"; do
    files="$(grep -rlF -D skip --exclude=session-id -- "$form" "$OUT" 2>/dev/null)"
    if [[ -n $files ]]; then
      echo "the session id ($form) appears in:"
      sed 's/^/  /' <<<"$files"
      found=1
    fi
  done
done
((found == 0))
