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
source "$ROOT/tests/support/e2e.sh"
require_built "$AGENT" "$FAKE" "$EDITOR" "$NOTIFIER"
require_tools jq curl

# ---------------------------------------------------------------------------------------------
# Set-up: folders, the editor as default application, the servers

make_agent_home "${QT_QPA_PLATFORM:-xcb}" library/documents/7 library/documents/8
export TEST_EDITOR_LOG="$OUT/editor.log"

printf 'The original report.\n' > "$OUT/library/documents/7/Report.txt"
printf 'Some notes.\n' > "$OUT/library/documents/8/Notes.txt"

set_default_application vis-test-editor "Test Editor" "\"$EDITOR\" %f" text/plain
AGENT_PATH="$PATH"
if [[ $SCENARIO == no-application ]]; then
  # The only application for text files runs in a terminal, and the agent finds no terminal.
  echo "Terminal=true" >> "$XDG_DATA_HOME/applications/vis-test-editor.desktop"
  mkdir -p "$OUT/no-terminal"
  AGENT_PATH="$OUT/no-terminal"
fi

trap end_processes EXIT
start_notification_service
show_other_window
start_fake_server http --root "$OUT/library" --log "$OUT/requests.jsonl"
approve_server "$ORIGIN"

start_agent() {  # SESSION
  launch_agent "$1" PATH="$AGENT_PATH" || return 1
  note "agent $AGENT_PID logged in with session $1, listening on $AGENT_PORT"
}

expect_commands() {  # EXPECTED... (the document commands only)
  local expected="$* "
  [[ $(document_commands) == "$expected" ]] ||
    fail "server commands were '$(document_commands)', expected '$expected'"
}

# ---------------------------------------------------------------------------------------------
# Scenarios

SESSION="$(new_session one)"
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
  type_line "$FILE" "Typed while the agent was away."
  SESSION2="$(new_session two)"
  restart_agent "$SESSION2" || exit 1
  wait_for_reactivation Tracking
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

finish_run
