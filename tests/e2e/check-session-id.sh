#!/usr/bin/env bash
# After the browser test: the clear session id must appear in no log line, no page the agent
# served and no file under the agent's folders.
# Usage: check-session-id.sh OUT
set -uo pipefail
OUT="$1"
[[ -f $OUT/session-id ]] || { echo "no browser test run in $OUT"; exit 77; }
SESSION="$(cat "$OUT/session-id")"
AGENT_DIR="$OUT/data/Varn International Software/Orvia Desktop Agent"
LOG="$AGENT_DIR/Logs/log.txt"
[[ -s $LOG ]] || { echo "the agent wrote no log at $LOG"; exit 1; }
[[ -s $OUT/served-pages.txt ]] || { echo "no served pages were saved"; exit 1; }
# The check has to look at a log that actually covers the session.
grep -q "Login URI received" "$LOG" || { echo "the log does not cover the login"; exit 1; }

found=0
for place in "$AGENT_DIR" "$OUT/served-pages.txt" "$OUT/agent.out" "$OUT/home" "$OUT/config"; do
  [[ -e $place ]] || continue
  if grep -rlF -- "$SESSION" "$place"; then found=1; fi
done
if ((found)); then
  echo "the clear session id appears in the files listed above"
  exit 1
fi
echo "the clear session id appears in no log, page or file of the agent"
