#!/usr/bin/env bash
# The secure end-to-end test: the demo Orvia server over HTTPS (its own certificate signed by a
# test authority the agent trusts through SSL_CERT_FILE) offers that authority as ca.cer and a
# localhost identity as localhost.pfx. The agent logs in, installs the authority into the
# shared NSS database and a Firefox profile of the test's HOME and serves HTTPS with the
# offered identity; headless Chromium with that HOME (so it trusts only what that database
# says) loads the pages and posts GETSYSTEMFONTS. Then a plain-HTTP request to the port must get
# no HTTP answer, and a second login must serve HTTPS again without new store entries.
# Usage: run-https-browser-test.sh AGENT FAKE_SERVER OUT
# Exit 77 (skipped) only when node, chromium, openssl or certutil is missing.
set -uo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"
AGENT="$1" FAKE="$2" OUT="$3"
source "$ROOT/tests/support/e2e.sh"
require_browser
require_tools openssl certutil curl
require_built "$AGENT" "$FAKE"

make_agent_home offscreen library
SESSION="e2e-$(random_id 12)"
echo "$SESSION" > "$OUT/session-id"
use_demo_library

CERTS="$OUT/certificates"
"$ROOT/scripts/make-certificates" "$CERTS" "E2E Test Authority $$" || { echo "openssl failed"; exit 1; }
OFFERED="$OUT/library/resources/Resources/ODAInstallers"
mkdir -p "$OFFERED"
cp "$CERTS/ca.cer" "$CERTS/localhost.pfx" "$OFFERED/"

# The agent trusts the demo server through the test authority; Chromium does not read this.
export SSL_CERT_FILE="$CERTS/ca.pem"
PROFILE="$HOME/.mozilla/firefox/e2e1.default-release"
mkdir -p "$PROFILE"
certutil -N -d "sql:$PROFILE" --empty-password || { echo "cannot make the Firefox profile"; exit 1; }
SHARED="sql:$HOME/.pki/nssdb"

trap end_processes EXIT
fail() { echo "https browser test: $*"; STATUS=1; }
STATUS=0

start_fake_server https --root "$OUT/library" --session "$SESSION" \
  --https "$CERTS/server.pem" "$CERTS/server.key" \
  --static /demo "$ROOT/tools/demo-site" --log "$OUT/fake-requests.jsonl"
echo "demo Orvia server on $ORIGIN"
approve_server "$ORIGIN"
LOGIN="$(login_uri "$SESSION" Chromium e2e)"

ports() { curl -s --cacert "$CERTS/ca.pem" "$ORIGIN/_fake/ports"; }
# Waits until the server has recorded more than COUNT ports; prints the last one.
wait_for_port() {
  local count="$1" list
  for _ in $(seq 1 120); do
    list="$(ports)"
    if [[ $(node -e 'const p = JSON.parse(process.argv[1]); console.log(p.length)' "${list:-[]}") -gt $count ]]; then
      node -e 'const p = JSON.parse(process.argv[1]); console.log(p[p.length - 1])' "$list"
      return 0
    fi
    sleep 0.5
  done
  return 1
}
fingerprint() { openssl x509 -noout -fingerprint -sha256 "$@" 2>/dev/null; }
served_fingerprint() {
  openssl s_client -connect "127.0.0.1:$1" -servername localhost </dev/null 2>/dev/null | fingerprint
}
entries() { certutil -L -d "$1" 2>&1; }

# The browser cannot open varnorvia:// here (no desktop handler): start the agent with the URI,
# as the desktop would.
"$AGENT" "$LOGIN" >"$OUT/agent.out" 2>&1 &
PIDS+=("$!")
PORT="$(wait_for_port 0)" || { fail "the agent reported no port"; }
echo "agent reported port $PORT"

if [[ $STATUS -eq 0 ]]; then
  [[ $PORT -gt 0 ]] || fail "the agent reported the failure $PORT"
  THUMB="$(openssl x509 -in "$CERTS/ca.pem" -noout -fingerprint -sha1 | sed 's/.*=//; s/://g')"
  entries "$SHARED" | grep -Eq "^ODA_$THUMB +C,, *$" ||
    fail "the authority is not trusted in the shared NSS database: $(entries "$SHARED")"
  entries "sql:$PROFILE" | grep -q "^ODA_$THUMB " ||
    fail "the authority is not in the Firefox profile: $(entries "sql:$PROFILE")"
  [[ "$(served_fingerprint "$PORT")" == "$(fingerprint -in "$CERTS/localhost.pem")" ]] ||
    fail "the agent does not serve the offered localhost identity"
  PLAIN="$(curl -s -o /dev/null -w '%{http_code}' --max-time 10 "http://localhost:$PORT/")"
  [[ $PLAIN == 000 ]] || fail "a plain-HTTP request got the HTTP answer $PLAIN"
fi

if [[ $STATUS -eq 0 ]]; then
  node "$HERE/browser-test.js" "$ORIGIN/demo/index.html#session=$SESSION&user=3&domain=7" "$OUT" ||
    STATUS=1
fi

if [[ $STATUS -eq 0 ]]; then
  BEFORE_SHARED="$(entries "$SHARED")"
  BEFORE_PROFILE="$(entries "sql:$PROFILE")"
  COUNT="$(node -e 'console.log(JSON.parse(process.argv[1]).length)' "$(ports)")"
  # A later start hands the URI to the running agent, as the desktop does for a second login.
  "$AGENT" "$LOGIN" >>"$OUT/agent.out" 2>&1 || fail "the second start did not hand over the login"
  SECOND="$(wait_for_port "$COUNT")" || fail "the second login reported no port"
  echo "second login reported port $SECOND"
  if [[ $STATUS -eq 0 ]]; then
    [[ $SECOND -gt 0 ]] || fail "the second login reported the failure $SECOND"
    ANSWER="$(curl -s --cacert "$CERTS/ca.pem" -o /dev/null -w '%{http_code}' \
      "https://localhost:$SECOND/index.html")"
    [[ $ANSWER == 200 ]] || fail "the second login does not serve HTTPS (answer $ANSWER)"
    [[ "$(entries "$SHARED")" == "$BEFORE_SHARED" ]] || fail "the second login changed the shared NSS database"
    [[ "$(entries "sql:$PROFILE")" == "$BEFORE_PROFILE" ]] || fail "the second login changed the Firefox profile"
  fi
fi

if [[ $STATUS -eq 0 ]]; then
  grep -q "HTTP request: OPTIONS " "$LOG" 2>/dev/null || fail "the agent's log shows no CORS pre-flight"
  echo "https browser test: passed"
else
  echo "--- agent output"; tail -n 50 "$OUT/agent.out"
  echo "--- agent log"; tail -n 120 "$LOG" 2>/dev/null
fi
exit $STATUS
