#!/usr/bin/env bash
# The demo page notices an agent that has quit: a demo Orvia server, the agent logged in to it,
# headless Chromium on the demo page; the agent is ended and the page must show it as
# unreachable within a few seconds.
# Usage: run-page-sees-agent-quit.sh AGENT FAKE_SERVER OUT
# Exit 77 (skipped) only when node or chromium is missing.
set -uo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"
AGENT="$1" FAKE="$2" OUT="$3"
source "$ROOT/tests/support/e2e.sh"
require_browser
fail() { echo "FAILED: $*"; }

make_agent_home offscreen library
SESSION="quit-$(random_id 12)"
use_demo_library

trap end_processes EXIT
start_fake_server http --root "$OUT/library" --session "$SESSION" --static /demo "$ROOT/tools/demo-site"
approve_server "$ORIGIN"
LOGIN="$(login_uri "$SESSION")"

"$AGENT" "$LOGIN" </dev/null >"$OUT/agent.out" 2>&1 &
AGENT_PID=$!
PIDS+=("$AGENT_PID")

timeout 120 node "$HERE/page-sees-agent-quit.js" \
  "$ORIGIN/demo/index.html#session=$SESSION&user=3&domain=7" "$AGENT_PID"
STATUS=$?
"$ROOT/tests/support/no-clear-session-id.sh" "$OUT" "$SESSION" || STATUS=1
if [[ $STATUS -ne 0 ]]; then
  echo "--- agent output"; tail -n 30 "$OUT/agent.out"
  echo "--- agent log"; tail -n 40 "$LOG" 2>/dev/null
fi
exit $STATUS
