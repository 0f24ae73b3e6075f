#!/usr/bin/env bash
# The action's upload step: runs drovix headless on INPUT_PATH, with the key
# from DROVIX_API_KEY. Its log goes to the step's log as it comes; drovix
# itself hands the share URL to the step's outputs (GITHUB_OUTPUT). A failure
# fails the step, with drovix's own line as the step's error.
set -uo pipefail

work=$(mktemp -d "${RUNNER_TEMP:-/tmp}/drovix-upload.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Standard output goes to a file, so drovix runs headless and its one text
# there (the line about a missing key) is kept; standard error, the log, is
# shown as it is written.
drovix "${INPUT_PATH:-}" 2>&1 >"$work/out" | tee "$work/log"
status=${PIPESTATUS[0]}
cat "$work/out"

if [ "$status" -ne 0 ]; then
  # The line that says why: the last one drovix wrote, without its time stamp.
  why=$(cat "$work/out" "$work/log" | sed -e '/^[[:space:]]*$/d' | tail -n 1 |
        sed -e 's|^[0-9][0-9][0-9][0-9]/[0-9][0-9]/[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9] ||')
  # A workflow command's message escapes '%', CR and LF.
  why=$(printf '%s' "$why" | sed -e 's/%/%25/g' -e 's/\r/%0D/g')
  echo "::error title=drovix::$why"
fi
exit "$status"
