#!/usr/bin/env bash
# End-to-end runs of the built agent editing a document on Wayland desktops without X11: the
# demo Orvia server serves the document, the test editor (a native Wayland program) is the
# default application of text files, and the agent follows the document through the sources a
# Wayland desktop leaves it.
#
#   document-wayland.sh SCENARIO AGENT FAKE_SERVER TEST_EDITOR NOTIFICATION_SERVICE OUT
#
# SCENARIO: sway-window   sway's toplevel list shows the editor's window
#           weston-open   weston has no list; the editor keeps the file open
#           weston-lock   weston has no list; the editor leaves a lock file beside the file
# Each runs itself on its own headless compositor (scripts/with-wayland) and waits only on
# conditions, each with a deadline.
set -uo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
ROOT="$(cd "$HERE/../../.." && pwd)"
SCENARIO="$1"
case "$SCENARIO" in
sway-window) COMPOSITOR=sway EDITOR_OPTION="" ;;
weston-open) COMPOSITOR=weston EDITOR_OPTION="--keep-open" ;;
weston-lock) COMPOSITOR=weston EDITOR_OPTION="--lock-file" ;;
*) echo "unknown scenario: $SCENARIO"; exit 2 ;;
esac
if [[ ${VIS_DOCUMENT_E2E_WAYLAND:-} != 1 ]]; then
  VIS_DOCUMENT_E2E_WAYLAND=1 exec "$ROOT/scripts/with-wayland" "$COMPOSITOR" "$0" "$@"
fi
AGENT="$2" FAKE="$3" EDITOR="$4" NOTIFIER="$5" OUT="$6"
for program in "$AGENT" "$FAKE" "$EDITOR" "$NOTIFIER"; do
  [[ -x $program ]] || { echo "not built: $program"; exit 1; }
done
command -v jq >/dev/null || { echo "skipped: jq is not installed"; exit 77; }
command -v curl >/dev/null || { echo "skipped: curl is not installed"; exit 77; }
[[ -n ${WAYLAND_DISPLAY:-} && -z ${DISPLAY:-} ]] || { echo "no Wayland-only desktop"; exit 1; }

FAILED=0
fail() { echo "FAIL: $*"; FAILED=1; }
note() { echo "-- $*"; }

rm -rf "$OUT"
mkdir -p "$OUT"/{home,data,config,library/documents/7}
export HOME="$OUT/home" XDG_DATA_HOME="$OUT/data" XDG_CONFIG_HOME="$OUT/config"
# The agent and the editor it starts are Wayland clients of the compositor.
export QT_QPA_PLATFORM=wayland
export TEST_EDITOR_LOG="$OUT/editor.log"
SUPPORT="$XDG_DATA_HOME/Varn International Software/Orvia Desktop Agent"
LOG="$SUPPORT/Logs/log.txt"
JOBS="$SUPPORT/Jobs"
printf 'The original report.\n' > "$OUT/library/documents/7/Report.txt"

mkdir -p "$XDG_DATA_HOME/applications"
cat > "$XDG_DATA_HOME/applications/vis-test-editor.desktop" <<ENTRY
[Desktop Entry]
Type=Application
Name=Test Editor
Exec="$EDITOR" $EDITOR_OPTION %f
MimeType=text/plain;
NoDisplay=true
ENTRY
printf '[Default Applications]\ntext/plain=vis-test-editor.desktop\n' > "$XDG_CONFIG_HOME/mimeapps.list"

PIDS=()
AGENT_PID=""
cleanup() {
  if [[ -f $TEST_EDITOR_LOG ]]; then
    while read -r word pid _; do
      [[ $word == opened ]] && kill "$pid" 2>/dev/null
    done < "$TEST_EDITOR_LOG"
  fi
  [[ -n $AGENT_PID ]] && kill "$AGENT_PID" 2>/dev/null
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${PIDS[@]}" $AGENT_PID; do wait "$pid" 2>/dev/null; done
}
trap cleanup EXIT
source "$ROOT/tests/support/e2e.sh"

"$NOTIFIER" --log "$OUT/notifications.jsonl" 2>"$OUT/notifier.err" &
PIDS+=("$!")
start_fake_server http --root "$OUT/library" --log "$OUT/requests.jsonl"
approve_server "$ORIGIN"

requests() { curl -sf "$ORIGIN/_fake/requests"; }
commands() { requests | jq -r '.[] | select(.command != null and .command != "") | .command'; }
server_saw() { commands | grep -qx "$1"; }
versions() { curl -sf "$ORIGIN/_fake/documents/$1/versions"; }
stored_text() { versions "$1" | jq -r "map(select(.version == $2)) | .[0].base64 // empty" | base64 -d; }
log_has() { grep -qF -- "$1" "$LOG" 2>/dev/null; }
jobs_folder_empty() { [[ -d $JOBS && -z $(ls -A "$JOBS") ]]; }
editor_line() {
  [[ -f $TEST_EDITOR_LOG ]] || return 1
  awk -v w="$1" '$1 == w { $1 = ""; $2 = ""; sub(/^  /, ""); path = $0 } END { if (path == "") exit 1; print path }' \
    "$TEST_EDITOR_LOG"
}
editor_opened() { editor_line opened >/dev/null; }
editor_closed() { editor_line closed >/dev/null; }
tell_editor() {  # PATH COMMANDS...
  local file=$1
  shift
  printf '%s\n' "$@" > "$file.test-editor.tmp" && mv "$file.test-editor.tmp" "$file.test-editor"
}

login_uri() {  # SESSION
  local url
  url="$(jq -rn --arg u "$ORIGIN/orvia/automationmanager" '$u|@uri')"
  printf 'varnorvia://Command/AM/Login?url=%s&sessionId=%s&userId=3&domainId=7' \
    "$url" "$(printf '%s' "$1" | base64 -w0)"
  printf '&domainProfileId=1&languageId=1&browserName=Test&browserVersion=1'
}

SESSION="session-$(od -An -N6 -tx1 /dev/urandom | tr -d ' \n')"
"$AGENT" "$(login_uri "$SESSION")" >>"$OUT/agent.out" 2>&1 &
AGENT_PID=$!
port_reported() { [[ $(curl -sf "$ORIGIN/_fake/ports" | jq 'map(select(. > 0)) | length') -gt 0 ]]; }
wait_for 60 "the agent to report its port" port_reported || exit 1
AGENT_PORT="$(curl -sf "$ORIGIN/_fake/ports" | jq -r 'map(select(. > 0)) | last')"
note "agent $AGENT_PID on $COMPOSITOR ($WAYLAND_DISPLAY), listening on $AGENT_PORT"

body="$(jq -cn --arg s "$SESSION" \
  '{type:"OPENDOCUMENT",sessionId:$s,domainId:7,source:"DOCLIB",accessType:2,documentId:7}')"
status="$(curl -sf -X POST -H 'Content-Type: application/json' --data "$body" \
  "http://127.0.0.1:$AGENT_PORT/" | jq -r '.statusCode')"
[[ $status == 0 ]] || fail "the open request was answered $status"
wait_for 30 "the editor to open the document" editor_opened || exit 1
FILE="$(editor_line opened)"
note "editing $FILE"
[[ $(basename "$FILE") == "Report (ODA-0001).txt" ]] || fail "the file is not tagged: $FILE"
log_has "Permission already granted. All ok." || fail "the privacy check found no way to follow documents"

case "$SCENARIO" in
sway-window) SEEN="Report (ODA-0001).txt - Test Editor" ;;
*) SEEN="Report (ODA-0001).txt" ;;
esac
wait_for 30 "the document to be seen open" log_has "OPENED: '$SEEN' is now open in application" ||
  exit 1
if [[ $SCENARIO == weston-lock ]]; then
  [[ -e "$(dirname "$FILE")/.~lock.Report (ODA-0001).txt#" ]] || fail "the editor left no lock file"
fi
tell_editor "$FILE" "append A line added on $COMPOSITOR." "close"
wait_for 20 "the editor to close" editor_closed
wait_for 30 "the close" log_has "CLOSED: '$SEEN' has been closed in application"
wait_for 30 "the upload" server_saw AM_PDOC
wait_for 20 "the job folder to go" jobs_folder_empty
seen="$(commands | grep -E '^AM_(DNAM|GDOC|EDOC|RDOC|PDOC)$' | tr '\n' ' ')"
[[ $seen == "AM_DNAM AM_EDOC AM_PDOC " ]] || fail "server commands were '$seen'"
expected="$(printf 'The original report.\nA line added on %s.' "$COMPOSITOR")"
[[ $(stored_text 7 1) == "$expected" ]] || fail "the server stored: $(stored_text 7 1)"
check_session_ids_hidden "$SESSION"

if ((FAILED)); then
  echo "--- server commands"; commands | tr '\n' ' '; echo
  echo "--- agent output"; tail -n 30 "$OUT/agent.out"
  echo "--- agent log"; tail -n 80 "$LOG" 2>/dev/null
  echo "--- editor log"; cat "$TEST_EDITOR_LOG" 2>/dev/null
  exit 1
fi
echo "PASS: $SCENARIO"
