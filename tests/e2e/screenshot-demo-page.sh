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
source "$ROOT/tests/support/e2e.sh"
require_built "$AGENT" "$FAKE" "$EDITOR"
require_browser

OUT="$(mktemp -d)"
trap 'end_processes; rm -rf "$OUT"' EXIT
make_agent_home xcb library
mkdir -p "$OUT_DIR"
export TEST_EDITOR_LOG="$OUT/editor.log"
use_demo_library
set_default_application vis-test-editor "Test Editor" "\"$EDITOR\" %f" text/plain
fail() { echo "$*" >&2; }
show_other_window

SESSION="shot-$(random_id 8)"
start_fake_server http --root "$OUT/library" --session "$SESSION" --static /demo "$ROOT/tools/demo-site"
approve_server "$ORIGIN"
"$AGENT" "$(login_uri "$SESSION" Chromium demo)" > "$OUT/agent.out" 2>&1 &
PIDS+=("$!")

node "$HERE/demo-page-screenshots.js" "$ORIGIN/demo/index.html#session=$SESSION&user=3&domain=7" \
  "$TEST_EDITOR_LOG" "$LOG" "$OUT_DIR" || {
  echo "--- editor log" >&2; cat "$TEST_EDITOR_LOG" >&2
  echo "--- agent log" >&2
  tail -n 25 "$LOG" >&2
  exit 1
}
echo "screenshots in $OUT_DIR"
