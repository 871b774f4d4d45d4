#!/usr/bin/env bash
# End-to-end run of the user's word: an editor that keeps nothing open, on a desktop whose
# windows the agent cannot all see (a Wayland session: only XWayland's windows reach it), so no
# window source shows the document. The agent keeps the document open for editing, the tray
# lists it and shows its save as "changed", and "Finish editing" in the tray uploads it and
# releases the lock. The tray is a stand-in StatusNotifierWatcher on the private session bus;
# the menu is read and clicked over D-Bus as a desktop's tray would.
#
#   finish-from-tray.sh AGENT FAKE_SERVER TEST_EDITOR NOTIFICATION_SERVICE TRAY_HOST OUT
#
# Runs itself under scripts/with-desktop. Waits only on conditions, each with a deadline.
set -uo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
ROOT="$(cd "$HERE/../../.." && pwd)"
if [[ ${VIS_FINISH_E2E_DESKTOP:-} != 1 ]]; then
  VIS_FINISH_E2E_DESKTOP=1 exec "$ROOT/scripts/with-desktop" "$0" "$@"
fi
AGENT="$1" FAKE="$2" EDITOR="$3" NOTIFIER="$4" TRAY="$5" OUT="$6"
for program in "$AGENT" "$FAKE" "$EDITOR" "$NOTIFIER" "$TRAY"; do
  [[ -x $program ]] || { echo "not built: $program"; exit 1; }
done
command -v jq >/dev/null || { echo "skipped: jq is not installed"; exit 77; }
command -v curl >/dev/null || { echo "skipped: curl is not installed"; exit 77; }

FAILED=0
fail() { echo "FAIL: $*"; FAILED=1; }
note() { echo "-- $*"; }

rm -rf "$OUT"
mkdir -p "$OUT"/{home,data,config,runtime,bin,library/documents/7}
chmod 700 "$OUT/runtime"
export HOME="$OUT/home" XDG_DATA_HOME="$OUT/data" XDG_CONFIG_HOME="$OUT/config"
export XDG_RUNTIME_DIR="$OUT/runtime" QT_QPA_PLATFORM=xcb
SUPPORT="$XDG_DATA_HOME/Varn International Software/Orvia Desktop Agent"
LOG="$SUPPORT/Logs/log.txt"
JOBS="$SUPPORT/Jobs"
OPENED="$OUT/opened.log"

printf 'The original report.\n' > "$OUT/library/documents/7/Report.txt"

# The editor reads the file and keeps nothing open: no window, no open file, no lock file.
cat > "$OUT/bin/quiet-editor" <<SCRIPT
#!/bin/sh
cat "\$1" > /dev/null && echo "opened \$\$ \$1" >> "$OPENED"
SCRIPT
chmod +x "$OUT/bin/quiet-editor"
mkdir -p "$XDG_DATA_HOME/applications"
cat > "$XDG_DATA_HOME/applications/vis-quiet-editor.desktop" <<ENTRY
[Desktop Entry]
Type=Application
Name=Quiet Editor
Exec="$OUT/bin/quiet-editor" %f
MimeType=text/plain;
NoDisplay=true
ENTRY
cat > "$XDG_CONFIG_HOME/mimeapps.list" <<LIST
[Default Applications]
text/plain=vis-quiet-editor.desktop
LIST

PIDS=()
AGENT_PID=""
cleanup() {
  [[ -n $AGENT_PID ]] && kill "$AGENT_PID" 2>/dev/null
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${PIDS[@]}" $AGENT_PID; do wait "$pid" 2>/dev/null; done
}
trap cleanup EXIT
source "$ROOT/tests/support/e2e.sh"

"$NOTIFIER" --log "$OUT/notifications.jsonl" >/dev/null 2>"$OUT/notifier.err" &
PIDS+=("$!")
# The tray is there before the agent starts: the agent looks for one once, at its start.
"$TRAY" --log "$OUT/tray.log" >"$OUT/tray.out" 2>"$OUT/tray.err" &
PIDS+=("$!")
tray_ready() { grep -qx READY "$OUT/tray.out"; }
wait_for 30 "the stand-in tray" tray_ready || { cat "$OUT/tray.err"; exit 1; }

# Another program's window, so that the agent sees the X server at work.
mkdir -p "$OUT/desk"
printf 'elsewhere\n' > "$OUT/desk/Elsewhere.txt"
"$EDITOR" "$OUT/desk/Elsewhere.txt" 2>"$OUT/bystander.err" &
PIDS+=("$!")

start_fake_server http --root "$OUT/library" --log "$OUT/requests.jsonl"
approve_server "$ORIGIN"

control() { curl -sf -X "$1" -H 'Content-Type: application/json' --data "${3:-{\}}" "$ORIGIN/_fake/$2"; }
requests() { curl -sf "$ORIGIN/_fake/requests"; }
commands() { requests | jq -r '.[] | select(.command != null and .command != "") | .command'; }
server_saw() { commands | grep -qx "$1"; }
versions() { curl -sf "$ORIGIN/_fake/documents/$1/versions"; }
stored_text() { versions "$1" | jq -r "map(select(.version == $2)) | .[0].base64 // empty" | base64 -d; }
log_has() { grep -qF -- "$1" "$LOG" 2>/dev/null; }
notified() { grep -F -- "$1" "$OUT/notifications.jsonl" >/dev/null 2>&1; }
tray_lists() { "$TRAY" --labels 2>/dev/null | grep -qF -- "$1"; }
tray_tip_has() { "$TRAY" --tooltip 2>/dev/null | grep -qF -- "$1"; }
jobs_folder_empty() { [[ -d $JOBS && -z $(ls -A "$JOBS") ]]; }
editor_started() { [[ -s $OPENED ]]; }
opened_file() { awk '{ $1 = ""; $2 = ""; sub(/^  /, ""); print; exit }' "$OPENED"; }

SESSION="session-$(od -An -N6 -tx1 /dev/urandom | tr -d ' \n')"
url="$(jq -rn --arg u "$ORIGIN/orvia/automationmanager" '$u|@uri')"
URI="varnorvia://Command/AM/Login?url=$url&sessionId=$(b64 "$SESSION")&userId=3&domainId=7"
URI+="&domainProfileId=1&languageId=1&browserName=Test&browserVersion=1"
# A Wayland session: native windows are not the agent's to see.
XDG_SESSION_TYPE=wayland "$AGENT" "$URI" >>"$OUT/agent.out" 2>&1 &
AGENT_PID=$!
port_reported() { curl -sf "$ORIGIN/_fake/ports" | jq -e 'map(select(. > 0)) | length > 0' >/dev/null; }
wait_for 60 "the agent to report its port" port_reported || exit 1
PORT="$(curl -sf "$ORIGIN/_fake/ports" | jq -r 'map(select(. > 0)) | last')"
wait_for 20 "the agent's tray icon" grep -q registered "$OUT/tray.log" || exit 1
wait_for 20 "the connection in the tray" tray_lists "$ORIGIN/orvia/automationmanager, user 3" ||
  "$TRAY" --labels

body="$(jq -cn --arg s "$SESSION" \
  '{type:"OPENDOCUMENT",sessionId:$s,domainId:7,source:"DOCLIB",accessType:2,documentId:7}')"
status="$(curl -sf -X POST -H 'Content-Type: application/json' --data "$body" \
  "http://127.0.0.1:$PORT/" | tee -a "$OUT/answers.jsonl" | jq -r '.statusCode')"
[[ $status == 0 ]] || fail "the open request was answered $status"
wait_for 30 "the editor to be started" editor_started || exit 1
FILE="$(opened_file)"
note "editing $FILE"
[[ $(basename "$FILE") == "Report (ODA-0001).txt" ]] || fail "the file is not tagged: $FILE"

wait_for 40 "the document to be held on the user's word" log_has "HELD: 'Report (ODA-0001)'" || exit 1
wait_for 20 "the document open in the tray" tray_lists "Report.txt (editing): open > Finish editing"
wait_for 10 "the Finish editing notification" notified "'Report.txt' is open for editing"

# Saved as many editors save: a new file renamed over the old one.
printf 'The original report.\nWritten where no window shows it.\n' > "$FILE.new"
mv "$FILE.new" "$FILE"
wait_for 20 "the save to show as changed" tray_lists "Report.txt (editing): changed > Finish editing"
wait_for 10 "the tool tip's summary" tray_tip_has "1 document open for editing (1 changed)"
! server_saw AM_PDOC || fail "uploaded before the user finished"
! log_has "TIMED-OUT" || fail "the document timed out"

"$TRAY" --click "Report.txt (editing)" "Finish editing" || fail "Finish editing could not be clicked"
wait_for 30 "the upload" server_saw AM_PDOC
wait_for 20 "the job folder to go" jobs_folder_empty
seen="$(commands | grep -E '^AM_(DNAM|GDOC|EDOC|RDOC|PDOC)$' | tr '\n' ' ')"
[[ $seen == "AM_DNAM AM_EDOC AM_PDOC " ]] || fail "server commands were '$seen'"
release="$(requests | jq -r '[.[] | select(.command == "AM_PDOC")][0].query.RELEASE')"
[[ $release == true ]] || fail "AM_PDOC carried RELEASE=$release"
expected="$(printf 'The original report.\nWritten where no window shows it.')"
[[ $(stored_text 7 1) == "$expected" ]] || fail "the server stored: $(stored_text 7 1)"
[[ -z $(control GET locks | jq -r '."7" // empty') ]] || fail "the lock was not released"
log_has "FINISHED: 'Report (ODA-0001)' - the user has finished editing it" || fail "no FINISHED line"
wait_for 10 "the saved notification" notified "Document: 'Report.txt' has been saved"
gone() { ! tray_lists "Report.txt"; }
wait_for 10 "the document to leave the tray" gone
check_session_ids_hidden "$SESSION"

if ((FAILED)); then
  echo "--- tray"; "$TRAY" --labels; "$TRAY" --tooltip
  echo "--- server commands"; commands | tr '\n' ' '; echo
  echo "--- agent output"; tail -n 30 "$OUT/agent.out"
  echo "--- agent log"; tail -n 80 "$LOG" 2>/dev/null
  exit 1
fi
echo "PASS: finish from the tray"
