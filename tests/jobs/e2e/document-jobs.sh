#!/usr/bin/env bash
# End-to-end runs of the built agent with document jobs: the demo Orvia server program serves
# the documents, the test editor is the default application of text files (through private XDG
# folders), and the local web service of the logged-in agent is asked to open documents.
#
#   document-jobs.sh SCENARIO AGENT FAKE_SERVER TEST_EDITOR NOTIFICATION_SERVICE OUT
#
# SCENARIO: view | edit-change | edit-unchanged | locked | restart | quit-and-resume |
#           upload-fails | no-application
# Runs itself under scripts/with-desktop, so that its display, session bus and notification
# service are its own. Waits only on conditions, each with a deadline.
set -uo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
ROOT="$(cd "$HERE/../../.." && pwd)"
if [[ ${VIS_DOCUMENT_E2E_DESKTOP:-} != 1 ]]; then
  VIS_DOCUMENT_E2E_DESKTOP=1 exec "$ROOT/scripts/with-desktop" "$0" "$@"
fi
SCENARIO="$1" AGENT="$2" FAKE="$3" EDITOR="$4" NOTIFIER="$5" OUT="$6"
for program in "$AGENT" "$FAKE" "$EDITOR" "$NOTIFIER"; do
  [[ -x $program ]] || { echo "not built: $program"; exit 1; }
done
command -v jq >/dev/null || { echo "skipped: jq is not installed"; exit 77; }
command -v curl >/dev/null || { echo "skipped: curl is not installed"; exit 77; }

FAILED=0
fail() { echo "FAIL: $*"; FAILED=1; }
note() { echo "-- $*"; }

# ---------------------------------------------------------------------------------------------
# Set-up: folders, the editor as default application, the servers

rm -rf "$OUT"
mkdir -p "$OUT"/{home,data,config,runtime,library/documents/7,library/documents/8}
chmod 700 "$OUT/runtime"
export HOME="$OUT/home" XDG_DATA_HOME="$OUT/data" XDG_CONFIG_HOME="$OUT/config"
export XDG_RUNTIME_DIR="$OUT/runtime" QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-xcb}"
export TEST_EDITOR_LOG="$OUT/editor.log"
SUPPORT="$XDG_DATA_HOME/Varn International Software/Orvia Desktop Agent"
LOG="$SUPPORT/Logs/log.txt"
JOBS="$SUPPORT/Jobs"

printf 'The original report.\n' > "$OUT/library/documents/7/Report.txt"
printf 'Some notes.\n' > "$OUT/library/documents/8/Notes.txt"

mkdir -p "$XDG_DATA_HOME/applications"
cat > "$XDG_DATA_HOME/applications/vis-test-editor.desktop" <<ENTRY
[Desktop Entry]
Type=Application
Name=Test Editor
Exec="$EDITOR" %f
MimeType=text/plain;
NoDisplay=true
ENTRY
cat > "$XDG_CONFIG_HOME/mimeapps.list" <<LIST
[Default Applications]
text/plain=vis-test-editor.desktop
LIST
AGENT_PATH="$PATH"
if [[ $SCENARIO == no-application ]]; then
  # The only application for text files runs in a terminal, and the agent finds no terminal.
  echo "Terminal=true" >> "$XDG_DATA_HOME/applications/vis-test-editor.desktop"
  mkdir -p "$OUT/no-terminal"
  AGENT_PATH="$OUT/no-terminal"
fi

PIDS=()
AGENT_PID=""
cleanup() {
  # Editors still open (a failed run) end with the run.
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

# Another program's window on the desktop: the agent grants itself document monitoring only
# when it can read the title of a window that is not its own.
mkdir -p "$OUT/desk"
printf 'elsewhere\n' > "$OUT/desk/Elsewhere.txt"
TEST_EDITOR_LOG="" "$EDITOR" "$OUT/desk/Elsewhere.txt" 2>"$OUT/bystander.err" &
PIDS+=("$!")
bystander_shown() { xdotool search --name "Elsewhere.txt - Test Editor" >/dev/null 2>&1; }
if command -v xdotool >/dev/null; then wait_for 20 "the other program's window" bystander_shown; fi

start_fake_server http --root "$OUT/library" --log "$OUT/requests.jsonl"
approve_server "$ORIGIN"

control() {  # METHOD PATH [BODY]
  curl -sf -X "$1" -H 'Content-Type: application/json' --data "${3:-{\}}" "$ORIGIN/_fake/$2"
}
requests() { curl -sf "$ORIGIN/_fake/requests"; }
# The commands the server received, in order, one a line.
commands() { requests | jq -r '.[] | select(.command != null and .command != "") | .command'; }
# The agent's port as the server last heard it (none before the login has reported it).
reported_port() { curl -sf "$ORIGIN/_fake/ports" | jq -r 'map(select(. > 0)) | last // empty'; }

login_uri() {  # SESSION
  local url
  url="$(jq -rn --arg u "$ORIGIN/orvia/automationmanager" '$u|@uri')"
  printf 'varnorvia://Command/AM/Login?url=%s&sessionId=%s&userId=3&domainId=7' \
    "$url" "$(printf '%s' "$1" | base64 -w0)"
  printf '&domainProfileId=1&languageId=1&browserName=Test&browserVersion=1'
}

AGENT_PORT=""
start_agent() {  # SESSION
  local ports_before
  ports_before="$(curl -sf "$ORIGIN/_fake/ports" | jq length)"
  PATH="$AGENT_PATH" "$AGENT" "$(login_uri "$1")" >>"$OUT/agent.out" 2>&1 &
  AGENT_PID=$!
  port_reported() { [[ $(curl -sf "$ORIGIN/_fake/ports" | jq length) -gt $ports_before ]]; }
  wait_for 60 "the agent to report its port" port_reported || return 1
  AGENT_PORT="$(reported_port)"
  [[ -n $AGENT_PORT ]] || { fail "the agent reported no usable port"; return 1; }
  note "agent $AGENT_PID logged in with session $1, listening on $AGENT_PORT"
}

open_document() {  # SESSION ACCESS DOCUMENT -> prints the statusCode
  local body
  body="$(jq -cn --arg s "$1" --argjson a "$2" --argjson d "$3" \
    '{type:"OPENDOCUMENT",sessionId:$s,domainId:7,source:"DOCLIB",accessType:$a,documentId:$d}')"
  curl -sf -X POST -H 'Content-Type: application/json' --data "$body" \
    "http://127.0.0.1:$AGENT_PORT/" | tee -a "$OUT/answers.jsonl" | jq -r '.statusCode'
}

editor_line() {  # WORD -> the path of the last "WORD PID PATH" line
  [[ -f $TEST_EDITOR_LOG ]] || return 1
  awk -v w="$1" '$1 == w { $1 = ""; $2 = ""; sub(/^  /, ""); path = $0 } END { if (path == "") exit 1; print path }' \
    "$TEST_EDITOR_LOG"
}
editor_pid() { awk '$1 == "opened" { pid = $2 } END { print pid }' "$TEST_EDITOR_LOG"; }
editor_opened() { editor_line opened >/dev/null; }
editor_closed() { editor_line closed >/dev/null; }
# Tells the editor what to do through its control file, written whole.
tell_editor() {  # PATH COMMANDS...
  local file=$1
  shift
  printf '%s\n' "$@" > "$file.test-editor.tmp" && mv "$file.test-editor.tmp" "$file.test-editor"
}
jobs_folder_empty() { [[ -d $JOBS && -z $(ls -A "$JOBS") ]]; }
log_has() { grep -qF -- "$1" "$LOG" 2>/dev/null; }
log_lines() { wc -l < "$LOG"; }
log_has_after() { tail -n +"$(($1 + 1))" "$LOG" | grep -qF -- "$2"; }  # LINE TEXT
server_saw() { commands | grep -qx "$1"; }
notified() { grep -F -- "$1" "$OUT/notifications.jsonl" >/dev/null 2>&1; }
versions() { curl -sf "$ORIGIN/_fake/documents/$1/versions"; }
stored_text() { versions "$1" | jq -r "map(select(.version == $2)) | .[0].base64 // empty" | base64 -d; }

expect_commands() {  # EXPECTED... (the document commands only)
  local seen expected
  seen="$(commands | grep -E '^AM_(DNAM|GDOC|EDOC|RDOC|PDOC)$' | tr '\n' ' ')"
  expected="$* "
  [[ $seen == "$expected" ]] || fail "server commands were '$seen', expected '$expected'"
}

# Edits through the editor, closes it and waits for the job to end.
edit_and_close() {  # PATH LINE
  tell_editor "$1" "append $2" "close"
  wait_for 20 "the editor to close" editor_closed
}

# ---------------------------------------------------------------------------------------------
# Scenarios

SESSION="session-one-$(od -An -N6 -tx1 /dev/urandom | tr -d ' \n')"
start_agent "$SESSION" || exit 1

case "$SCENARIO" in
view)
  [[ $(open_document "$SESSION" 1 7) == 0 ]] || fail "the open request was not answered 0"
  wait_for 30 "the editor to open the document" editor_opened || exit 1
  FILE="$(editor_line opened)"
  note "viewing $FILE"
  [[ $FILE == "$SUPPORT/Downloads/"*/Report.txt ]] || fail "the copy is not in Downloads: $FILE"
  [[ $(stat -c %a "$FILE") == 444 ]] || fail "the copy is not read-only: $(stat -c %a "$FILE")"
  [[ $(cat "$FILE") == "The original report." ]] || fail "the copy holds other bytes"
  wait_for 20 "the job folder to go" jobs_folder_empty
  wait_for 10 "the opening notification" notified "Opening document: 'Report.txt'"
  tell_editor "$FILE" close
  wait_for 20 "the editor to close" editor_closed
  expect_commands AM_DNAM AM_GDOC
  [[ -e $FILE ]] || fail "the viewed copy was removed"
  ;;
edit-change)
  [[ $(open_document "$SESSION" 2 7) == 0 ]] || fail "the open request was not answered 0"
  wait_for 30 "the editor to open the document" editor_opened || exit 1
  FILE="$(editor_line opened)"
  note "editing $FILE"
  [[ $(basename "$FILE") == "Report (ODA-0001).txt" ]] || fail "the file is not tagged: $FILE"
  wait_for 20 "the window to be tracked" log_has "OPENED: 'Report (ODA-0001).txt - Test Editor'"
  edit_and_close "$FILE" "A line added in the editor."
  wait_for 30 "the upload" server_saw AM_PDOC
  wait_for 20 "the job folder to go" jobs_folder_empty
  expect_commands AM_DNAM AM_EDOC AM_PDOC
  release="$(requests | jq -r '[.[] | select(.command == "AM_PDOC")][0].query.RELEASE')"
  [[ $release == true ]] || fail "AM_PDOC carried RELEASE=$release"
  expected="$(printf 'The original report.\nA line added in the editor.')"
  [[ $(stored_text 7 1) == "$expected" ]] || fail "the server stored: $(stored_text 7 1)"
  [[ -z $(control GET locks | jq -r '."7" // empty') ]] || fail "the lock was not released"
  wait_for 10 "the saved notification" notified "Document: 'Report.txt' has been saved"
  ;;
edit-unchanged)
  [[ $(open_document "$SESSION" 2 7) == 0 ]] || fail "the open request was not answered 0"
  wait_for 30 "the editor to open the document" editor_opened || exit 1
  FILE="$(editor_line opened)"
  wait_for 20 "the window to be tracked" log_has "OPENED: 'Report (ODA-0001).txt - Test Editor'"
  # Closed as a user would: the window goes.
  if command -v xdotool >/dev/null; then
    xdotool search --name "Report \(ODA-0001\).txt - Test Editor" windowclose ||
      fail "the editor's window was not found on the display"
  else
    tell_editor "$FILE" close
  fi
  wait_for 20 "the editor to close" editor_closed
  wait_for 30 "the release" server_saw AM_RDOC
  wait_for 20 "the job folder to go" jobs_folder_empty
  expect_commands AM_DNAM AM_EDOC AM_RDOC
  log_has "Not uploading - the current checksum is the same as the original checksum" ||
    fail "no unchanged-checksum line in the log"
  [[ $(versions 7 | jq length) == 1 ]] || fail "a new version was stored"
  ;;
locked)
  control POST lock '{"key":"7","owner":"another user"}' >/dev/null || fail "lock not set"
  [[ $(open_document "$SESSION" 2 7) == 0 ]] || fail "the open request was not answered 0"
  wait_for 30 "the locked line" log_has "DOCUMENT LOCKED. The document could not be opened"
  wait_for 20 "the job folder to go" jobs_folder_empty
  wait_for 10 "the lock notification" notified "It is already locked by another user"
  [[ ! -e $TEST_EDITOR_LOG ]] || fail "an editor was started: $(cat "$TEST_EDITOR_LOG")"
  [[ $(control GET locks | jq -r '."7"') == "another user" ]] || fail "the other user's lock changed"
  expect_commands AM_DNAM AM_EDOC AM_RDOC
  ;;
restart | quit-and-resume)
  [[ $(open_document "$SESSION" 2 7) == 0 ]] || fail "the open request was not answered 0"
  wait_for 30 "the editor to open the document" editor_opened || exit 1
  FILE="$(editor_line opened)"
  wait_for 20 "the window to be tracked" log_has "OPENED: 'Report (ODA-0001).txt - Test Editor'"
  wait_for 10 "the tracked state on disk" \
    bash -c "grep -qE '\"documentState\" *: *2' \"$JOBS\"/*/data.json"
  if [[ $SCENARIO == restart ]]; then
    kill -KILL "$AGENT_PID"
    wait "$AGENT_PID" 2>/dev/null
    note "agent killed; the editor ($(editor_pid)) stays open"
  else
    # An orderly quit does not wait for the document: the job stays on disk for the next login.
    kill -TERM "$AGENT_PID"
    agent_gone() { ! kill -0 "$AGENT_PID" 2>/dev/null; }
    wait_for 20 "the agent to quit with a document open" agent_gone || exit 1
    wait "$AGENT_PID" 2>/dev/null
    note "agent quit; the editor ($(editor_pid)) stays open"
    ls "$JOBS"/*/data.json >/dev/null 2>&1 || fail "the job's state went with the quit"
  fi
  AGENT_PID=""
  tell_editor "$FILE" "append Typed while the agent was away."
  wait_for 10 "the edit" grep -q "Typed while the agent was away." "$FILE"
  SESSION2="session-two-$(od -An -N6 -tx1 /dev/urandom | tr -d ' \n')"
  RESTART_LINE="$(log_lines)"
  start_agent "$SESSION2" || exit 1
  wait_for 30 "the reactivation" log_has_after "$RESTART_LINE" "Reactivation mode is 'Tracking'"
  wait_for 20 "the window to be followed again" log_has_after "$RESTART_LINE" \
    "Tracking the following active documents in external applications:-"
  # Still open: nothing is closed or uploaded before the editor goes.
  ! log_has_after "$RESTART_LINE" "CLOSED: " || fail "the open window was taken as closed"
  ! server_saw AM_PDOC || fail "uploaded before the window closed"
  tell_editor "$FILE" close
  wait_for 20 "the editor to close" editor_closed
  wait_for 30 "the upload" server_saw AM_PDOC
  wait_for 20 "the job folder to go" jobs_folder_empty
  cookie="$(requests | jq -r '[.[] | select(.command == "AM_PDOC")][0].cookies.JSESSIONID')"
  [[ $cookie == "$SESSION2" ]] || fail "the upload did not use the new session"
  [[ $(stored_text 7 1) == *"Typed while the agent was away." ]] ||
    fail "the server stored: $(stored_text 7 1)"
  ;;
upload-fails)
  control POST fail '{"command":"AM_PDOC","status":500,"count":-1}' >/dev/null || fail "no fail set"
  [[ $(open_document "$SESSION" 2 7) == 0 ]] || fail "the open request was not answered 0"
  wait_for 30 "the editor to open the document" editor_opened || exit 1
  FILE="$(editor_line opened)"
  wait_for 20 "the window to be tracked" log_has "OPENED: 'Report (ODA-0001).txt - Test Editor'"
  edit_and_close "$FILE" "An edit the server will not take."
  wait_for 60 "the kept-file line" log_has "has been kept at: "
  wait_for 20 "the job folder to go" jobs_folder_empty
  KEPT="$(grep -F "has been kept at: " "$LOG" | tail -n1 | sed 's/.*has been kept at: //')"
  note "kept at $KEPT"
  [[ $KEPT == "$SUPPORT/Unsaved Documents/"* ]] || fail "kept outside the agent's folder: $KEPT"
  [[ $(cat "$KEPT" 2>/dev/null) == *"An edit the server will not take." ]] ||
    fail "the kept file does not hold the edit"
  wait_for 10 "the upload-failed notification" notified "The document could not be uploaded to Orvia"
  ;;
no-application)
  # The page hears 0 "OK" before the job runs; the reason goes to the job's log lines.
  [[ $(open_document "$SESSION" 2 7) == 0 ]] || fail "the open request was not answered 0"
  wait_for 30 "the job to end" log_has "Job completed - cleanup"
  JOB_ID="$(grep -F "NEW JOB CREATED: " "$LOG" | tail -n1 | sed 's/.*NEW JOB CREATED: //')"
  REASON="$(grep -F "Error: Unable to open document: " "$LOG" | tail -n1)"
  note "$REASON"
  [[ $REASON == *"$JOB_ID"*"could not be opened: Report (ODA-0001).txt, "?* ]] ||
    fail "the job's log line gives no reason"
  [[ $REASON == *"terminal"* ]] || fail "the reason does not name the missing terminal"
  wait_for 10 "the failure notification" \
    notified "The document could not be opened due to an error"
  wait_for 10 "the release" server_saw AM_RDOC
  editor_opened && fail "the editor was started"
  ;;
*)
  echo "unknown scenario: $SCENARIO"; exit 2 ;;
esac
check_session_ids_hidden "$SESSION" "${SESSION2:-}"

if ((FAILED)); then
  echo "--- server commands"; commands | tr '\n' ' '; echo
  echo "--- agent output"; tail -n 30 "$OUT/agent.out"
  echo "--- agent log"; tail -n 80 "$LOG" 2>/dev/null
  echo "--- editor log"; cat "$TEST_EDITOR_LOG" 2>/dev/null
  exit 1
fi
echo "PASS: $SCENARIO"
