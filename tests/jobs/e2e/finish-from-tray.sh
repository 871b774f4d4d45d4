#!/usr/bin/env bash
# End-to-end run of the user's word: an editor that keeps nothing open, on a desktop whose
# windows the agent cannot all see (a Wayland session: only XWayland's windows reach it), so no
# window source shows the document. The agent keeps the document open for editing, the tray
# lists it and shows its save as "changed", and "Finish editing" in the tray uploads it and
# releases the lock. The tray is a stand-in StatusNotifierWatcher on the private session bus;
# the menu is read and clicked over D-Bus as a desktop's tray would.
#
#   finish-from-tray.sh SCENARIO AGENT FAKE_SERVER TEST_EDITOR NOTIFICATION_SERVICE TRAY_HOST OUT
#
# SCENARIO: tray (finished in the tray menu) | notification (with the notification's button) |
#           restart (the agent quits while the document is held and takes it up at its next
#           login, where it is finished in the tray)
# Runs itself under scripts/with-desktop. Waits only on conditions, each with a deadline.
set -uo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
ROOT="$(cd "$HERE/../../.." && pwd)"
if [[ ${VIS_FINISH_E2E_DESKTOP:-} != 1 ]]; then
  VIS_FINISH_E2E_DESKTOP=1 exec "$ROOT/scripts/with-desktop" "$0" "$@"
fi
SCENARIO="$1" AGENT="$2" FAKE="$3" EDITOR="$4" NOTIFIER="$5" TRAY="$6" OUT="$7"
source "$ROOT/tests/support/e2e.sh"
require_built "$AGENT" "$FAKE" "$EDITOR" "$NOTIFIER" "$TRAY"
require_tools jq curl

make_agent_home xcb bin library/documents/7
OPENED="$OUT/opened.log"

printf 'The original report.\n' > "$OUT/library/documents/7/Report.txt"

# The editor reads the file and keeps nothing open: no window, no open file, no lock file.
cat > "$OUT/bin/quiet-editor" <<SCRIPT
#!/bin/sh
cat "\$1" > /dev/null && echo "opened \$\$ \$1" >> "$OPENED"
SCRIPT
chmod +x "$OUT/bin/quiet-editor"
set_default_application vis-quiet-editor "Quiet Editor" "\"$OUT/bin/quiet-editor\" %f" text/plain

trap end_processes EXIT
start_notification_service >/dev/null
# The tray is there before the agent starts: the agent looks for one once, at its start.
"$TRAY" --log "$OUT/tray.log" >"$OUT/tray.out" 2>"$OUT/tray.err" &
PIDS+=("$!")
tray_ready() { grep -qx READY "$OUT/tray.out"; }
wait_for 30 "the stand-in tray" tray_ready || { cat "$OUT/tray.err"; exit 1; }

# Another program's window, so that the agent sees the X server at work.
show_other_window

start_fake_server http --root "$OUT/library" --log "$OUT/requests.jsonl"
approve_server "$ORIGIN"

tray_lists() { "$TRAY" --labels 2>/dev/null | grep -qF -- "$1"; }
tray_tip_has() { "$TRAY" --tooltip 2>/dev/null | grep -qF -- "$1"; }
editor_started() { [[ -s $OPENED ]]; }
opened_file() { awk '{ $1 = ""; $2 = ""; sub(/^  /, ""); print; exit }' "$OPENED"; }

start_agent() {  # SESSION
  local items_before
  items_before="$(grep -c registered "$OUT/tray.log" 2>/dev/null)"
  # A Wayland session: native windows are not the agent's to see.
  launch_agent "$1" XDG_SESSION_TYPE=wayland || return 1
  icon_registered() { [[ $(grep -c registered "$OUT/tray.log") -gt $items_before ]]; }
  wait_for 20 "the agent's tray icon" icon_registered || return 1
  wait_for 20 "the connection in the tray" tray_lists "$ORIGIN/orvia/automationmanager, user 3"
}

# The document waits for the user's word: held, listed in the tray, saved as "changed".
expect_held() {  # SINCE_LINE
  wait_for 40 "the document to be held on the user's word" \
    log_has_after "$1" "HELD: 'Report (ODA-0001)'" || return 1
  wait_for 20 "the document in the tray" tray_lists "Report.txt (editing): "
}

# Saved as many editors save: a new file renamed over the old one.
save() {  # TEXT
  printf '%s\n' "$1" > "$FILE.new" && mv "$FILE.new" "$FILE"
}

# Finished, the document is uploaded with the lock's release and leaves the tray.
expect_uploaded() {  # TEXT SESSION
  wait_for 30 "the upload" server_saw AM_PDOC || return 1
  wait_for 20 "the job folder to go" jobs_folder_empty
  local release cookie
  release="$(requests | jq -r '[.[] | select(.command == "AM_PDOC")][0].query.RELEASE')"
  [[ $release == true ]] || fail "AM_PDOC carried RELEASE=$release"
  cookie="$(requests | jq -r '[.[] | select(.command == "AM_PDOC")][0].cookies.JSESSIONID')"
  [[ $cookie == "$2" ]] || fail "the upload used the session $cookie"
  [[ $(stored_text 7 1) == "$1" ]] || fail "the server stored: $(stored_text 7 1)"
  [[ -z $(control GET locks | jq -r '."7" // empty') ]] || fail "the lock was not released"
  log_has "FINISHED: 'Report (ODA-0001)' - the user has finished editing it" || fail "no FINISHED line"
  ! log_has "TIMED-OUT" || fail "the document timed out"
  wait_for 10 "the saved notification" notified "Document: 'Report.txt' has been saved"
  gone() { ! tray_lists "Report.txt"; }
  wait_for 10 "the document to leave the tray" gone
}

SESSION="$(new_session)"
start_agent "$SESSION" || exit 1
status="$(open_document "$SESSION" 2 7)"
[[ $status == 0 ]] || fail "the open request was answered $status"
wait_for 30 "the editor to be started" editor_started || exit 1
FILE="$(opened_file)"
note "editing $FILE"
[[ $(basename "$FILE") == "Report (ODA-0001).txt" ]] || fail "the file is not tagged: $FILE"
expect_held 0 || exit 1
wait_for 10 "the open document's menu" tray_lists "Report.txt (editing): open > Finish editing"
wait_for 10 "the Finish editing notification" notified "'Report.txt' is open for editing"
EDITED="$(printf 'The original report.\nWritten where no window shows it.')"

case "$SCENARIO" in
tray)
  save "$EDITED"
  wait_for 20 "the save to show as changed" tray_lists "Report.txt (editing): changed > Finish editing"
  wait_for 10 "the tool tip's summary" tray_tip_has "1 document open for editing (1 changed)"
  ! server_saw AM_PDOC || fail "uploaded before the user finished"
  "$TRAY" --click "Report.txt (editing)" "Finish editing" || fail "Finish editing could not be clicked"
  expect_uploaded "$EDITED" "$SESSION"
  seen="$(document_commands)"
  [[ $seen == "AM_DNAM AM_EDOC AM_PDOC " ]] || fail "server commands were '$seen'"
  ;;
notification)
  save "$EDITED"
  wait_for 20 "the save to show as changed" tray_lists "Report.txt (editing): changed"
  ID="$(jq -r 'select(.method == "Notify" and (.body | contains("is open for editing"))) | .id' \
    "$OUT/notifications.jsonl" | tail -n1)"
  "$NOTIFIER" --invoke "$ID" finish || fail "the notification's button could not be pressed"
  expect_uploaded "$EDITED" "$SESSION"
  ;;
restart)
  # An orderly quit (not the menu's) does not wait for the document: its job stays on disk.
  kill -TERM "$AGENT_PID"
  agent_gone() { ! kill -0 "$AGENT_PID" 2>/dev/null; }
  wait_for 20 "the agent to quit" agent_gone || exit 1
  wait "$AGENT_PID" 2>/dev/null
  AGENT_PID=""
  save "$EDITED"
  SESSION2="$(new_session)"
  restart_agent "$SESSION2" || exit 1
  expect_held "$RESTART_LINE" || exit 1
  # Saved while the agent was away: changed from the start.
  wait_for 20 "the save to show as changed" tray_lists "Report.txt (editing): changed"
  "$TRAY" --click "Report.txt (editing)" "Finish editing" || fail "Finish editing could not be clicked"
  expect_uploaded "$EDITED" "$SESSION2"
  ;;
*)
  echo "unknown scenario: $SCENARIO"; exit 2 ;;
esac
check_session_ids_hidden "$SESSION" ${SESSION2:+"$SESSION2"}

show_tray() { echo "--- tray"; "$TRAY" --labels; "$TRAY" --tooltip; }
finish_run show_tray
