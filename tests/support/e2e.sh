# Steps the end-to-end scripts share. Its functions use OUT, FAKE, XDG_CONFIG_HOME, the PIDS
# array and the script's fail, as they stand when a function is called.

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

b64() { printf '%s' "$1" | base64 -w0; }
urlenc() { node -e 'process.stdout.write(encodeURIComponent(process.argv[1]))' "$1"; }

# check_session_ids_hidden SESSION...: at the end of a run, no session id of it in any file
# under $OUT (tests/support/no-clear-session-id.sh); the script's fail names what holds one.
check_session_ids_hidden() {
  local report
  report="$("$(dirname "${BASH_SOURCE[0]}")/no-clear-session-id.sh" "$OUT" "$@")" ||
    fail "session id left in clear: $report"
}
