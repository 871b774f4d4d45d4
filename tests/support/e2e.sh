# Steps the end-to-end scripts share; a script sources it before it starts anything. Its
# functions use OUT, AGENT, FAKE, EDITOR, NOTIFIER, ORIGIN, SUPPORT, LOG, JOBS, TEST_EDITOR_LOG,
# the PIDS array, AGENT_PID and the script's fail, as they stand when a function is called.

# The processes the run started, ended by end_processes; the agent's is AGENT_PID.
PIDS=()
AGENT_PID=""

# fail notes a failed check and the run goes on (finish_run gives the verdict); note says what
# the run does. A script may define its own fail after sourcing this file.
FAILED=0
fail() { echo "FAIL: $*"; FAILED=1; }
note() { echo "-- $*"; }

# ---------------------------------------------------------------------------------------------
# The run's programs and folders

# require_built PROGRAM...: a program the run needs that is not built fails it.
require_built() {
  local program
  for program in "$@"; do
    [[ -x $program ]] || { echo "not built: $program"; exit 1; }
  done
}

# require_tools TOOL...: the run is skipped (77) where one of the tools is not installed.
require_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
  done
}

# require_browser: the browser runs drive headless Chromium (CHROMIUM, from VIS_CHROMIUM) with
# node through playwright-core (installed into tests/e2e at the first run); skipped without them.
require_browser() {
  local folder
  CHROMIUM="${VIS_CHROMIUM:-/usr/bin/chromium}"
  require_tools node "$CHROMIUM"
  folder="$(dirname "${BASH_SOURCE[0]}")/../e2e"
  if [[ ! -d $folder/node_modules/playwright-core ]]; then
    (cd "$folder" && timeout 300 npm ci --no-audit --no-fund --silent) ||
      { echo "npm ci failed"; exit 1; }
  fi
}

# make_agent_home PLATFORM [FOLDER...]: OUT made afresh with the agent's own home, data, config
# and runtime folders and the FOLDERs below OUT, exported for the agent with the Qt platform
# PLATFORM; sets SUPPORT (the agent's data folder), LOG and JOBS. A Wayland client keeps the
# runtime folder of its compositor.
make_agent_home() {
  local platform=$1 folder
  shift
  rm -rf "$OUT"
  mkdir -p "$OUT"/{home,data,config} || exit 1
  for folder in "$@"; do mkdir -p "$OUT/$folder" || exit 1; done
  export HOME="$OUT/home" XDG_DATA_HOME="$OUT/data" XDG_CONFIG_HOME="$OUT/config"
  export QT_QPA_PLATFORM="$platform"
  if [[ $platform != wayland ]]; then
    mkdir -p "$OUT/runtime" && chmod 700 "$OUT/runtime"
    export XDG_RUNTIME_DIR="$OUT/runtime"
  fi
  SUPPORT="$XDG_DATA_HOME/Varn International Software/Orvia Desktop Agent"
  LOG="$SUPPORT/Logs/log.txt"
  JOBS="$SUPPORT/Jobs"
}

# use_demo_library: the demo site's documents and internet files (tools/demo-site) are the fake
# server's library, $OUT/library.
use_demo_library() {
  local site
  site="$(dirname "${BASH_SOURCE[0]}")/../../tools/demo-site"
  cp -r "$site/library" "$OUT/library/documents" && cp -r "$site/internet" "$OUT/library/internet"
}

# set_default_application ID NAME EXEC MIME-TYPE: a private desktop entry ID.desktop whose Exec
# line is EXEC is the only default application, the one of MIME-TYPE.
set_default_application() {
  mkdir -p "$XDG_DATA_HOME/applications"
  cat >"$XDG_DATA_HOME/applications/$1.desktop" <<ENTRY
[Desktop Entry]
Type=Application
Name=$2
Exec=$3
MimeType=$4;
NoDisplay=true
ENTRY
  printf '[Default Applications]\n%s=%s.desktop\n' "$4" "$1" >"$XDG_CONFIG_HOME/mimeapps.list"
}

# end_processes: the EXIT trap. Ends the editors the test editor's log names (a failed run
# leaves them open), the agent and the PIDS, and waits for them (also under set -e).
end_processes() {
  local word pid _
  if [[ -n ${TEST_EDITOR_LOG:-} && -f $TEST_EDITOR_LOG ]]; then
    while read -r word pid _; do
      [[ $word == opened ]] && kill "$pid" 2>/dev/null || true
    done <"$TEST_EDITOR_LOG"
  fi
  [[ -n $AGENT_PID ]] && kill "$AGENT_PID" 2>/dev/null || true
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${PIDS[@]}" $AGENT_PID; do wait "$pid" 2>/dev/null || true; done
}

# start_notification_service: the stand-in notification service on the run's session bus; what
# it is sent goes to $OUT/notifications.jsonl.
start_notification_service() {
  "$NOTIFIER" --log "$OUT/notifications.jsonl" 2>"$OUT/notifier.err" &
  PIDS+=("$!")
}

# show_other_window: another program's window on the desktop (the test editor, logging nothing):
# the agent grants itself document monitoring only when it can read the title of a window that
# is not its own.
show_other_window() {
  mkdir -p "$OUT/desk"
  printf 'elsewhere\n' >"$OUT/desk/Elsewhere.txt"
  TEST_EDITOR_LOG="" "$EDITOR" "$OUT/desk/Elsewhere.txt" 2>"$OUT/bystander.err" &
  PIDS+=("$!")
  other_window_shown() { xdotool search --name "Elsewhere.txt - Test Editor" >/dev/null 2>&1; }
  if command -v xdotool >/dev/null; then
    wait_for 20 "the other program's window" other_window_shown
  fi
}

# ---------------------------------------------------------------------------------------------
# The fake Orvia server

# start_fake_server SCHEME ARGUMENTS...: starts the fake Orvia server on a free port with the
# arguments; sets FAKE_PORT and ORIGIN. Its errors go to $OUT/fake.err.
start_fake_server() {
  local scheme="$1"
  shift
  coproc FAKE_PROC { exec "$FAKE" --port 0 "$@" 2>"$OUT/fake.err"; }
  PIDS+=("$FAKE_PROC_PID")
  if ! read -r -t 30 FAKE_PORT <&"${FAKE_PROC[0]}" || [[ ! $FAKE_PORT =~ ^[0-9]+$ ]]; then
    echo "the fake Orvia server did not start"
    cat "$OUT/fake.err"
    exit 1
  fi
  ORIGIN="$scheme://127.0.0.1:$FAKE_PORT"
}

# approve_server ORIGIN: the agent works only for servers its user has approved.
approve_server() {
  local trusted="$XDG_CONFIG_HOME/Varn International Software/Orvia Desktop Agent/trusted-servers"
  mkdir -p "$(dirname "$trusted")" && echo "$1" >"$trusted"
}

# What the fake server (plain HTTP) was asked and holds.
control() { # METHOD PATH [BODY]: its control interface below /_fake
  curl -sf -X "$1" -H 'Content-Type: application/json' --data "${3:-{\}}" "$ORIGIN/_fake/$2"
}
requests() { curl -sf "$ORIGIN/_fake/requests"; }
# The commands the server received, in order, one a line.
commands() { requests | jq -r '.[] | select(.command != null and .command != "") | .command'; }
# The document commands, on one line.
document_commands() { commands | grep -E '^AM_(DNAM|GDOC|EDOC|RDOC|PDOC)$' | tr '\n' ' '; }
server_saw() { commands | grep -qx "$1"; } # COMMAND
versions() { curl -sf "$ORIGIN/_fake/documents/$1/versions"; } # DOCUMENT
stored_text() { # DOCUMENT VERSION
  versions "$1" | jq -r "map(select(.version == $2)) | .[0].base64 // empty" | base64 -d
}
# The agent's port as the server last heard it (none before the login has reported it).
reported_port() { curl -sf "$ORIGIN/_fake/ports" | jq -r 'map(select(. > 0)) | last // empty'; }

# ---------------------------------------------------------------------------------------------
# The agent

random_id() { od -An -N"$1" -tx1 /dev/urandom | tr -d ' \n'; } # BYTES, as hex digits
# new_session [NAME]: a session id of its own for each login.
new_session() { echo "session-${1:+$1-}$(random_id 6)"; }

b64() { printf '%s' "$1" | base64 -w0; }
# urlenc TEXT: the text as encodeURIComponent writes it, byte by byte.
urlenc() {
  local LC_ALL=C text=$1 i c
  for ((i = 0; i < ${#text}; i++)); do
    c=${text:i:1}
    case $c in
    [A-Za-z0-9_.~!*\'\(\)-]) printf '%s' "$c" ;;
    *) printf '%%%02X' "'$c" ;;
    esac
  done
}

# login_uri SESSION [BROWSER VERSION]: the login a page opens for user 3 of domain 7 of ORIGIN.
login_uri() {
  printf 'varnorvia://Command/AM/Login?url=%s&sessionId=%s&userId=3&domainId=7' \
    "$(urlenc "$ORIGIN/orvia/automationmanager")" "$(b64 "$1")"
  printf '&domainProfileId=1&languageId=1'
  (($# > 1)) && printf '&browserName=%s&browserVersion=%s' "$2" "$3"
  return 0
}

# launch_agent SESSION [ENV-ARGUMENT...]: starts the agent with the login of SESSION (through
# env with the arguments), its output appended to $OUT/agent.out, and waits until the fake
# server has heard a new port of it; sets AGENT_PID and AGENT_PORT.
launch_agent() {
  local session=$1 ports_before
  shift
  ports_before="$(curl -sf "$ORIGIN/_fake/ports" | jq length)"
  env "$@" "$AGENT" "$(login_uri "$session" Test 1)" >>"$OUT/agent.out" 2>&1 &
  AGENT_PID=$!
  port_reported() { [[ $(curl -sf "$ORIGIN/_fake/ports" | jq length) -gt $ports_before ]]; }
  wait_for 60 "the agent to report its port" port_reported || return 1
  AGENT_PORT="$(reported_port)"
  [[ -n $AGENT_PORT ]] || { fail "the agent reported no usable port"; return 1; }
}

# restart_agent SESSION: the script's own start_agent for a new login; RESTART_LINE is the number
# of log lines written before it, so that log_has_after RESTART_LINE sees only the new agent's.
restart_agent() {
  RESTART_LINE="$(log_lines)"
  start_agent "$1"
}
# wait_for_reactivation MODE: the new agent takes up the job a previous one left on disk in MODE
# (Pending, Tracking, Closed, Timed-out).
wait_for_reactivation() {
  wait_for 30 "the reactivation" log_has_after "$RESTART_LINE" "Reactivation mode is '$1'"
}

# post_request JSON: a page's request to the agent's web service; prints the answer's statusCode
# and keeps the answer in $OUT/answers.jsonl.
post_request() {
  curl -sf -X POST -H 'Content-Type: application/json' --data "$1" \
    "http://127.0.0.1:$AGENT_PORT/" | tee -a "$OUT/answers.jsonl" | jq -r '.statusCode'
}
# open_document SESSION ACCESS DOCUMENT: OPENDOCUMENT of a library document (1 view, 2 edit).
open_document() {
  post_request "$(jq -cn --arg s "$1" --argjson a "$2" --argjson d "$3" \
    '{type:"OPENDOCUMENT",sessionId:$s,domainId:7,source:"DOCLIB",accessType:$a,documentId:$d}')"
}

# What the agent wrote.
log_has() { grep -qF -- "$1" "$LOG" 2>/dev/null; } # TEXT
log_lines() { wc -l <"$LOG"; }
log_has_after() { tail -n +"$(($1 + 1))" "$LOG" 2>/dev/null | grep -qF -- "$2"; } # LINE TEXT
notified() { grep -F -- "$1" "$OUT/notifications.jsonl" >/dev/null 2>&1; } # TEXT
jobs_folder_empty() { [[ -d $JOBS && -z $(ls -A "$JOBS") ]]; }

# show_run: the end of what the server, the agent, its log and the test editor saw, for a failed
# run.
show_run() {
  echo "--- server commands"; commands | tr '\n' ' '; echo
  echo "--- agent output"; tail -n 30 "$OUT/agent.out"
  echo "--- agent log"; tail -n 80 "$LOG" 2>/dev/null
  if [[ -n ${TEST_EDITOR_LOG:-} ]]; then
    echo "--- editor log"; cat "$TEST_EDITOR_LOG" 2>/dev/null
  fi
  return 0
}

# finish_run [SHOW...]: the run's end: "PASS: $SCENARIO", or when it FAILED what show_run and
# each SHOW command print, and exit 1.
finish_run() {
  local show
  if ((FAILED)); then
    show_run
    for show in "$@"; do "$show"; done
    exit 1
  fi
  echo "PASS: $SCENARIO"
}

# ---------------------------------------------------------------------------------------------
# The test editor (tools/test-editor), which notes "opened PID PATH" and "closed PID PATH" in
# $TEST_EDITOR_LOG and does what its control file beside the document tells it

editor_line() { # WORD -> the path of the last "WORD PID PATH" line
  [[ -f $TEST_EDITOR_LOG ]] || return 1
  awk -v w="$1" '$1 == w { $1 = ""; $2 = ""; sub(/^  /, ""); path = $0 } END { if (path == "") exit 1; print path }' \
    "$TEST_EDITOR_LOG"
}
editor_pid() { awk '$1 == "opened" { pid = $2 } END { print pid }' "$TEST_EDITOR_LOG"; }
editor_opened() { editor_line opened >/dev/null; }
editor_closed() { editor_line closed >/dev/null; }
# Tells the editor what to do through its control file, written whole.
tell_editor() { # PATH COMMANDS...
  local file=$1
  shift
  printf '%s\n' "$@" >"$file.test-editor.tmp" && mv "$file.test-editor.tmp" "$file.test-editor"
}
# Types a line through the editor and waits until the file holds it; the editor stays open.
type_line() { # PATH LINE
  tell_editor "$1" "append $2"
  wait_for 10 "the edit" grep -qF -- "$2" "$1"
}
# Edits through the editor and closes it.
edit_and_close() { # PATH LINE
  tell_editor "$1" "append $2" "close"
  wait_for 20 "the editor to close" editor_closed
}

# ---------------------------------------------------------------------------------------------
# Waiting and the last checks

# wait_for SECONDS WHAT COMMAND...: waits until the command succeeds; after SECONDS it calls the
# script's own fail with WHAT and returns 1.
wait_for() {
  local seconds=$1 what=$2
  shift 2
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    if ((SECONDS > deadline)); then
      fail "timed out waiting for: $what"
      return 1
    fi
    sleep 0.1
  done
}

# check_session_ids_hidden SESSION...: at the end of a run, no session id of it in any file
# under $OUT (tests/support/no-clear-session-id.sh); the script's fail names what holds one.
check_session_ids_hidden() {
  local report
  report="$("$(dirname "${BASH_SOURCE[0]}")/no-clear-session-id.sh" "$OUT" "$@")" ||
    fail "session id left in clear: $report"
}
