#!/usr/bin/env bash
# One upload through the local release service, as a pipeline would make it:
# starts the service with a generated key, makes a small .apk (a real ZIP
# archive), uploads it with drovix in headless mode, downloads the share URL
# and checks that the bytes are the ones uploaded. Stops the service on exit.
# Exits non-zero if any step fails.
#
# Usage: round_trip.sh DROVIX SERVICE PORT WORKDIR
#   DROVIX   a drovix binary whose base URL is http://127.0.0.1:PORT/api/v1/dx,
#            or a test build, which is given the address in DROVIX_TEST_SERVICE_URL
#   SERVICE  the drovix-release-service binary
#   PORT     where the service listens; 0: a free port it picks (for a test build)
#   WORKDIR  where the key, the build, the storage and the logs go; a key
#            already in WORKDIR/api-key is used again
set -euo pipefail

if [ $# -ne 4 ]; then
  echo "usage: $0 DROVIX SERVICE PORT WORKDIR" >&2
  exit 2
fi
drovix=$1 service=$2 port=$3 work=$4

step() { printf '==> %s\n' "$*"; }
fail() { printf 'FAILED: %s\n' "$*" >&2; exit 1; }
# A step without a message of its own still says where the run stopped.
trap 'printf "FAILED: line %s: %s (exit status %s)\n" "$LINENO" "$BASH_COMMAND" "$?" >&2' ERR

mkdir -p "$work"
work=$(cd "$work" && pwd)
umask 077
if [ ! -s "$work/api-key" ]; then
  printf 'dx_local_%s\n' "$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')" >"$work/api-key"
fi
key=$(head -n 1 "$work/api-key")

step "Starting the release service on 127.0.0.1"
rm -rf "$work/storage"
"$service" --host 127.0.0.1 --port "$port" --key-file "$work/api-key" --storage "$work/storage" \
  2>"$work/service.log" &
service_pid=$!
stop_service() {
  kill "$service_pid" 2>/dev/null || true
  wait "$service_pid" 2>/dev/null || true
}
trap stop_service EXIT

# The service logs its address once it listens, with the port it picked.
listening=""
for _ in $(seq 1 100); do
  listening=$(sed -n 's|^.* listening on http://127\.0\.0\.1:\([0-9]*\), .*$|\1|p' "$work/service.log")
  [ -n "$listening" ] && break
  kill -0 "$service_pid" 2>/dev/null || fail "the release service did not start: $(cat "$work/service.log")"
  sleep 0.1
done
[ -n "$listening" ] || fail "the release service does not listen: $(cat "$work/service.log")"
port=$listening
base="http://127.0.0.1:$port/api/v1/dx"
echo "    its API: $base"
# Without a key its answer is 401.
status=$(curl -s -o /dev/null -w '%{http_code}' "$base/apiKey/healthCheck" || true)
[ "$status" = 401 ] || fail "the release service does not answer on port $port"

step "Making a small Android build: $work/demo-app.apk"
rm -rf "$work/app" "$work/demo-app.apk"
mkdir -p "$work/app/res"
cat >"$work/app/AndroidManifest.xml" <<'XML'
<?xml version="1.0" encoding="utf-8"?>
<manifest xmlns:android="http://schemas.android.com/apk/res/android" package="app.drovix.demo">
  <application android:label="drovix demo" />
</manifest>
XML
head -c 65536 /dev/urandom >"$work/app/classes.dex"
printf 'drovix demo build\n' >"$work/app/res/about.txt"
(cd "$work/app" && zip -q -X -r ../demo-app.apk AndroidManifest.xml classes.dex res)
unzip -tq "$work/demo-app.apk" >/dev/null || fail "the build is not a valid ZIP archive"

step "Uploading it with drovix (headless: standard output is not a terminal)"
status=0
# A test build reads the address from DROVIX_TEST_SERVICE_URL; any other has it built in.
DROVIX_TEST_SERVICE_URL="$base" DROVIX_API_KEY="$key" "$drovix" "$work/demo-app.apk" \
  >"$work/drovix.out" 2>"$work/drovix.log" || status=$?
if [ "$status" -ne 0 ]; then
  cat "$work/drovix.log" >&2
  fail "drovix ended with exit status $status"
fi
sed 's/^/    /' "$work/drovix.log"
[ ! -s "$work/drovix.out" ] || fail "drovix wrote to standard output in headless mode"
share_url=$(sed -n 's/^.* Shareable URL: //p' "$work/drovix.log")
[ -n "$share_url" ] || fail "drovix printed no share URL"

step "Downloading the share URL and comparing bytes"
curl -fsS -o "$work/downloaded.apk" "$share_url" || fail "cannot download $share_url"
cmp "$work/demo-app.apk" "$work/downloaded.apk" || fail "the download differs from the upload"

echo
echo "Share URL: $share_url"
echo "The download equals the uploaded build ($(wc -c <"$work/demo-app.apk" | tr -d ' ') bytes)."
