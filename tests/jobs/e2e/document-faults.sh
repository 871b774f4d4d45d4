#!/usr/bin/env bash
# Fault runs of the built agent with document jobs against the demo Orvia server: the agent
# killed at each state an edit job leaves on disk and started again, the server hanging on or
# dropping an upload, the disk full during a download and an upload, the Downloads folder not
# writable and the logs folder deleted while the agent runs. Each says what was kept.
#
#   document-faults.sh SCENARIO AGENT FAKE_SERVER TEST_EDITOR NOTIFICATION_SERVICE OUT
#
# SCENARIO (what must be kept):
#   kill-downloading  killed while the edit download is under way (state written, no item):
#                     the next login releases the lock the download took
#   kill-pending      killed before the application showed the document (1 Pending): the
#                     window that shows later is followed by the next agent, the edit uploaded
#   kill-tracking-closed  killed while the window is open (2 Tracking), the window closed
#                     before the next start: the next agent uploads the edit made meanwhile
#   kill-closed       killed while uploading after the window closed (3 Closed): the next
#                     agent uploads the edit, the lock is released
#   kill-timed-out    killed while releasing the lock of a document no window showed
#                     (4 Timed-out): the next agent releases it, the file unchanged
#   upload-hangs      every upload attempt hangs: the edit is kept below "Unsaved Documents",
#                     the lock released, nothing stored
#   upload-dropped    the first upload's connection drops: the retry stores the edit once
#   disk-full-download  the Jobs folder's disk fills during the edit download: no partial file
#                     left, the lock released, the agent goes on serving
#   disk-full-upload  the data folder's disk is full when the upload is refused: the edit is
#                     kept all the same, the lock released
#   downloads-readonly  a view into a Downloads folder that cannot be written: the failure
#                     notified, nothing left, the agent goes on serving
#   logs-deleted      the Logs folder deleted while the agent runs: the next lines go into a
#                     new log.txt
# The disk scenarios mount small file systems in a private mount namespace: they need root
# (exit 77 otherwise). Runs itself under scripts/with-desktop. Waits only on conditions, each
# with a deadline.
set -uo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
ROOT="$(cd "$HERE/../../.." && pwd)"
SCENARIO="$1"
case "$SCENARIO" in
disk-full-download | disk-full-upload | downloads-readonly)
  if [[ ${VIS_FAULT_NAMESPACE:-} != 1 ]]; then
    if [[ $EUID -ne 0 ]] || ! unshare --mount --propagation private true 2>/dev/null; then
      echo "skipped: $SCENARIO mounts small file systems and needs root (a private mount namespace)"
      exit 77
    fi
    VIS_FAULT_NAMESPACE=1 exec unshare --mount --propagation private "$0" "$@"
  fi
  ;;
esac
if [[ ${VIS_FAULT_E2E_DESKTOP:-} != 1 ]]; then
  VIS_FAULT_E2E_DESKTOP=1 exec "$ROOT/scripts/with-desktop" "$0" "$@"
fi
AGENT="$2" FAKE="$3" EDITOR="$4" NOTIFIER="$5" OUT="$6"
source "$ROOT/tests/support/e2e.sh"
require_built "$AGENT" "$FAKE" "$EDITOR" "$NOTIFIER"
require_tools jq curl

# ---------------------------------------------------------------------------------------------
# Set-up: folders, the default application of text files, the servers

make_agent_home "${QT_QPA_PLATFORM:-xcb}" bin library/documents/7 library/documents/8
export TEST_EDITOR_LOG="$OUT/editor.log"
# A hung upload fails after a few seconds instead of half a minute.
[[ $SCENARIO == upload-hangs ]] && export ORVIA_AGENT_STALL_SECONDS=2
UNSAVED="$SUPPORT/Unsaved Documents"
mkdir -p "$SUPPORT"

printf 'The original report.\n' > "$OUT/library/documents/7/Report.txt"
printf 'Some notes.\n' > "$OUT/library/documents/8/Notes.txt"

# The default application: the test editor, or one that takes its time to show the document
# (it notes the file and shows nothing; the test starts the editor on it later).
cat > "$OUT/bin/late-editor" <<SCRIPT
#!/bin/sh
echo "\$1" >> "$OUT/late-editor.log"
SCRIPT
chmod +x "$OUT/bin/late-editor"
case "$SCENARIO" in
kill-pending | kill-timed-out) DEFAULT_APP="$OUT/bin/late-editor" ;;
*) DEFAULT_APP="$EDITOR" ;;
esac
set_default_application vis-test-editor "Test Editor" "\"$DEFAULT_APP\" %f" text/plain

trap end_processes EXIT
start_notification_service
show_other_window
start_fake_server http --root "$OUT/library" --log "$OUT/requests.jsonl"
approve_server "$ORIGIN"

lock_of() { control GET locks | jq -r --arg k "$1" '.[$k] // empty'; }
version_count() { versions "$1" | jq length; }
hanging() { [[ $(control GET fault | jq .hanging) -ge 1 ]]; }
# Releases the held requests and waits until the server has answered them.
release_faults() {
  control DELETE fault >/dev/null
  none_hanging() { [[ $(control GET fault | jq .hanging) == 0 ]]; }
  wait_for 10 "the held requests to end" none_hanging
}
faults_taken() { control GET fault | jq .taken; }

SESSIONS=()
start_agent() {  # SESSION
  SESSIONS+=("$1")
  launch_agent "$1" || return 1
  note "agent $AGENT_PID logged in, listening on $AGENT_PORT"
}
kill_agent() {
  kill -KILL "$AGENT_PID"
  wait "$AGENT_PID" 2>/dev/null
  note "agent $AGENT_PID killed"
  AGENT_PID=""
}

open_or_fail() {  # SESSION ACCESS DOCUMENT
  [[ $(open_document "$@") == 0 ]] || fail "the open request was not answered 0"
}
late_editor_asked() { [[ -s $OUT/late-editor.log ]]; }

job_file() { local file; for file in "$JOBS"/*/data.json; do [[ -f $file ]] && echo "$file"; done; }
# The documentState of the job's state file, "none" while it has no item.
job_in_state() {  # STATE
  local file
  file="$(job_file)"
  [[ -n $file && $(jq -r '.documentManagerItem.documentState // "none"' "$file") == "$1" ]]
}
kept_file() { grep -F "has been kept at: " "$LOG" | tail -n1 | sed 's/.*has been kept at: //'; }

# Opens document 7 for editing and waits until the editor shows it and the agent follows it.
edit_report() {  # SESSION
  open_or_fail "$1" 2 7
  wait_for 30 "the editor to open the document" editor_opened || return 1
  FILE="$(editor_line opened)"
  wait_for 20 "the window to be tracked" log_has "OPENED: 'Report (ODA-0001).txt - Test Editor'"
}
expect_released() {
  [[ -z $(lock_of 7) ]] || fail "the lock of document 7 is still held by $(lock_of 7)"
}
expect_kept() {  # TEXT: the last kept copy holds the edit
  local kept
  kept="$(kept_file)"
  note "kept at $kept"
  [[ $kept == "$UNSAVED/"* ]] || fail "kept outside the agent's folder: '$kept'"
  [[ $(cat "$kept" 2>/dev/null) == *"$1" ]] || fail "the kept file does not hold the edit"
}

# A small file system of SIZE at FOLDER (made empty), inside this run's mount namespace.
mount_small() {  # SIZE FOLDER [OPTIONS]
  mkdir -p "$2" && mount -t tmpfs -o "size=$1,mode=0755${3:+,$3}" tmpfs "$2" ||
    { echo "cannot mount a file system at $2"; exit 1; }
}
# Fills the file system of FOLDER to the last block.
fill_disk() {  # FOLDER
  dd if=/dev/zero of="$1/filler" bs=64k 2>/dev/null
  dd if=/dev/zero of="$1/filler-small" bs=1k 2>/dev/null
  [[ $(df --output=avail -k "$1" | tail -n1 | tr -d ' ') -eq 0 ]] || fail "$1 is not full"
}

# ---------------------------------------------------------------------------------------------
# Scenarios

SESSION="$(new_session one)"
case "$SCENARIO" in
disk-full-download)
  # The Jobs folder holds 256 KiB; the document is 2 MiB.
  mount_small 256k "$JOBS"
  head -c $((2 * 1024 * 1024)) /dev/urandom > "$OUT/big.bin"
  curl -sf -X PUT -H 'Content-Type: application/octet-stream' --data-binary "@$OUT/big.bin" "$ORIGIN/_fake/documents/7?name=Report.txt" >/dev/null
  ;;
disk-full-upload)
  # The whole data folder on a small disk, the logs beside it on the run's own disk.
  mount_small 1m "$SUPPORT"
  mkdir -p "$OUT/logs" "$SUPPORT/Logs" && mount --bind "$OUT/logs" "$SUPPORT/Logs" ||
    { echo "cannot bind the logs folder"; exit 1; }
  ;;
downloads-readonly)
  mount_small 1m "$SUPPORT/Downloads" ro
  ;;
esac
start_agent "$SESSION" || exit 1

case "$SCENARIO" in
kill-downloading)
  # The server took the lock for the agent's user, and its answer never comes.
  control POST lock '{"key":"7","owner":"user:3"}' >/dev/null || fail "lock not set"
  control POST fault '{"command":"AM_EDOC","mode":"hang"}' >/dev/null || fail "no fault set"
  open_or_fail "$SESSION" 2 7
  wait_for 30 "the download to hang" hanging || exit 1
  wait_for 10 "the job's state on disk" job_in_state none || exit 1
  kill_agent
  release_faults
  control DELETE requests >/dev/null
  restart_agent "$(new_session two)" || exit 1
  wait_for 30 "the job to release its lock" log_has_after "$RESTART_LINE" \
    "The reactivated document job has no document state: releasing its lock"
  wait_for 20 "the job folder to go" jobs_folder_empty
  expect_released
  [[ $(document_commands) == "AM_RDOC " ]] || fail "after the restart: '$(document_commands)'"
  [[ ! -e $TEST_EDITOR_LOG ]] || fail "an editor was started"
  ;;
kill-pending)
  open_or_fail "$SESSION" 2 7
  wait_for 30 "the application to be asked" late_editor_asked || exit 1
  FILE="$(tail -n1 "$OUT/late-editor.log")"
  wait_for 10 "the pending state on disk" job_in_state 1 || exit 1
  kill_agent
  # The application shows the document at last, and the user types, with no agent running.
  "$EDITOR" "$FILE" 2>"$OUT/editor.err" &
  PIDS+=("$!")
  wait_for 20 "the editor to open the document" editor_opened || exit 1
  type_line "$FILE" "Typed while the agent was away."
  SESSION2="$(new_session two)"
  restart_agent "$SESSION2" || exit 1
  wait_for_reactivation Pending
  wait_for 20 "the window to be followed" log_has_after "$RESTART_LINE" \
    "OPENED: 'Report (ODA-0001).txt - Test Editor'"
  ! server_saw AM_PDOC || fail "uploaded before the window closed"
  tell_editor "$FILE" close
  wait_for 20 "the editor to close" editor_closed
  wait_for 30 "the upload" server_saw AM_PDOC
  wait_for 20 "the job folder to go" jobs_folder_empty
  [[ $(stored_text 7 1) == *"Typed while the agent was away." ]] ||
    fail "the server stored: $(stored_text 7 1)"
  cookie="$(requests | jq -r '[.[] | select(.command == "AM_PDOC")][0].cookies.JSESSIONID')"
  [[ $cookie == "$SESSION2" ]] || fail "the upload did not use the new session"
  expect_released
  ;;
kill-tracking-closed)
  edit_report "$SESSION" || exit 1
  wait_for 10 "the tracked state on disk" job_in_state 2 || exit 1
  kill_agent
  edit_and_close "$FILE" "Typed and closed while the agent was away."
  restart_agent "$(new_session two)" || exit 1
  wait_for_reactivation Tracking
  wait_for 30 "the upload" log_has_after "$RESTART_LINE" "Upload successful - job is complete"
  wait_for 20 "the job folder to go" jobs_folder_empty
  [[ $(stored_text 7 1) == *"Typed and closed while the agent was away." ]] ||
    fail "the server stored: $(stored_text 7 1)"
  expect_released
  ;;
kill-closed)
  control POST fault '{"command":"AM_PDOC","mode":"hang"}' >/dev/null || fail "no fault set"
  edit_report "$SESSION" || exit 1
  edit_and_close "$FILE" "Saved just before the agent went."
  wait_for 30 "the upload to hang" hanging || exit 1
  wait_for 10 "the closed state on disk" job_in_state 3 || exit 1
  kill_agent
  release_faults
  [[ $(version_count 7) == 1 ]] || fail "the hung upload was stored"
  restart_agent "$(new_session two)" || exit 1
  wait_for_reactivation Closed
  wait_for 30 "the upload" log_has_after "$RESTART_LINE" "Upload successful - job is complete"
  wait_for 20 "the job folder to go" jobs_folder_empty
  [[ $(version_count 7) == 2 ]] || fail "$(($(version_count 7) - 1)) versions stored, not 1"
  [[ $(stored_text 7 1) == *"Saved just before the agent went." ]] ||
    fail "the server stored: $(stored_text 7 1)"
  expect_released
  ;;
kill-timed-out)
  open_or_fail "$SESSION" 2 7
  wait_for 30 "the application to be asked" late_editor_asked || exit 1
  wait_for 10 "the pending state on disk" job_in_state 1 || exit 1
  kill_agent
  # The agent stays away for longer than a document may take to show.
  STATE="$(job_file)"
  jq '.documentManagerItem.registeredDate |= (fromdateiso8601 - 600 | todateiso8601)' "$STATE" > "$OUT/state.json" &&
    mv "$OUT/state.json" "$STATE" || fail "cannot age the job's state"
  control POST fault '{"command":"AM_RDOC","mode":"hang"}' >/dev/null || fail "no fault set"
  start_agent "$(new_session two)" || exit 1
  wait_for 30 "the release to hang" hanging || exit 1
  wait_for 10 "the timed-out state on disk" job_in_state 4 || exit 1
  kill_agent
  release_faults
  control DELETE requests >/dev/null
  [[ -n $(lock_of 7) ]] || fail "the lock went with the hung release"
  restart_agent "$(new_session three)" || exit 1
  wait_for_reactivation Timed-out
  wait_for 30 "the release" log_has_after "$RESTART_LINE" "Document unlocked"
  wait_for 20 "the job folder to go" jobs_folder_empty
  [[ $(document_commands) == "AM_RDOC " ]] || fail "after the restart: '$(document_commands)'"
  [[ $(version_count 7) == 1 ]] || fail "an unchanged document was stored"
  expect_released
  ;;
upload-hangs)
  control POST fault '{"command":"AM_PDOC","mode":"hang"}' >/dev/null || fail "no fault set"
  edit_report "$SESSION" || exit 1
  edit_and_close "$FILE" "An edit the server never answers."
  wait_for 90 "the kept-file line" log_has "has been kept at: "
  wait_for 20 "the job folder to go" jobs_folder_empty
  note "$(faults_taken) upload attempts hung"
  [[ $(faults_taken) -ge 2 ]] || fail "the hung upload was not tried again"
  release_faults
  expect_kept "An edit the server never answers."
  [[ $(version_count 7) == 1 ]] || fail "a hung upload was stored"
  wait_for 10 "the release" server_saw AM_RDOC
  expect_released
  wait_for 10 "the upload-failed notification" notified "The document could not be uploaded to Orvia"
  ;;
upload-dropped)
  control POST fault '{"command":"AM_PDOC","mode":"drop","count":1}' >/dev/null || fail "no fault set"
  edit_report "$SESSION" || exit 1
  edit_and_close "$FILE" "An edit whose first upload is cut off."
  wait_for 30 "the upload" log_has "Upload successful - job is complete"
  wait_for 20 "the job folder to go" jobs_folder_empty
  log_has "Upload attempt 1 failed, trying again: " || fail "no retry line"
  [[ $(faults_taken) == 1 ]] || fail "the dropped connection was not the first upload"
  [[ $(version_count 7) == 2 ]] || fail "$(($(version_count 7) - 1)) versions stored, not 1"
  [[ $(stored_text 7 1) == *"An edit whose first upload is cut off." ]] ||
    fail "the server stored: $(stored_text 7 1)"
  [[ ! -e $UNSAVED ]] || fail "an uploaded edit was kept as unsaved"
  expect_released
  ;;
disk-full-download)
  open_or_fail "$SESSION" 2 7
  wait_for 30 "the job to end" log_has "Job completed - cleanup"
  wait_for 20 "the job folder to go" jobs_folder_empty
  note "$(grep -F "Error: Unable to open document: " "$LOG" | tail -n1)"
  wait_for 10 "the failure notification" notified "The document could not be opened due to an error"
  [[ -z $(find "$JOBS" -type f) ]] || fail "files left in Jobs: $(find "$JOBS" -type f)"
  [[ $(df --output=used -k "$JOBS" | tail -n1 | tr -d ' ') -lt 64 ]] || fail "space left taken"
  wait_for 10 "the release" server_saw AM_RDOC
  expect_released
  ! editor_opened || fail "an editor was started on a partial file"
  # The agent goes on: a small document opens for editing on the same disk.
  open_or_fail "$SESSION" 2 8
  wait_for 30 "the editor to open the next document" editor_opened
  ;;
disk-full-upload)
  control POST fail '{"command":"AM_PDOC","status":500,"count":-1}' >/dev/null || fail "no fail set"
  edit_report "$SESSION" || exit 1
  type_line "$FILE" "An edit made before the disk filled."
  fill_disk "$SUPPORT"
  # The editor's control file would not fit on the disk any more.
  kill -TERM "$(editor_pid)"
  wait_for 20 "the editor to close" editor_closed
  wait_for 30 "the job to end" log_has "Job completed - cleanup"
  wait_for 10 "the release" server_saw AM_RDOC
  expect_released
  expect_kept "An edit made before the disk filled."
  ;;
downloads-readonly)
  open_or_fail "$SESSION" 1 7
  wait_for 30 "the job to end" log_has "Job completed - cleanup"
  wait_for 20 "the job folder to go" jobs_folder_empty
  wait_for 10 "the failure notification" notified "The document could not be opened due to an error"
  ! editor_opened || fail "an editor was started"
  [[ -z $(ls -A "$SUPPORT/Downloads") ]] || fail "something was written into Downloads"
  # The agent goes on: the next request is answered and its job runs.
  open_or_fail "$SESSION" 1 8
  wait_for 30 "the second job" bash -c "[[ \$(grep -cF 'Job completed - cleanup' '$LOG') -ge 2 ]]"
  ;;
logs-deleted)
  wait_for 10 "the first log lines" log_has "Login URI received"
  rm -rf "$SUPPORT/Logs"
  open_or_fail "$SESSION" 1 7
  wait_for 30 "the editor to open the document" editor_opened
  wait_for 20 "a new log" log_has "NEW JOB CREATED: "
  ! log_has "Login URI received" || fail "the new log holds the deleted lines"
  wait_for 20 "the job's lines" log_has "Job completed - cleanup"
  [[ $(head -c 4 "$LOG") == "Mac " ]] || fail "the new log does not start with a whole line"
  note "$(log_lines) lines in the new log"
  ;;
*)
  echo "unknown scenario: $SCENARIO"; exit 2 ;;
esac
check_session_ids_hidden "${SESSIONS[@]}"

show_faults() { echo "--- faults"; control GET fault; }
finish_run show_faults
