#!/usr/bin/env bash
# The browser end-to-end test: a demo Orvia server, the agent logged in to it with a login URI,
# and headless Chromium on the demo page talking to the agent's port. Leaves the agent's folders,
# logs and the pages it served in OUT for the session-id check that runs after it.
# Usage: run-browser-test.sh AGENT FAKE_SERVER OUT
# Exit 77 (skipped) only when node or chromium is missing.
set -uo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"
AGENT="$1"
FAKE="$2"
OUT="$3"
CHROMIUM="${VIS_CHROMIUM:-/usr/bin/chromium}"

command -v node >/dev/null || { echo "browser test skipped: node is not installed"; exit 77; }
[[ -x $CHROMIUM ]] || { echo "browser test skipped: $CHROMIUM is not installed"; exit 77; }
[[ -x $AGENT ]] || { echo "the agent is not built: $AGENT"; exit 1; }
[[ -x $FAKE ]] || { echo "the demo Orvia server is not built: $FAKE"; exit 1; }

if [[ ! -d $HERE/node_modules/playwright-core ]]; then
  (cd "$HERE" && npm ci --no-audit --no-fund --silent) || { echo "npm ci failed"; exit 1; }
fi

rm -rf "$OUT"
mkdir -p "$OUT/home" "$OUT/data" "$OUT/config" "$OUT/runtime" "$OUT/library"
chmod 700 "$OUT/runtime"
SESSION="e2e-$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')"
echo "$SESSION" > "$OUT/session-id"
cp -r "$ROOT/tools/demo-site/library" "$OUT/library/documents"
cp -r "$ROOT/tools/demo-site/internet" "$OUT/library/internet"

PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null; done
}
trap cleanup EXIT

export HOME="$OUT/home" XDG_DATA_HOME="$OUT/data" XDG_CONFIG_HOME="$OUT/config"
export XDG_RUNTIME_DIR="$OUT/runtime" QT_QPA_PLATFORM=offscreen

source "$ROOT/tests/support/e2e.sh"
start_fake_server http --root "$OUT/library" --session "$SESSION" \
  --static /demo "$ROOT/tools/demo-site" --log "$OUT/fake-requests.jsonl"
echo "demo Orvia server on $ORIGIN"
approve_server "$ORIGIN"
LOGIN="varnorvia://Command/AM/Login?url=$(urlenc "$ORIGIN/orvia/automationmanager")"
LOGIN+="&sessionId=$(b64 "$SESSION")&userId=3&domainId=7&domainProfileId=1&languageId=1"
LOGIN+="&browserName=Chromium&browserVersion=e2e"

# The browser cannot open varnorvia:// here (no desktop handler): start the agent with the URI,
# as the desktop would.
"$AGENT" "$LOGIN" >"$OUT/agent.out" 2>&1 &
PIDS+=("$!")

node "$HERE/browser-test.js" "$ORIGIN/demo/index.html#session=$SESSION&user=3&domain=7" "$OUT"
STATUS=$?

LOG="$OUT/data/Varn International Software/Orvia Desktop Agent/Logs/log.txt"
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
