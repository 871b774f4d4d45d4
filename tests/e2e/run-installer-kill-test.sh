#!/usr/bin/env bash
# The real Installer killed at each step of its swap: strace makes a rename system call end the
# process with SIGKILL, or makes the exchange fail as on a file system without it. Every time a
# whole agent stays installed, or the next Installer run puts it back before it installs the new
# one; nothing hidden is left in ~/Applications. Also: an Installer that cannot copy (a full disk)
# starts the installed agent again with the restart URI and records the reason; bad arguments
# end with a status that is not 0.
# Usage: run-installer-kill-test.sh BUILD_DIR OUT
set -uo pipefail
BUILD="$1"
OUT="$2"
NAME="Orvia Desktop Agent"
INSTALLER_APP="$BUILD/bundle/Installer.app"
URI="varnorvia://Command/AM/Login?url=http%3A%2F%2F127.0.0.1%3A1%2Form&a=1"
command -v strace >/dev/null || { echo "skipped: strace is not installed"; exit 77; }
strace -f -o /dev/null true 2>/dev/null || { echo "skipped: strace cannot trace here"; exit 77; }

FAILED=0
fail() { echo "FAIL ($CASE): $*"; FAILED=1; }

make_agent() {  # FOLDER VERSION: a stand-in agent that notes how it was started
  mkdir -p "$1/Contents/MacOS" "$1/Contents/Resources"
  printf '%s' "$2" > "$1/Contents/version.txt"
  for i in $(seq 1 30); do printf 'resource %s of %s\n' "$i" "$2" > "$1/Contents/Resources/r$i.txt"; done
  printf '#!/bin/sh\nprintf "%%s %%s\\n" "%s" "$*" >> "%s"\n' "$2" "$OUT/started" > "$1/Contents/MacOS/$NAME"
  chmod +x "$1/Contents/MacOS/$NAME"
}

setup() {  # a home with 1.0.0 installed and an update folder with 1.0.1 beside the Installer
  rm -rf "$OUT"
  mkdir -p "$OUT"/{home/Applications,data,runtime,update}
  chmod 700 "$OUT/runtime"
  export HOME="$OUT/home" XDG_DATA_HOME="$OUT/data" XDG_RUNTIME_DIR="$OUT/runtime"
  unset DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY
  SUPPORT="$XDG_DATA_HOME/Varn International Software/$NAME"
  UPDATER_LOG="$SUPPORT/Logs/UpdaterLog.txt"
  INSTALLED="$HOME/Applications/$NAME.app"
  cp -a "$INSTALLER_APP" "$OUT/update/Installer.app"
  make_agent "$OUT/update/$NAME.app" 1.0.1
  make_agent "$INSTALLED" 1.0.0
  mkdir -p "$SUPPORT"
  printf 'version=1.0.1\ntime=%s\n' "$(date +%s)" > "$SUPPORT/update-attempt.txt"
}

installer() {  # [STRACE OPTIONS...]: runs the Installer with the agent's five arguments
  local program="$OUT/update/Installer.app/Contents/MacOS/Installer"
  local arguments=("$URI" "Orvia Desktop Agent" "Removing 1.0.0" "Installing 1.0.1" "Problem")
  if [[ $# -gt 0 ]]; then
    timeout 60 strace -f -o /dev/null "$@" "$program" "${arguments[@]}" </dev/null >/dev/null 2>&1
  else
    timeout 60 "$program" "${arguments[@]}" </dev/null >/dev/null 2>&1
  fi
}

whole() {  # the installed agent is the whole of one version
  local version
  version="$(cat "$INSTALLED/Contents/version.txt" 2>/dev/null)" || return 1
  [[ $version == 1.0.0 || $version == 1.0.1 ]] || return 1
  [[ -x $INSTALLED/Contents/MacOS/$NAME && $(ls "$INSTALLED/Contents/Resources" | wc -l) -eq 30 ]] ||
    return 1
  local i
  for i in $(seq 1 30); do
    [[ $(cat "$INSTALLED/Contents/Resources/r$i.txt") == "resource $i of $version" ]] || return 1
  done
}
hidden() { find "$HOME/Applications" -mindepth 1 -maxdepth 1 -name '.*' | wc -l; }

finishes_the_update() {  # the next, untroubled run installs 1.0.1 and starts it
  rm -f "$OUT/started"
  installer
  local status=$?
  [[ $status -eq 0 ]] || fail "the next Installer run ended with $status"
  whole && [[ $(cat "$INSTALLED/Contents/version.txt") == 1.0.1 ]] || fail "1.0.1 is not installed whole"
  [[ $(hidden) -eq 0 ]] || fail "left-overs after the next run: $(ls -A "$HOME/Applications")"
  grep -qx "1.0.1 $URI&skipUpdateCheck=True" "$OUT/started" 2>/dev/null || fail "1.0.1 was not started"
}

killed_case() {  # NAME EXPECT-WHOLE-AT-ONCE STRACE-OPTIONS...
  CASE="$1"; local at_once="$2"; shift 2
  setup
  installer "$@"
  local status=$?
  [[ $status -eq 137 ]] || fail "the Installer was not killed (status $status)"
  if [[ $at_once == yes ]]; then whole || fail "no whole agent right after the kill"; fi
  finishes_the_update
  echo "-- $CASE: done"
}

killed_case "killed at the exchange" yes \
  -e trace=renameat2 -e inject=renameat2:signal=SIGKILL:when=1
killed_case "no exchange, killed at the first rename" yes \
  -e trace=renameat2,rename,renameat -e inject=renameat2:error=EINVAL \
  -e inject=rename,renameat:signal=SIGKILL:when=1
killed_case "no exchange, killed between the two renames" no \
  -e trace=renameat2,rename,renameat -e inject=renameat2:error=EINVAL \
  -e inject=rename,renameat:signal=SIGKILL:when=2
grep -q "The application left by an interrupted update has been put back" "$UPDATER_LOG" ||
  fail "the old agent was not put back"
killed_case "killed while it copies" yes \
  -e trace=fchmod -e inject=fchmod:signal=SIGKILL:when=10

CASE="a full disk"
setup
rm -f "$OUT/started"
installer -e trace=fchmod -e inject=fchmod:error=ENOSPC:when=5
status=$?
[[ $status -eq 3 ]] || fail "status $status, not 3"
whole && [[ $(cat "$INSTALLED/Contents/version.txt") == 1.0.0 ]] || fail "1.0.0 is not installed whole"
[[ $(hidden) -eq 0 ]] || fail "left-overs: $(ls -A "$HOME/Applications")"
grep -q "ERROR installing application: No space left on device" "$UPDATER_LOG" ||
  fail "the log does not name the full disk"
grep -qx "1.0.0 $URI&skipUpdateCheck=True" "$OUT/started" 2>/dev/null ||
  fail "the installed agent was not started again"
grep -qx "reason=No space left on device" "$SUPPORT/update-attempt.txt" ||
  fail "the reason is not in the update record"
echo "-- $CASE: done"

CASE="bad arguments"
setup
"$OUT/update/Installer.app/Contents/MacOS/Installer" "https://server/orvia" t r i p </dev/null >/dev/null 2>&1
status=$?
[[ $status -ne 0 ]] || fail "bad arguments ended with status 0"
[[ $(cat "$INSTALLED/Contents/version.txt") == 1.0.0 ]] || fail "bad arguments changed the installed agent"
echo "-- $CASE: done (status $status)"

((FAILED)) && { echo "--- updater log"; tail -n 40 "$UPDATER_LOG" 2>/dev/null; exit 1; }
echo "PASS"
