#!/usr/bin/env bash
# End-to-end runs of the built agent with the e-mail and CV-import jobs: the demo Orvia server
# program serves the template and its attachments, stand-in mail programs are registered as the
# desktop's mailto: handler through private XDG folders, and the logged-in agent's local web
# service is asked to send an e-mail or to import files.
#
#   email-jobs.sh SCENARIO AGENT FAKE_SERVER NOTIFICATION_SERVICE OUT
#
# SCENARIO: mailto | thunderbird | no-client | cv-import | long-body
#   long-body: a template whose body is far beyond one program argument, to an address with an
#   apostrophe: Thunderbird gets all of it through its message file and the address as it is; the
#   mailto: path refuses it before starting anything
# Runs itself under scripts/with-desktop, so that its display, session bus and notification
# service are its own. Waits only on conditions, each with a deadline.
set -uo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
ROOT="$(cd "$HERE/../../.." && pwd)"
if [[ ${VIS_EMAIL_E2E_DESKTOP:-} != 1 ]]; then
  VIS_EMAIL_E2E_DESKTOP=1 exec "$ROOT/scripts/with-desktop" "$0" "$@"
fi
SCENARIO="$1" AGENT="$2" FAKE="$3" NOTIFIER="$4" OUT="$5"
source "$ROOT/tests/support/e2e.sh"
require_built "$AGENT" "$FAKE" "$NOTIFIER"
require_tools jq curl node iconv

# ---------------------------------------------------------------------------------------------
# Set-up: private folders (no system-wide desktop entries or defaults), the servers

make_agent_home offscreen data/applications cache bin no-share no-etc cv library/documents
export XDG_CACHE_HOME="$OUT/cache"
export XDG_DATA_DIRS="$OUT/no-share" XDG_CONFIG_DIRS="$OUT/no-etc"
export VIS_MAIL_CLIENT_LOG="$OUT/mail-client.jsonl"
MAIL_FILES="$XDG_CACHE_HOME/Varn International Software/Orvia Desktop Agent/Mail"

# The Automation Manager's number encoding: the digits from last to first, each raised by 17.
am_id() { rev <<<"$1" | tr '0-9' 'A-J'; }
# "B64ENCODED_" + Base64 of the text's UTF-16LE bytes.
b64_utf16() { printf 'B64ENCODED_%s' "$(printf '%b' "$1" | iconv -f UTF-8 -t UTF-16LE | base64 -w0)"; }

# The template (document 50) and two of its three attachments (62 is not on the server).
DOCS="$OUT/library/documents"
mkdir -p "$DOCS/50" "$DOCS/61" "$DOCS/63"
{
  printf 'Subject=%s\n' "$(b64_utf16 'Offer \r\nfor Jane')"
  printf 'Body=%s\n' "$(b64_utf16 'Dear Jane,\nwelcome aboard.')"
  printf 'Recipients=jane@example.org\n'
  printf 'CCs=hr@example.org\n'
  printf 'BCCs=_NO_TAGBACK_;boss@example.org\n'
  printf 'BCCTagback=tagback@example.org;\n'
  printf 'Attachments=%s;%s;%s\n' "$(am_id 61)" "$(am_id 62)" "$(am_id 63)"
} > "$DOCS/50/Offer template.txt"
printf 'The CV of Jane.\n' > "$DOCS/61/CV Jane.pdf"
# Template 51: a body of 200 000 characters (its mailto: address would be about 600 KB) to an
# address with an apostrophe.
mkdir -p "$DOCS/51"
LONG_BODY="Dear Jane,\n$(head -c 200000 /dev/zero | tr '\0' 'x')"
{
  printf 'Subject=Long offer\n'
  printf 'Body=%s\n' "$(b64_utf16 "$LONG_BODY")"
  printf "Recipients=o'brien@example.org;jane@example.org\n"
} > "$DOCS/51/Long template.txt"
printf 'The offer letter.\n' > "$DOCS/63/Offer letter.docx"

register_mail_client() {  # PROGRAM-NAME: installs the stand-in under that name as the default
  cp "$HERE/stand-in-mail-client" "$OUT/bin/$1"
  set_default_application "vis-$1" "Stand-in mail client ($1)" "\"$OUT/bin/$1\" %u" \
    x-scheme-handler/mailto
}

trap end_processes EXIT
start_notification_service
start_fake_server http --root "$OUT/library" --log "$OUT/requests.jsonl"
approve_server "$ORIGIN"
mkdir -p "$OUT/library/internet"
printf 'The CV of Joe, from the web.\n' > "$OUT/library/internet/cv-joe"

SESSION="$(new_session)"
start_agent() {
  # The mailto: and CV-import runs have no display at all: the mail client starts all the same.
  local without=()
  [[ $SCENARIO == mailto || $SCENARIO == cv-import ]] && without=(-u DISPLAY -u WAYLAND_DISPLAY)
  launch_agent "$SESSION" "${without[@]}" || return 1
  note "agent $AGENT_PID logged in, listening on $AGENT_PORT"
}

send_email() {  # [TEMPLATE-ID]
  post_request "$(jq -cn --arg s "$SESSION" --argjson t "${1:-50}" \
    '{type:"SENDEMAIL",sessionId:$s,domainId:7,emailTemplateId:$t}')"
}

mail_client_called() { [[ -s $VIS_MAIL_CLIENT_LOG ]]; }
job_ended() { log_has "Job completed - cleanup" && jobs_folder_empty; }
expect() {  # JSON JQ-FILTER WHAT: the filter must give true
  [[ $(jq -r "$2" <<<"$1") == true ]] || fail "$3 ($(jq -c "$2" <<<"$1" 2>&1))"
}

# The message the stand-in received, checked field by field.
check_message() {  # FORM PROGRAM
  local message
  message="$(node "$HERE/check-mail.js" "$VIS_MAIL_CLIENT_LOG")"
  note "the mail client received: $message"
  expect "$message" '.calls == 1' "the mail client was not called exactly once"
  expect "$message" ".form == \"$1\" and .program == \"$2\"" "not the $1 form of $2"
  expect "$message" '.argc == (if .form == "compose" then 2 else 1 end)' "more arguments than one message"
  [[ $1 == compose ]] && expect "$message" '.parsed' "the -compose argument does not parse"
  expect "$message" '.subject == "Offer for Jane"' "the subject is not one line"
  local body='Dear Jane,\nwelcome aboard.'
  [[ $1 == mailto ]] && body='Dear Jane,\r\nwelcome aboard.'
  expect "$message" ".body == \"$body\"" "the body's two lines did not arrive"
  expect "$message" '.to == ["jane@example.org"] and .cc == ["hr@example.org"]' "To or CC"
  expect "$message" '.bcc == ["boss@example.org","tagback@example.org"]' "BCC with the tag-back"
  expect "$message" '[.attachments[] | split("/") | last] == ["CV Jane.pdf","Offer letter.docx"]' \
    "the attachments do not keep their names"
  local file
  while IFS= read -r file; do
    [[ $file == "$MAIL_FILES/"* ]] || fail "an attachment outside the mail folder: $file"
    [[ -f $file ]] || fail "the attachment is gone after the job: $file"
  done < <(jq -r '.attachments[]' <<<"$message")
  [[ $(cat "$(jq -r '.attachments[0]' <<<"$message")" 2>/dev/null) == "The CV of Jane." ]] ||
    fail "the first attachment holds other bytes"
  local n
  for n in 1 2 3; do notified "Attachment ($n of 3)" || fail "no notification 'Attachment ($n of 3)'"; done
  local seen
  seen="$(commands | grep -E '^AM_(DNAM|GDOC|EDOC)$' | tr '\n' ' ')"
  [[ $seen == "AM_GDOC AM_DNAM AM_GDOC AM_DNAM AM_DNAM AM_GDOC " ]] ||
    fail "the server saw '$seen'"
}

# ---------------------------------------------------------------------------------------------
# Scenarios

case "$SCENARIO" in
mailto)
  register_mail_client vis-mail-client
  start_agent || exit 1
  [[ $(send_email) == 0 ]] || fail "the SENDEMAIL request was not answered 0"
  wait_for 30 "the job to end" job_ended || exit 1
  wait_for 10 "the mail client" mail_client_called || exit 1
  check_message mailto vis-mail-client
  ;;
thunderbird)
  register_mail_client thunderbird
  start_agent || exit 1
  [[ $(send_email) == 0 ]] || fail "the SENDEMAIL request was not answered 0"
  wait_for 30 "the job to end" job_ended || exit 1
  wait_for 10 "the mail client" mail_client_called || exit 1
  check_message compose thunderbird
  # A restart empties the downloads folder, not the files the mail client has yet to read.
  kill "$AGENT_PID"; wait "$AGENT_PID" 2>/dev/null; AGENT_PID=""
  env -u DISPLAY -u WAYLAND_DISPLAY "$AGENT" >>"$OUT/agent.out" 2>&1 &
  AGENT_PID=$!
  cleaned_twice() { [[ $(grep -c "Cleanup downloads folder at" "$LOG") -ge 2 ]]; }
  wait_for 30 "the restarted agent's housekeeping" cleaned_twice || exit 1
  message="$(node "$HERE/check-mail.js" "$VIS_MAIL_CLIENT_LOG")"
  while IFS= read -r file; do
    [[ -f $file ]] || fail "the attachment is gone after a restart: $file"
  done < <(jq -r '.attachments[]' <<<"$message")
  [[ -f $(jq -r '.message' <<<"$message") ]] || fail "the message file is gone after a restart"
  ;;
long-body)
  register_mail_client thunderbird
  start_agent || exit 1
  [[ $(send_email 51) == 0 ]] || fail "the SENDEMAIL request was not answered 0"
  wait_for 30 "the job to end" job_ended || exit 1
  wait_for 10 "the mail client" mail_client_called || exit 1
  message="$(node "$HERE/check-mail.js" "$VIS_MAIL_CLIENT_LOG")"
  expect "$message" '.calls == 1 and .form == "compose" and .parsed' "not one -compose call"
  expect "$message" '.to == ["o'"'"'brien@example.org","jane@example.org"]' "the addresses changed"
  expect "$message" '.subject == "Long offer"' "the subject"
  expect "$message" "(.body | length) == $((11 + 200000)) and (.body | startswith(\"Dear Jane,\n\"))" \
    "the whole body did not arrive"
  # The same message for a client that takes a mailto: address is refused before it starts.
  register_mail_client vis-mail-client
  rm -f "$VIS_MAIL_CLIENT_LOG"
  : > "$LOG"  # the agent appends; the second job's lines are the only ones now
  [[ $(send_email 51) == 0 ]] || fail "the second SENDEMAIL request was not answered 0"
  wait_for 30 "the second job to end" job_ended || exit 1
  log_has "Error creating the email: " || fail "no error line for the refused mailto: message"
  log_has "The message is too long for the mail client: its mailto: address takes " ||
    fail "the refusal does not say why"
  wait_for 10 "the failure notification" notified "There was problem creating the email" || true
  [[ ! -e $VIS_MAIL_CLIENT_LOG ]] || fail "a mail client was started with the long mailto: address"
  ;;
no-client)
  start_agent || exit 1
  [[ $(send_email) == 0 ]] || fail "the SENDEMAIL request was not answered 0"
  wait_for 30 "the job to end" job_ended || exit 1
  log_has "The Application 'Microsoft Outlook' is not available.  The send email job has been aborted." ||
    fail "no line about the missing mail client"
  wait_for 10 "the failure notification" notified "There was problem creating the email in Outlook" || true
  ! commands | grep -qx AM_GDOC || fail "something was downloaded"
  [[ ! -e $VIS_MAIL_CLIENT_LOG ]] || fail "a mail client was started"
  ;;
cv-import)
  start_agent || exit 1
  printf 'The CV of Jane, on disk.\n' > "$OUT/cv/Jane CV.txt"
  LOCAL="file://$OUT/cv/Jane%20CV.txt"
  MISSING="file://$OUT/cv/missing.txt"
  INTERNET="$ORIGIN/internet/cv-joe?cd=attachment%3B%20filename%3D%22Joe%20Example%20CV.txt%22"
  body="$(jq -cn --arg s "$SESSION" --arg a "$LOCAL" --arg b "$MISSING" --arg c "$INTERNET" \
    '{type:"SAVEFILESTODOCLIB",sessionId:$s,domainId:7,files:[{url:$a},{url:$b},{url:$c}]}')"
  [[ $(post_request "$body") == 0 ]] || fail "the SAVEFILESTODOCLIB request was not answered 0"
  summary_sent() { [[ $(curl -sf "$ORIGIN/_fake/upload-complete" | jq length) -ge 1 ]]; }
  wait_for 30 "the summary" summary_sent || exit 1
  wait_for 30 "the job to end" job_ended || exit 1
  created="$(curl -sf "$ORIGIN/_fake/created")"
  note "created: $(jq -c '[.[] | {id, name, ext, ownerType, ownerId}]' <<<"$created")"
  expect "$created" '[.[] | [.name, .ext, .category, .ownerType, .ownerId]] ==
    [["Jane CV","txt","1","USERID1","3"],["Joe Example CV","txt","1","USERID1","3"]]' \
    "the server did not create the two documents in order"
  bodies="$(curl -sf "$ORIGIN/_fake/upload-complete")"
  expect "$bodies" 'length == 1' "not exactly one summary"
  summary="$(jq -r '.[0]' <<<"$bodies")"
  note "summary: $(jq -c . <<<"$summary")"
  expect "$summary" '.generalError == "" and (.files | length) == 3' "the summary's shape"
  expect "$summary" "[.files[].url] == [\"$LOCAL\", \"$MISSING\", \"$INTERNET\"]" "the order of the results"
  ids="$(jq -c '[.[].id]' <<<"$created")"
  expect "$summary" "[.files[0].documentId, .files[2].documentId] == $ids and .files[1].documentId == 0" \
    "the document ids"
  expect "$summary" '.files[0].error == "" and .files[2].error == ""' "errors on the created files"
  expect "$summary" '.files[1].error | startswith("Error - cannot process this item:  ")' \
    "the missing file's reason"
  grep -qF '"$type"' <<<"$summary" && fail "the summary carries \$type members"
  cookies="$(requests | jq -c '[.[] | select(.path | startswith("/internet/")) | .cookies]')"
  [[ $cookies == '[{}]' ]] || fail "the internet request carried cookies: $cookies"
  log_has "Read 29 bytes successfully" || fail "no size line for the internet file"
  for n in 1 2 3; do notified "Processed $n of 3..." || fail "no notification 'Processed $n of 3...'"; done
  wait_for 10 "the failure notification" notified "There was a problem uploading one or more documents" ||
    true
  ;;
*)
  echo "unknown scenario: $SCENARIO"; exit 2 ;;
esac
check_session_ids_hidden "$SESSION"

show_mail_client() { echo "--- mail client"; cat "$VIS_MAIL_CLIENT_LOG" 2>/dev/null; }
finish_run show_mail_client
