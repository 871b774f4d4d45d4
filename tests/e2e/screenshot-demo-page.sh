#!/usr/bin/env bash
# Takes the screenshots of the demo page (docs/screenshots/demo-page-after-upload.png and
# demo-page-after-logout.png): the demo server with the demo library, the agent logged in, the
# test editor as the default application of text files, and headless Chromium on the page.
# Runs itself under scripts/with-desktop:
#   tests/e2e/screenshot-demo-page.sh [OUTPUT_FOLDER]
set -euo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"
if [[ ${VIS_SCREENSHOT_DESKTOP:-} != 1 ]]; then
  VIS_SCREENSHOT_DESKTOP=1 exec "$ROOT/scripts/with-desktop" "$0" "$@"
fi
BUILD="${VIS_BUILD_DIR:-$ROOT/build}"
OUT_DIR="$(realpath -m "${1:-$ROOT/docs/screenshots}")"
AGENT="$BUILD/bundle/Orvia Desktop Agent.app/Contents/MacOS/Orvia Desktop Agent"
FAKE="$BUILD/tools/fake-orvia-server/fake-orvia-server"
EDITOR="$BUILD/tools/test-editor/test-editor"
for program in "$AGENT" "$FAKE" "$EDITOR"; do
  [[ -x $program ]] || { echo "not built: $program" >&2; exit 1; }
done
if [[ ! -d $HERE/node_modules/playwright-core ]]; then
  (cd "$HERE" && npm ci --no-audit --no-fund --silent)
fi

WORK="$(mktemp -d)"
PIDS=()
trap 'for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null; done; wait 2>/dev/null; rm -rf "$WORK"' EXIT
mkdir -p "$WORK"/{home,data,config,runtime,library} "$OUT_DIR"
chmod 700 "$WORK/runtime"
export HOME="$WORK/home" XDG_DATA_HOME="$WORK/data" XDG_CONFIG_HOME="$WORK/config"
export XDG_RUNTIME_DIR="$WORK/runtime" QT_QPA_PLATFORM=offscreen
export TEST_EDITOR_LOG="$WORK/editor.log"
LOG="$XDG_DATA_HOME/Varn International Software/Orvia Desktop Agent/Logs/log.txt"
cp -r "$ROOT/tools/demo-site/library" "$WORK/library/documents"
cp -r "$ROOT/tools/demo-site/internet" "$WORK/library/internet"
mkdir -p "$XDG_DATA_HOME/applications"
printf '[Desktop Entry]\nType=Application\nName=Test Editor\nExec="%s" %%f\nMimeType=text/plain;\n' \
  "$EDITOR" > "$XDG_DATA_HOME/applications/vis-test-editor.desktop"
printf '[Default Applications]\ntext/plain=vis-test-editor.desktop\n' > "$XDG_CONFIG_HOME/mimeapps.list"

SESSION="shot-$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')"
"$FAKE" --root "$WORK/library" --port 0 --session "$SESSION" --static /demo "$ROOT/tools/demo-site" \
  > "$WORK/fake.out" 2> "$WORK/fake.err" &
PIDS+=("$!")
for _ in $(seq 1 100); do [[ -s $WORK/fake.out ]] && break; sleep 0.1; done
PORT="$(head -n1 "$WORK/fake.out")"
[[ $PORT =~ ^[0-9]+$ ]] || { echo "the demo server did not start" >&2; cat "$WORK/fake.err" >&2; exit 1; }
ORIGIN="http://127.0.0.1:$PORT"
TRUSTED="$XDG_CONFIG_HOME/Varn International Software/Orvia Desktop Agent/trusted-servers"
mkdir -p "$(dirname "$TRUSTED")" && echo "$ORIGIN" > "$TRUSTED"
urlenc() { node -e 'process.stdout.write(encodeURIComponent(process.argv[1]))' "$1"; }
LOGIN="varnorvia://Command/AM/Login?url=$(urlenc "$ORIGIN/orvia/automationmanager")"
LOGIN+="&sessionId=$(printf '%s' "$SESSION" | base64 -w0)&userId=3&domainId=7&domainProfileId=1"
LOGIN+="&languageId=1&browserName=Chromium&browserVersion=demo"
"$AGENT" "$LOGIN" > "$WORK/agent.out" 2>&1 &
PIDS+=("$!")

node "$HERE/demo-page-screenshots.js" "$ORIGIN/demo/index.html#session=$SESSION&user=3&domain=7" \
  "$TEST_EDITOR_LOG" "$LOG" "$OUT_DIR" || {
  echo "--- editor log" >&2; cat "$TEST_EDITOR_LOG" >&2
  echo "--- agent log" >&2
  tail -n 25 "$LOG" >&2
  exit 1
}
echo "screenshots in $OUT_DIR"
