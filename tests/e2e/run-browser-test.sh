#!/usr/bin/env bash
# The browser end-to-end test: a demo Orvia server, the agent logged in to it with a login URI,
# and headless Chromium on the demo page talking to the agent's port. Leaves the agent's folders,
# logs and the pages it served in OUT for the session-id check that runs after it.
# Usage: run-browser-test.sh AGENT FAKE_SERVER OUT
# Exit 77 (skipped) only when node or chromium is missing.
set -uo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"
AGENT="$1" FAKE="$2" OUT="$3"
source "$ROOT/tests/support/e2e.sh"
require_browser
require_built "$AGENT" "$FAKE"

make_agent_home offscreen library
SESSION="e2e-$(random_id 12)"
echo "$SESSION" > "$OUT/session-id"
use_demo_library

trap end_processes EXIT
start_fake_server http --root "$OUT/library" --session "$SESSION" \
  --static /demo "$ROOT/tools/demo-site" --log "$OUT/fake-requests.jsonl"
echo "demo Orvia server on $ORIGIN"
approve_server "$ORIGIN"
LOGIN="$(login_uri "$SESSION" Chromium e2e)"

# The browser cannot open varnorvia:// here (no desktop handler): start the agent with the URI,
# as the desktop would.
"$AGENT" "$LOGIN" >"$OUT/agent.out" 2>&1 &
PIDS+=("$!")

node "$HERE/browser-test.js" "$ORIGIN/demo/index.html#session=$SESSION&user=3&domain=7" "$OUT"
STATUS=$?

if [[ $STATUS -eq 0 ]]; then
  if ! grep -q "HTTP request: OPTIONS " "$LOG" 2>/dev/null; then
    echo "the agent's log shows no CORS pre-flight (OPTIONS)"; STATUS=1
  fi
fi
if [[ $STATUS -ne 0 ]]; then
  echo "--- agent output"; tail -n 50 "$OUT/agent.out"
  echo "--- agent log"; tail -n 80 "$LOG" 2>/dev/null
fi
exit $STATUS
