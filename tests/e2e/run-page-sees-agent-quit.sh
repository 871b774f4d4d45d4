#!/usr/bin/env bash
# The demo page notices an agent that has quit: a demo Orvia server, the agent logged in to it,
# headless Chromium on the demo page; the agent is ended and the page must show it as
# unreachable within a few seconds.
# Usage: run-page-sees-agent-quit.sh AGENT FAKE_SERVER OUT
# Exit 77 (skipped) only when node or chromium is missing.
set -uo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"
AGENT="$1"
FAKE="$2"
OUT="$3"
CHROMIUM="${VIS_CHROMIUM:-/usr/bin/chromium}"

command -v node >/dev/null || { echo "test skipped: node is not installed"; exit 77; }
[[ -x $CHROMIUM ]] || { echo "test skipped: $CHROMIUM is not installed"; exit 77; }
if [[ ! -d $HERE/node_modules/playwright-core ]]; then
  (cd "$HERE" && timeout 300 npm ci --no-audit --no-fund --silent) || { echo "npm ci failed"; exit 1; }
fi

rm -rf "$OUT"
mkdir -p "$OUT/home" "$OUT/data" "$OUT/config" "$OUT/runtime" "$OUT/library"
chmod 700 "$OUT/runtime"
SESSION="quit-$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')"
cp -r "$ROOT/tools/demo-site/library" "$OUT/library/documents"

PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null; done
}
trap cleanup EXIT
fail() { echo "FAILED: $*"; }

export HOME="$OUT/home" XDG_DATA_HOME="$OUT/data" XDG_CONFIG_HOME="$OUT/config"
export XDG_RUNTIME_DIR="$OUT/runtime" QT_QPA_PLATFORM=offscreen

source "$ROOT/tests/support/e2e.sh"
start_fake_server http --root "$OUT/library" --session "$SESSION" --static /demo "$ROOT/tools/demo-site"
approve_server "$ORIGIN"
LOGIN="varnorvia://Command/AM/Login?url=$(urlenc "$ORIGIN/orvia/automationmanager")"
LOGIN+="&sessionId=$(b64 "$SESSION")&userId=3&domainId=7&domainProfileId=1&languageId=1"

"$AGENT" "$LOGIN" </dev/null >"$OUT/agent.out" 2>&1 &
AGENT_PID=$!
PIDS+=("$AGENT_PID")

timeout 120 node "$HERE/page-sees-agent-quit.js" \
  "$ORIGIN/demo/index.html#session=$SESSION&user=3&domain=7" "$AGENT_PID"
STATUS=$?
"$ROOT/tests/support/no-clear-session-id.sh" "$OUT" "$SESSION" || STATUS=1
if [[ $STATUS -ne 0 ]]; then
  echo "--- agent output"; tail -n 30 "$OUT/agent.out"
  echo "--- agent log"; tail -n 40 "$OUT/data/Varn International Software/Orvia Desktop Agent/Logs/log.txt" 2>/dev/null
fi
exit $STATUS
