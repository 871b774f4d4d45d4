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
source "$ROOT/tests/support/e2e.sh"
require_built "$AGENT" "$FAKE" "$EDITOR" "$NOTIFIER"
require_tools jq curl
[[ -n ${WAYLAND_DISPLAY:-} && -z ${DISPLAY:-} ]] || { echo "no Wayland-only desktop"; exit 1; }

# The agent and the editor it starts are Wayland clients of the compositor.
make_agent_home wayland library/documents/7
export TEST_EDITOR_LOG="$OUT/editor.log"
printf 'The original report.\n' > "$OUT/library/documents/7/Report.txt"
set_default_application vis-test-editor "Test Editor" "\"$EDITOR\" $EDITOR_OPTION %f" text/plain

trap end_processes EXIT
start_notification_service
start_fake_server http --root "$OUT/library" --log "$OUT/requests.jsonl"
approve_server "$ORIGIN"

SESSION="$(new_session)"
launch_agent "$SESSION" || exit 1
note "agent $AGENT_PID on $COMPOSITOR ($WAYLAND_DISPLAY), listening on $AGENT_PORT"

status="$(open_document "$SESSION" 2 7)"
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
edit_and_close "$FILE" "A line added on $COMPOSITOR."
wait_for 30 "the close" log_has "CLOSED: '$SEEN' has been closed in application"
wait_for 30 "the upload" server_saw AM_PDOC
wait_for 20 "the job folder to go" jobs_folder_empty
seen="$(document_commands)"
[[ $seen == "AM_DNAM AM_EDOC AM_PDOC " ]] || fail "server commands were '$seen'"
expected="$(printf 'The original report.\nA line added on %s.' "$COMPOSITOR")"
[[ $(stored_text 7 1) == "$expected" ]] || fail "the server stored: $(stored_text 7 1)"
check_session_ids_hidden "$SESSION"

finish_run
