#!/usr/bin/env bash
# The action's shell steps as a runner runs them (RUNNER_OS, RUNNER_TEMP,
# GITHUB_OUTPUT, GITHUB_PATH), against the local release service: drovix is
# built from this source for the service's address, found again in the
# cache directory, uploads a build and hands its share URL to the step's
# outputs; each failure fails the step with drovix's own line as its error.
# Usage: action_test.sh SOURCE-DIR SERVICE WORKDIR
set -euo pipefail

if [ $# -ne 3 ]; then
  echo "usage: $0 SOURCE-DIR SERVICE WORKDIR" >&2
  exit 2
fi
source_dir=$(cd "$1" && pwd) service=$2 work=$3
rm -rf "$work"
mkdir -p "$work/runner-temp"
work=$(cd "$work" && pwd)

fail() { printf 'FAILED: %s\n' "$*" >&2; exit 1; }
expect_line() {  # FILE LINE: FILE holds LINE as a whole line
  grep -qxF -- "$2" "$1" || fail "$1 lacks the line '$2'; it holds: $(cat "$1")"
}

key="dx_action_$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')"
printf '%s\n' "$key" >"$work/api-key"
"$service" --host 127.0.0.1 --port 0 --key-file "$work/api-key" --storage "$work/storage" 2>"$work/service.log" &
service_pid=$!
trap 'kill "$service_pid" 2>/dev/null || true; wait "$service_pid" 2>/dev/null || true' EXIT
port=""
for _ in $(seq 1 100); do
  port=$(sed -n 's|^.* listening on http://127\.0\.0\.1:\([0-9]*\), .*$|\1|p' "$work/service.log")
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || fail "the release service does not listen: $(cat "$work/service.log")"

case "$(uname -s)" in
  Darwin) runner_os=macOS ;;
  *) runner_os=Linux ;;
esac
export RUNNER_OS=$runner_os RUNNER_TEMP="$work/runner-temp" GITHUB_PATH="$work/github-path"
export INPUT_BASE_URL="http://127.0.0.1:$port/api/v1/dx"
: >"$GITHUB_PATH"

# The cache step's key, then the install: built from source the first time,
# found in the cache directory the second.
GITHUB_OUTPUT="$work/key-output" "$source_dir/action/install.sh" cache-key
grep -q "^cache-key=drovix-[0-9.]*-$runner_os-$(uname -m)-[0-9a-f]\{64\}\$" "$work/key-output" ||
  fail "no cache key: $(cat "$work/key-output")"
"$source_dir/action/install.sh" install >"$work/install-1.log" 2>&1 || fail "install: $(cat "$work/install-1.log")"
expect_line "$work/install-1.log" "drovix: building it from the action's source"
expect_line "$GITHUB_PATH" "$RUNNER_TEMP/drovix/bin"
"$source_dir/action/install.sh" install >"$work/install-2.log" 2>&1 || fail "install again: $(cat "$work/install-2.log")"
expect_line "$work/install-2.log" "drovix: using the one built earlier from this source"
PATH="$RUNNER_TEMP/drovix/bin:$PATH"

# A build to upload: a ZIP archive named .apk.
mkdir -p "$work/app"
head -c 20000 /dev/urandom >"$work/app/classes.dex"
(cd "$work/app" && zip -q -X ../app.apk classes.dex)
printf 'not a build\n' >"$work/notes.zip"

# upload KEY PATH NAME: runs the upload step; its output in NAME.out, its
# GITHUB_OUTPUT in NAME.output, its exit status in NAME.status.
upload() {
  local status=0
  : >"$work/$3.output"
  (cd "$work" && env ${1:+DROVIX_API_KEY="$1"} INPUT_PATH="$2" GITHUB_OUTPUT="$work/$3.output" \
     "$source_dir/action/upload.sh") >"$work/$3.out" 2>&1 || status=$?
  echo "$status" >"$work/$3.status"
}
unset DROVIX_API_KEY

upload "$key" app.apk ok
[ "$(cat "$work/ok.status")" = 0 ] || fail "the upload failed: $(cat "$work/ok.out")"
share_url=$(sed -n 's/^share_url=//p' "$work/ok.output")
[ -n "$share_url" ] || fail "no share_url in GITHUB_OUTPUT: $(cat "$work/ok.output")"
grep -q " Shareable URL: $share_url\$" "$work/ok.out" || fail "the log does not show the URL: $(cat "$work/ok.out")"
curl -fsS -o "$work/downloaded.apk" "$share_url" || fail "cannot download $share_url"
cmp -s "$work/app.apk" "$work/downloaded.apk" || fail "the download differs from the upload"

upload "" app.apk no-key
[ "$(cat "$work/no-key.status")" = 1 ] || fail "an upload without a key did not fail: $(cat "$work/no-key.out")"
expect_line "$work/no-key.out" "Please add the DROVIX_API_KEY as an environment variable and try again."
expect_line "$work/no-key.out" \
  "::error title=drovix::Please add the DROVIX_API_KEY as an environment variable and try again."

upload "$key" notes.zip not-a-build
[ "$(cat "$work/not-a-build.status")" = 1 ] || fail "a .zip was uploaded: $(cat "$work/not-a-build.out")"
expect_line "$work/not-a-build.out" \
  "::error title=drovix::Validation failed: invalid file extension .zip: must be .apk, .aab, or .ipa"

upload "dx_unknown" app.apk wrong-key
[ "$(cat "$work/wrong-key.status")" = 1 ] || fail "an unknown key was accepted: $(cat "$work/wrong-key.out")"
grep -q '^::error title=drovix::API key invalid: server rejected key (401): ' "$work/wrong-key.out" ||
  fail "no error line for the unknown key: $(cat "$work/wrong-key.out")"
for name in no-key not-a-build wrong-key; do
  [ ! -s "$work/$name.output" ] || fail "a failed upload set an output: $(cat "$work/$name.output")"
done
echo "the action built drovix, uploaded $share_url and failed each fault with drovix's own line"
