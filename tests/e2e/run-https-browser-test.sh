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
AGENT="$1"
FAKE="$2"
OUT="$3"
CHROMIUM="${VIS_CHROMIUM:-/usr/bin/chromium}"

for tool in node openssl certutil curl; do
  command -v "$tool" >/dev/null || { echo "https browser test skipped: $tool is not installed"; exit 77; }
done
[[ -x $CHROMIUM ]] || { echo "https browser test skipped: $CHROMIUM is not installed"; exit 77; }
[[ -x $AGENT ]] || { echo "the agent is not built: $AGENT"; exit 1; }
[[ -x $FAKE ]] || { echo "the demo Orvia server is not built: $FAKE"; exit 1; }
if [[ ! -d $HERE/node_modules/playwright-core ]]; then
  (cd "$HERE" && npm ci --no-audit --no-fund --silent) || { echo "npm ci failed"; exit 1; }
fi

rm -rf "$OUT"
mkdir -p "$OUT/home" "$OUT/data" "$OUT/config" "$OUT/runtime" "$OUT/library"
chmod 700 "$OUT/runtime"
SESSION="e2e-$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')"
echo "$SESSION" > "$OUT/session-id"
cp -r "$ROOT/tools/demo-site/library" "$OUT/library/documents"
cp -r "$ROOT/tools/demo-site/internet" "$OUT/library/internet"

CERTS="$OUT/certificates"
"$ROOT/scripts/make-certificates" "$CERTS" "E2E Test Authority $$" || { echo "openssl failed"; exit 1; }
OFFERED="$OUT/library/resources/Resources/ODAInstallers"
mkdir -p "$OFFERED"
cp "$CERTS/ca.cer" "$CERTS/localhost.pfx" "$OFFERED/"

export HOME="$OUT/home" XDG_DATA_HOME="$OUT/data" XDG_CONFIG_HOME="$OUT/config"
export XDG_RUNTIME_DIR="$OUT/runtime" QT_QPA_PLATFORM=offscreen
# The agent trusts the demo server through the test authority; Chromium does not read this.
export SSL_CERT_FILE="$CERTS/ca.pem"
PROFILE="$HOME/.mozilla/firefox/e2e1.default-release"
mkdir -p "$PROFILE"
certutil -N -d "sql:$PROFILE" --empty-password || { echo "cannot make the Firefox profile"; exit 1; }
SHARED="sql:$HOME/.pki/nssdb"

PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null; done
}
trap cleanup EXIT
fail() { echo "https browser test: $*"; STATUS=1; }
STATUS=0

source "$ROOT/tests/support/e2e.sh"
start_fake_server https --root "$OUT/library" --session "$SESSION" \
  --https "$CERTS/server.pem" "$CERTS/server.key" \
  --static /demo "$ROOT/tools/demo-site" --log "$OUT/fake-requests.jsonl"
echo "demo Orvia server on $ORIGIN"
approve_server "$ORIGIN"
LOGIN="varnorvia://Command/AM/Login?url=$(urlenc "$ORIGIN/orvia/automationmanager")"
LOGIN+="&sessionId=$(b64 "$SESSION")&userId=3&domainId=7&domainProfileId=1&languageId=1"
LOGIN+="&browserName=Chromium&browserVersion=e2e"
LOG="$OUT/data/Varn International Software/Orvia Desktop Agent/Logs/log.txt"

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
