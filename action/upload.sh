#!/usr/bin/env bash
# The action's upload step: finds the one build file INPUT_PATH names (a path,
# or a glob pattern that must match exactly one regular file), runs on it
# headless the drovix that this use of the action installed (DROVIX_BIN, never
# one found on PATH) with the key from DROVIX_API_KEY, hands the share URL to
# the step's outputs and sums the upload up in the job's summary. A failure
# fails the step with its cause as the step's error.
set -uo pipefail

work=$(mktemp -d "${RUNNER_TEMP:-/tmp}/drovix-upload.XXXXXX")
trap 'rm -rf "$work"' EXIT

# command_data TEXT: TEXT as a workflow command's data, escaped as the runner
# requires, so that it stays one line.
command_data() {
  local text=$1
  text=${text//'%'/%25}
  text=${text//$'\r'/%0D}
  text=${text//$'\n'/%0A}
  printf '%s' "$text"
}

# markdown_text TEXT: TEXT as Markdown that shows it literally: every ASCII
# punctuation character backslash-escaped (so no emphasis, link, HTML tag or
# entity can start), control characters shown as '?'.
markdown_text() {
  printf '%s' "$1" | LC_ALL=C tr '\001-\037\177' '?' | LC_ALL=C sed -e 's/[[:punct:]]/\\&/g'
}

# pasteable_url TEXT: whether TEXT is an http or https address made only of
# the characters an address holds raw and a shell or YAML takes as they are,
# as drovix hands it on: later steps paste it into scripts.
pasteable_url() {
  case $1 in http://?* | https://?*) ;; *) return 1 ;; esac
  [ "$(printf '%s' "$1" | LC_ALL=C tr -d 'A-Za-z0-9._~:/?#@!&()*+,;=%\133\135-'; echo .)" = . ]
}

# summary LINE...: appends the lines to the job's summary, where there is one.
summary() {
  [ -n "${GITHUB_STEP_SUMMARY:-}" ] || return 0
  printf '%s\n' "$@" >>"$GITHUB_STEP_SUMMARY"
}

# fail_step WHY [STATUS]: ends the step (status 1 by default) with WHY as its
# error, and as all that the summary says of it.
fail_step() {
  echo "::error title=drovix::$(command_data "$1")"
  summary "$(markdown_text "$1")" ""
  exit "${2:-1}"
}

# quoted NAME...: the names in single quotes, for messages.
quoted() {
  local name out=""
  for name in "$@"; do out="$out${out:+ }'$name'"; done
  printf '%s' "$out"
}

# The build file: INPUT_PATH itself where it exists (even with '[' or '*' in
# its name), else the regular files it matches as a pattern, in the working
# directory (the workspace). Expanded as a pattern only: no splitting at
# spaces, no eval; `*`, `?` and `[...]`, as bash 3.2 has them.
pattern=${INPUT_PATH:-}
[ -n "$pattern" ] || fail_step "path: empty: it names the build file to upload"
matches=()
if [ -e "$pattern" ] || [ -L "$pattern" ]; then
  matches=("$pattern")
else
  shopt -s nullglob
  saved_ifs=$IFS
  IFS=""
  # shellcheck disable=SC2206 # the pattern is meant to be expanded, as one word
  matches=($pattern)
  IFS=$saved_ifs
  shopt -u nullglob
fi
files=()
others=()
if ((${#matches[@]})); then
  for match in "${matches[@]}"; do
    if [ -f "$match" ]; then
      files+=("$match")
    elif [ -e "$match" ] || [ -L "$match" ]; then
      others+=("$match")
    fi
  done
fi
if ((${#files[@]} > 1)); then
  fail_step "path: '$pattern' matches ${#files[@]} files, not one: $(quoted "${files[@]}")"
elif ((${#files[@]} == 0)); then
  if ((${#others[@]})); then
    fail_step "path: no regular file matches '$pattern' (it matches: $(quoted "${others[@]}"))"
  fi
  fail_step "path: no file matches '$pattern'"
fi
file=${files[0]}
# drovix takes a first argument of "help" as its command.
argument=$file
[ "$argument" != help ] || argument=./help

case ${DROVIX_BIN:-} in
  /*) [ -x "$DROVIX_BIN" ] || fail_step "the drovix this use of the action installed is gone: $DROVIX_BIN" ;;
  *) fail_step "no drovix installed by this use of the action (DROVIX_BIN is '${DROVIX_BIN:-}')" ;;
esac

# Nothing drovix prints (text from a server among it) may act as a workflow
# command: the runner ignores them until the line with a token that only this
# step knows.
token=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
echo "::stop-commands::$token"
trap 'echo "::$token::"; rm -rf "$work"' EXIT

# Standard output goes to a file, so drovix runs headless and its one text
# there (the line about a missing key) is kept; standard error, the log, is
# shown as it is written. drovix writes the share URL to an output file of
# its own, read below.
echo "Uploading $file with $DROVIX_BIN"
GITHUB_OUTPUT="$work/output" "$DROVIX_BIN" "$argument" 2>&1 >"$work/out" | tee "$work/log"
status=${PIPESTATUS[0]}
cat "$work/out"

echo "::$token::"
trap 'rm -rf "$work"' EXIT

if [ "$status" -ne 0 ]; then
  # The line that says why: the last one drovix wrote, without its time stamp.
  why=$(cat "$work/out" "$work/log" | sed -e '/^[[:space:]]*$/d' | tail -n 1 |
        sed -e 's|^[0-9][0-9][0-9][0-9]/[0-9][0-9]/[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9] ||')
  fail_step "${why:-drovix exited with status $status and said nothing}" "$status"
fi

share_url=$(sed -n 's/^share_url=//p' "$work/output" 2>/dev/null | tail -n 1)
if [ -n "$share_url" ] && ! pasteable_url "$share_url"; then
  echo "The share URL is not handed on as share-url: it is not an http or https address that a script can hold"
elif [ -n "$share_url" ] && [ -n "${GITHUB_OUTPUT:-}" ]; then
  printf 'share_url=%s\n' "$share_url" >>"$GITHUB_OUTPUT"
fi
case $share_url in
  https://* | http://*) shown_url="[$(markdown_text "$share_url")](<$(markdown_text "$share_url")>)" ;;
  "") shown_url="none given" ;;
  *) shown_url=$(markdown_text "$share_url") ;;
esac
summary "### drovix uploaded a build" "" \
  "- File: $(markdown_text "$file")" \
  "- Size: $(wc -c <"$file" | tr -d ' ') bytes" \
  "- Share URL: $shown_url" ""
