#!/usr/bin/env bash
# Self-update end to end in a home of its own: version 1.0.0 installed from a package into
# ~/Applications, a fake Orvia server whose settings offer the MAC installer 1.0.1 and serve its
# package, and a login to it.
#   update    the agent reports -3, downloads, verifies, starts the Installer and quits; the
#             Installer replaces the bundle and starts 1.0.1 with the login URI and
#             skipUpdateCheck=True; the new agent logs in, reports its port, and the page's
#             session id works against it
#   tampered  the package's agent differs from what was signed
#   other-key the package is signed with a key the installed agent does not trust
#   plain-tar the signed bundles packed by plain tar, without the signature files first
# In the last three the package fails its check before anything of it is unpacked: the update
# stops with the signature problem notification, no Installer runs, and the old agent serves the
# login.
# Usage: run-update-test.sh SCENARIO BUILD_DIR FAKE_SERVER NOTIFICATION_SERVICE OUT
set -uo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"
SCENARIO="$1"
BUILD="$2"
FAKE="$3"
NOTIFICATIONS="$4"
OUT="$5"
NAME="Orvia Desktop Agent"

fail() {
  echo "FAILED: $*"
  echo "--- agent log"; tail -n 60 "$LOG" 2>/dev/null
  echo "--- updater log"; tail -n 40 "$UPDATER_LOG" 2>/dev/null
  echo "--- notifications"; cat "$OUT/notifications.jsonl" 2>/dev/null
  exit 1
}
wait_for() {  # SECONDS COMMAND...
  local deadline=$((SECONDS + $1)); shift
  until "$@"; do
    ((SECONDS > deadline)) && return 1
    sleep 0.1
  done
}

rm -rf "$OUT"
mkdir -p "$OUT"/{home,data,config,runtime,keys,packages,server/resources/Resources/ODAInstallers}
chmod 700 "$OUT/runtime"
export HOME="$OUT/home" XDG_DATA_HOME="$OUT/data" XDG_CONFIG_HOME="$OUT/config"
export XDG_RUNTIME_DIR="$OUT/runtime" QT_QPA_PLATFORM=offscreen VIS_BUILD_DIR="$BUILD"
unset DISPLAY WAYLAND_DISPLAY
AGENT_DIR="$XDG_DATA_HOME/Varn International Software/$NAME"
LOG="$AGENT_DIR/Logs/log.txt"
UPDATER_LOG="$AGENT_DIR/Logs/UpdaterLog.txt"
INSTALLED="$HOME/Applications/$NAME.app"
EXECUTABLE="$INSTALLED/Contents/MacOS/$NAME"

PIDS=()
# The agents this run started: processes whose program is this home's installed agent.
own_agents() {
  local exe pid
  for exe in /proc/[0-9]*/exe; do
    [[ $(readlink "$exe" 2>/dev/null) == "$EXECUTABLE"* ]] || continue
    pid="${exe#/proc/}"; echo "${pid%/exe}"
  done
}
cleanup() {
  for pid in $(own_agents) "${PIDS[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null; done
}
trap cleanup EXIT

# A session bus and a notification service of this run's own.
coproc BUS { exec dbus-daemon --session --nofork --print-address=1; }
PIDS+=("$BUS_PID")
read -r -t 10 DBUS_SESSION_BUS_ADDRESS <&"${BUS[0]}" || fail "no session bus"
export DBUS_SESSION_BUS_ADDRESS
"$NOTIFICATIONS" --log "$OUT/notifications.jsonl" & PIDS+=("$!")
wait_for 10 grep -qs '"ready"' "$OUT/notifications.jsonl" || fail "no notification service"

# Keys and packages: 1.0.0 is installed, 1.0.1 is offered.
"$ROOT/scripts/package" --new-key "$OUT/keys/update.key" >/dev/null || fail "no key"
OLD_PACKAGE="$("$ROOT/scripts/package" 1.0.0 "$OUT/keys/update.key" "$OUT/packages")" || fail "package 1.0.0"
"$ROOT/scripts/install" --key "$OUT/keys/update.key.pub" "$OLD_PACKAGE" >/dev/null || fail "scripts/install"
[[ $(cat "$INSTALLED/Contents/version.txt") == 1.0.0 ]] || fail "1.0.0 is not installed"
OFFERED="$OUT/server/resources/Resources/ODAInstallers/$NAME 1.0.1.dmg"
case "$SCENARIO" in
  update)
    cp -- "$("$ROOT/scripts/package" 1.0.1 "$OUT/keys/update.key" "$OUT/packages")" "$OFFERED" ;;
  tampered)
    NEW_PACKAGE="$("$ROOT/scripts/package" 1.0.1 "$OUT/keys/update.key" "$OUT/packages")"
    mkdir "$OUT/repack"
    tar -xzf "$NEW_PACKAGE" -C "$OUT/repack"
    echo "<!-- changed after signing -->" >> "$OUT/repack/$NAME.app/Contents/Resources/index.htm"
    "$BUILD/bundle/$NAME.app/Contents/MacOS/orvia-package" pack "$OFFERED" \
      "$OUT/repack/$NAME.app" "$OUT/repack/Installer.app" ;;
  plain-tar)
    NEW_PACKAGE="$("$ROOT/scripts/package" 1.0.1 "$OUT/keys/update.key" "$OUT/packages")"
    mkdir "$OUT/repack"
    tar -xzf "$NEW_PACKAGE" -C "$OUT/repack"
    tar -C "$OUT/repack" -czf "$OFFERED" "$NAME.app" Installer.app ;;
  other-key)
    "$ROOT/scripts/package" --new-key "$OUT/keys/other.key" >/dev/null
    cp -- "$("$ROOT/scripts/package" 1.0.1 "$OUT/keys/other.key" "$OUT/packages")" "$OFFERED" ;;
  *) echo "unknown scenario $SCENARIO"; exit 2 ;;
esac
cat > "$OUT/server/settings.json" <<'JSON'
{"odaSettings":{"executablesOpeningBlocked":false,"fileExtensionsToBlock":[],
 "installers":[{"installerVersion":"9.9.9","majorVersion":9,"operationSystem":"WIN"},
               {"installerVersion":"1.0.1","majorVersion":1,"operationSystem":"MAC"}],
 "nonGracefulTimeoutMinutes":10,"softwareUpdatePrompt":false,"localisationDebug":false}}
JSON

SESSION="update-$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')"
coproc FAKE_PROC { exec "$FAKE" --root "$OUT/server" --port 0 --session "$SESSION" 2>"$OUT/fake.err"; }
PIDS+=("$FAKE_PROC_PID")
read -r -t 30 FAKE_PORT <&"${FAKE_PROC[0]}" || fail "the fake Orvia server did not start"
ORIGIN="http://127.0.0.1:$FAKE_PORT"
# The agent works only for approved servers.
TRUSTED="$XDG_CONFIG_HOME/Varn International Software/$NAME/trusted-servers"
mkdir -p "$(dirname "$TRUSTED")" && echo "$ORIGIN" > "$TRUSTED"

LOGIN="varnorvia://Command/AM/Login?url=http%3A%2F%2F127.0.0.1%3A$FAKE_PORT%2Forvia%2Fautomationmanager"
LOGIN+="&sessionId=$(printf '%s' "$SESSION" | base64 -w0)&userId=3&domainId=7&domainProfileId=1&languageId=1"

"$EXECUTABLE" "$LOGIN" >"$OUT/agent.out" 2>&1 &
OLD_PID=$!
PIDS+=("$OLD_PID")

ports() { curl -s "$ORIGIN/_fake/ports"; }
reported_port() { ports | grep -oE '[0-9]{4,5}' | head -1; }
has_port() { [[ -n $(reported_port) ]]; }

if [[ $SCENARIO == update ]]; then
  wait_for 60 grep -qs "The software update has completed." "$UPDATER_LOG" || fail "the Installer did not finish"
  ! kill -0 "$OLD_PID" 2>/dev/null || fail "the old agent is still running"
  wait "$OLD_PID"; echo "old agent exited with status $?"
  [[ $(cat "$INSTALLED/Contents/version.txt") == 1.0.1 ]] || fail "1.0.1 is not installed"
  [[ -z $(find "$HOME/Applications" -mindepth 1 -maxdepth 1 -name '.*') ]] || fail "staging folders left"
  grep -q "Maintenance Mode" "$LOG" || fail "no maintenance mode line"
  grep -q "The updater's digital signature is good" "$LOG" || fail "signatures not checked"
  grep -q "Argument #1 : varnorvia://Command/AM/Login" "$UPDATER_LOG" || fail "the Installer got no login URI"
  wait_for 30 has_port || fail "the new agent reported no port: $(ports)"
  [[ $(ports) == "[-3,"* ]] || fail "the server did not see -3 first: $(ports)"
  grep -q "skipUpdateCheck=True" /proc/"$(own_agents | head -1)"/cmdline || fail "no skipUpdateCheck=True"
  grep -q "the 'Skip update' option is set." "$LOG" || fail "the new agent checked for an update"
  [[ $(grep -c "An update is required" "$LOG") -eq 1 ]] || fail "more than one update check"
  grep -q "Version: 1.0.1" "$UPDATER_LOG" || fail "the Installer is not 1.0.1"
  ! grep -rqF -- "$(printf '%s' "$SESSION" | base64 -w0)" "$AGENT_DIR/Logs" || fail "session id in a log"
else
  wait_for 60 grep -qs "The update has been aborted" "$LOG" || fail "the update did not stop"
  wait_for 30 has_port || fail "the old agent reported no port: $(ports)"
  kill -0 "$OLD_PID" 2>/dev/null || fail "the old agent is gone"
  grep -q "Failed to mount .dmg, exit code: 3" "$LOG" || fail "the package did not fail its check"
  grep -q "the package fails its check: " "$LOG" || fail "no reason for the refusal"
  [[ -z $(find "$AGENT_DIR/Downloads" -mindepth 2 -name "$NAME.app" 2>/dev/null) ]] ||
    fail "something of the refused package was unpacked"
  grep -q "there was a problem with the digital signature" "$OUT/notifications.jsonl" ||
    fail "no signature problem notification"
  [[ ! -e $UPDATER_LOG ]] || fail "an Installer ran"
  ! grep -q "Starting updater" "$LOG" || fail "the Installer was started"
  [[ $(cat "$INSTALLED/Contents/version.txt") == 1.0.0 ]] || fail "the installed agent changed"
fi

# The page's session id works against the agent that now serves the login.
PORT="$(reported_port)"
ANSWER="$(curl -s -X POST -H 'Content-Type: application/json' \
  --data "{\"type\":\"GETSYSTEMFONTS\",\"sessionId\":\"$SESSION\",\"domainId\":7}" "http://127.0.0.1:$PORT/")"
echo "fonts answer: ${ANSWER:0:120}"
[[ $ANSWER == *'"OK"'* ]] || fail "the session id was not accepted on port $PORT: $ANSWER"
printf '%s\n' "$ANSWER" >"$OUT/answers.jsonl"
REPORT="$("$ROOT/tests/support/no-clear-session-id.sh" "$OUT" "$SESSION")" ||
  fail "session id left in clear: $REPORT"
echo "scenario $SCENARIO passed"
