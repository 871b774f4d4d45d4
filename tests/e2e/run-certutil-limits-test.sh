#!/usr/bin/env bash
# The NSS tools under bad conditions, end to end over HTTPS with the demo Orvia server.
#   limits:  certutil does not answer for one Firefox profile and another has a primary password;
#            with a 2 s limit the agent still logs in and serves HTTPS, says why each of the two
#            was skipped, installs the authority into the third, leaves no tool running, and
#            keeps no private key on disk (its folders are the user's alone).
#   sigterm: certutil never answers at all; SIGTERM ends the agent at once all the same.
# Usage: run-certutil-limits-test.sh SCENARIO AGENT FAKE_SERVER OUT
# Exit 77 (skipped) only when node, openssl, certutil or curl is missing.
set -uo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"
SCENARIO="$1" AGENT="$2" FAKE="$3" OUT="$4"
source "$ROOT/tests/support/e2e.sh"
require_tools node openssl certutil curl
require_built "$AGENT" "$FAKE"
REAL_CERTUTIL="$(command -v certutil)"

make_agent_home offscreen library bin
SESSION="e2e-$(random_id 12)"

CERTS="$OUT/certificates"
"$ROOT/scripts/make-certificates" "$CERTS" "E2E Limits Authority $$" >/dev/null ||
  { echo "openssl failed"; exit 1; }
OFFERED="$OUT/library/resources/Resources/ODAInstallers"
mkdir -p "$OFFERED"
cp "$CERTS/ca.cer" "$CERTS/localhost.pfx" "$OFFERED/"

export SSL_CERT_FILE="$CERTS/ca.pem"
FIREFOX="$HOME/.mozilla/firefox"
STUCK="$FIREFOX/s1.stuck"
LOCKED="$FIREFOX/p2.locked"
OPEN="$FIREFOX/o3.open"
mkdir -p "$STUCK" "$LOCKED" "$OPEN"
certutil -N -d "sql:$STUCK" --empty-password && certutil -N -d "sql:$OPEN" --empty-password &&
  printf 'secret\n' >"$OUT/password" && certutil -N -d "sql:$LOCKED" -f "$OUT/password" ||
  { echo "cannot make the Firefox profiles"; exit 1; }

# The certutil the agent finds first on its PATH: it never answers where the scenario says so
# (writing its process id first), and is the real one elsewhere.
case "$SCENARIO" in
  limits) HANG='*s1.stuck*' ;;
  sigterm) HANG='*' ;;
  *) echo "unknown scenario $SCENARIO"; exit 2 ;;
esac
cat >"$OUT/bin/certutil" <<SCRIPT
#!/bin/sh
case "\$*" in $HANG) echo "\$\$" >> "$OUT/hanging.pids"; exec sleep 600;; esac
exec "$REAL_CERTUTIL" "\$@"
SCRIPT
chmod 755 "$OUT/bin/certutil"
export PATH="$OUT/bin:$PATH"

trap end_processes EXIT
fail() { echo "certutil limits test ($SCENARIO): $*"; STATUS=1; }
STATUS=0

# A session bus of this run's own: an agent of another run on a shared bus would own the
# single-instance name, and this run's agent would hand its login over to it and end.
coproc BUS { exec dbus-daemon --session --nofork --print-address=1; }
PIDS+=("$BUS_PID")
read -r -t 10 DBUS_SESSION_BUS_ADDRESS <&"${BUS[0]}" || { echo "no session bus"; exit 1; }
export DBUS_SESSION_BUS_ADDRESS

start_fake_server https --root "$OUT/library" --session "$SESSION" \
  --https "$CERTS/server.pem" "$CERTS/server.key"
approve_server "$ORIGIN"
LOGIN="$(login_uri "$SESSION" Firefox e2e)"

logged() { grep -qF -- "$1" "$LOG" 2>/dev/null; }
ports() { curl -s --cacert "$CERTS/ca.pem" "$ORIGIN/_fake/ports"; }
reported() { [[ $(ports) =~ [0-9] ]]; }
hanging_started() { [[ -s $OUT/hanging.pids ]]; }
# Ended: no such process, or one that has ended and waits to be reaped.
gone() { [[ ! -e /proc/$1 ]] || [[ $(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1) == Z ]]; }
none_hanging() {
  local pid
  while read -r pid; do gone "$pid" || return 1; done <"$OUT/hanging.pids"
  return 0
}
mode() { stat -c %a "$1"; }

if [[ $SCENARIO == limits ]]; then
  ORVIA_AGENT_PROGRAM_SECONDS=2 "$AGENT" "$LOGIN" >"$OUT/agent.out" 2>&1 &
  AGENT_PID=$!
  PIDS+=("$AGENT_PID")
  if wait_for 120 "the agent's port report" reported; then
    PORT="$(node -e 'const p = JSON.parse(process.argv[1]); console.log(p[p.length - 1])' "$(ports)")"
    [[ $PORT -gt 0 ]] || fail "the agent reported the failure $PORT"
    ANSWER="$(curl -s --cacert "$CERTS/ca.pem" -o /dev/null -w '%{http_code}' "https://localhost:$PORT/index.htm")"
    [[ $ANSWER == 200 ]] || fail "the agent does not serve HTTPS (answer $ANSWER)"
  fi
  logged "The Firefox profile $STUCK is skipped: certutil did not end within 2 s and was stopped" ||
    fail "the profile whose certutil did not answer is not named as skipped"
  logged "The Firefox profile $LOCKED is protected by a primary password: the certificate is not installed into it" ||
    fail "the profile with a primary password is not named"
  THUMB="$(openssl x509 -in "$CERTS/ca.pem" -noout -fingerprint -sha1 | sed 's/.*=//; s/://g')"
  "$REAL_CERTUTIL" -L -d "sql:$OPEN" | grep -q "^ODA_$THUMB " || fail "the open profile did not get the authority"
  if "$REAL_CERTUTIL" -L -d "sql:$LOCKED" | grep -q "^ODA_"; then
    fail "the profile with a primary password keeps an untrusted copy"
  fi
  wait_for 10 "the stuck certutil's end" none_hanging
  LEFT="$(find "$SUPPORT/Downloads" -name '*.pfx' 2>/dev/null)"
  [[ -z $LEFT ]] || fail "a private key is left on disk: $LEFT"
  for folder in "$OUT/data/Varn International Software" "$SUPPORT" "$SUPPORT/Logs" "$SUPPORT/Downloads" \
    "$SUPPORT"/Downloads/*/ "$SUPPORT/Jobs"; do
    [[ -d $folder ]] || continue
    [[ $(mode "$folder") == 700 ]] || fail "$folder has mode $(mode "$folder"), not 700"
  done
else
  "$AGENT" "$LOGIN" >"$OUT/agent.out" 2>&1 &
  AGENT_PID=$!
  PIDS+=("$AGENT_PID")
  if wait_for 60 "certutil to be started" hanging_started; then
    START=$SECONDS
    kill -TERM "$AGENT_PID"
    if wait_for 10 "the agent's end after SIGTERM" gone "$AGENT_PID"; then
      echo "the agent ended $((SECONDS - START)) s after SIGTERM"
      wait_for 10 "the hanging certutil's end" none_hanging
      logged "* APPLICATION EXITING *" || fail "no exit banner"
    fi
  fi
fi
check_session_ids_hidden "$SESSION"

if [[ $STATUS -eq 0 ]]; then
  echo "certutil limits test ($SCENARIO): passed"
else
  echo "--- agent output"; tail -n 30 "$OUT/agent.out"
  echo "--- agent log"; tail -n 80 "$LOG" 2>/dev/null
fi
exit $STATUS
