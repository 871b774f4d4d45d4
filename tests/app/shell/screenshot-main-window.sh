#!/usr/bin/env bash
# Takes the screenshot of the main window in support mode (docs/screenshots/main-window.png):
# the agent against the fake Orvia server with two logins, one JSON request to each local web
# service, the window shown by a later start, support mode and the Network tab picked with the
# mouse. Run it under a display without a window manager:
#   scripts/with-desktop tests/app/shell/screenshot-main-window.sh [OUTPUT.png]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../../.." && pwd)"
BUILD="${VIS_BUILD_DIR:-$ROOT/build}"
OUT="${1:-$ROOT/docs/screenshots/main-window.png}"
AGENT="$BUILD/bundle/Orvia Desktop Agent.app/Contents/MacOS/Orvia Desktop Agent"
FAKE="$BUILD/tools/fake-orvia-server/fake-orvia-server"
WORK="$(mktemp -d)"
trap 'kill $AGENT_PID $FAKE_PID 2>/dev/null; wait 2>/dev/null; rm -rf "$WORK"' EXIT
mkdir -p "$WORK/home" "$WORK/data" "$WORK/runtime" "$WORK/root"
chmod 700 "$WORK/runtime"
export HOME="$WORK/home" XDG_DATA_HOME="$WORK/data" XDG_RUNTIME_DIR="$WORK/runtime"
export XDG_CONFIG_HOME="$WORK/home/.config"
LOG="$WORK/data/Varn International Software/Orvia Desktop Agent/Logs/log.txt"

wait_until() {  # wait_until SECONDS COMMAND...
  local deadline=$((SECONDS + $1)); shift
  until "$@"; do
    (( SECONDS < deadline )) || { echo "timed out: $*" >&2; exit 1; }
    sleep 0.1
  done
}

"$FAKE" --root "$WORK/root" > "$WORK/fake.out" & FAKE_PID=$!
wait_until 20 test -s "$WORK/fake.out"
PORT="$(head -1 "$WORK/fake.out")"
ORIGIN="http://127.0.0.1:$PORT"
TRUSTED="$XDG_CONFIG_HOME/Varn International Software/Orvia Desktop Agent/trusted-servers"
mkdir -p "$(dirname "$TRUSTED")" && echo "$ORIGIN" > "$TRUSTED"
"$AGENT" & AGENT_PID=$!
wait_until 20 grep -qs "Application launched" "$LOG"
"$AGENT" "varnorvia://Command/QuickTest"
for user in 1 5; do
  "$AGENT" "varnorvia://Command/AM/Login?url=http%3A%2F%2F127.0.0.1%3A$PORT%2Forvia%2Fautomationmanager&sessionId=c2VjcmV0LXNlc3Npb24=&userId=$user&domainId=2&domainProfileId=3&languageId=1"
done
wait_until 20 test "$(grep -c "listening on port" "$LOG")" -ge 2
for port in $(grep -o "listening on port [0-9]*" "$LOG" | grep -o "[0-9]*$"); do
  curl -s -o /dev/null -X POST -H 'Content-Type: application/json' \
    --data '{"type":"GETSYSTEMFONTS","sessionId":"secret-session","domainId":2}' \
    "http://127.0.0.1:$port/"
done
"$AGENT"  # a start without a URI shows the running agent's window
wait_until 20 xdotool search --onlyvisible --name "Orvia" >/dev/null
WINDOW="$(xdotool search --onlyvisible --name "Orvia" | tail -1)"
eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
xdotool mousemove $((X + 165)) $((Y + 9)) click 1; sleep 0.5    # Options
xdotool mousemove $((X + 200)) $((Y + 75)) click 1; sleep 0.7   # Support Mode
xdotool mousemove $((X + 91)) $((Y + 81)) click 1; sleep 0.5    # Network tab
xdotool mousemove $((X + 200)) $((Y + 127)) click 1; sleep 0.7  # first service
eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
import -window root "$WORK/screen.png"
convert "$WORK/screen.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$OUT"
echo "$OUT"
