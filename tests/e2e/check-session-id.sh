#!/usr/bin/env bash
# After the browser test: the session id must appear, in clear or Base64, in no log line, no page
# the agent served and no file of the run.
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

# Every file of the run: the agent's folders, its output, the served pages, the home and config.
"$(dirname "$0")/../support/no-clear-session-id.sh" "$OUT" "$SESSION" || exit 1
echo "the clear session id appears in no log, page or file of the agent"
