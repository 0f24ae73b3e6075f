#!/usr/bin/env bash
# The action's steps as a runner runs them (RUNNER_OS, RUNNER_TEMP,
# GITHUB_OUTPUT, GITHUB_PATH, GITHUB_ENV, GITHUB_STEP_SUMMARY, actions/cache
# between jobs), against two local release services, "production" and
# "staging", each with a key of its own. The release is simulated: curl
# answers from a local release directory, which holds this platform's tarball
# in the release's layout with drovix built from this source for the
# production service, and the action's copy lists its SHA-256 as the release
# writes it into the tagged commit. Checks that the release's drovix installs
# and uploads where no compiler is, that a tarball the action's sums do not
# list falls back to a build from source and one that fails them fails its
# step, that each use of the action runs the drovix it installed (never one on
# PATH), that a cached build is used only where it starts, that the path input
# is one regular file, and that nothing drovix prints can act as a workflow
# command.
# Usage: action_test.sh SOURCE-DIR SERVICE WORKDIR
set -euo pipefail

if [ $# -ne 3 ]; then
  echo "usage: $0 SOURCE-DIR SERVICE WORKDIR" >&2
  exit 2
fi
source_dir=$(cd "$1" && pwd) service=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)

# The action as a runner has it: a checkout of its own, which stays as it is
# while the test runs (an edit meanwhile would change the cache key between its
# jobs) and whose sums file the test writes as a release would, leaving the
# source as it is. In a git work tree, its files without what git ignores;
# elsewhere (an unpacked source tarball), all but the build directories.
action_dir="$work/action-checkout"
mkdir -p "$action_dir"
if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
     while IFS= read -r -d '' file; do if [ -f "$file" ]; then printf '%s\0' "$file"; fi; done |
     tar --null -T - -cf -) | (cd "$action_dir" && tar -xf -)
else
  (cd "$source_dir" && tar --exclude='./build*' --exclude=./.cache -cf - .) | (cd "$action_dir" && tar -xf -)
fi
install="$action_dir/action/install.sh" upload="$action_dir/action/upload.sh"

# The action builds drovix from source three times, for two addresses that
# differ in one generated file: with ccache, in a cache of this run's own, the
# first build compiles what the others reuse.
if command -v ccache >/dev/null 2>&1; then
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache CCACHE_DIR="$work/ccache"
fi
version=$(sed -n 's/^project(drovix VERSION \([0-9.]*\) .*/\1/p' "$action_dir/CMakeLists.txt")

fail() { printf 'FAILED: %s\n' "$*" >&2; exit 1; }
expect_line() {  # FILE LINE: FILE holds LINE as a whole line
  grep -qxF -- "$2" "$1" || fail "$1 lacks the line '$2'; it holds: $(cat "$1")"
}

# start_service NAME: a local release service that accepts only the key in
# $work/NAME.key; its port in $work/NAME.port.
service_pids=""
stop_services() {
  local pid
  for pid in $service_pids; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
}
trap stop_services EXIT
start_service() {
  local port=""
  printf 'dx_%s_%s\n' "$1" "$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')" >"$work/$1.key"
  # The log exists before the service starts, so that it can be read at once.
  : >"$work/$1.log"
  "$service" --host 127.0.0.1 --port 0 --key-file "$work/$1.key" --storage "$work/$1.storage" 2>>"$work/$1.log" &
  service_pids="$service_pids $!"
  for _ in $(seq 1 600); do
    port=$(sed -n 's|^.* listening on http://127\.0\.0\.1:\([0-9]*\), .*$|\1|p' "$work/$1.log")
    [ -n "$port" ] && break
    sleep 0.1
  done
  [ -n "$port" ] || fail "the $1 release service does not listen: $(cat "$work/$1.log")"
  echo "$port" >"$work/$1.port"
}
start_service production
start_service staging
production_url="http://127.0.0.1:$(cat "$work/production.port")"
staging_url="http://127.0.0.1:$(cat "$work/staging.port")"
production_key=$(cat "$work/production.key") staging_key=$(cat "$work/staging.key")

# The runner's platform as GitHub names it, and as the release's tarballs do.
case "$(uname -s)" in
  Darwin) export RUNNER_OS=macOS os=macos ;;
  *) export RUNNER_OS=Linux os=linux ;;
esac
case "$(uname -m)" in
  x86_64) export RUNNER_ARCH=X64 platform=$os-x86_64 ;;
  aarch64 | arm64) export RUNNER_ARCH=ARM64 platform=$os-arm64 ;;
  *) fail "no release tarball is made for $(uname -m), which this test installs" ;;
esac
export ACTION_REPOSITORY=drovix-test/drovix
unset DROVIX_API_KEY GITHUB_ACTION_REPOSITORY

# The workspace: builds to upload, laid out as a user's paths are.
workspace="$work/workspace"
mkdir -p "$workspace/app" "$workspace/builds" "$workspace/dist" "$workspace/my builds" "$workspace/release [1]"
head -c 20000 /dev/urandom >"$workspace/app/classes.dex"
(cd "$workspace/app" && zip -q -X ../builds/app.apk classes.dex)
for copy in "dist/a.apk" "dist/b.apk" "my builds/app 1.apk" "release [1]/app.apk"; do
  cp "$workspace/builds/app.apk" "$workspace/$copy"
done
printf 'not a build\n' >"$workspace/builds/notes.zip"

# A drovix that must never run: it notes that it did.
mkdir -p "$work/stale-bin"
cat >"$work/stale-bin/drovix" <<EOF
#!/bin/sh
echo "\$0 \$*" >>"$work/stale-drovix-ran"
exit 0
EOF
chmod +x "$work/stale-bin/drovix"

# --- The simulated runner -------------------------------------------------
# A job: a fresh RUNNER_TEMP and runner files. The cache outlives jobs: a cache
# step restores its key's entry; at the job's end each key that was not found
# is saved, as actions/cache saves on a miss only.
cache_store="$work/cache"
mkdir -p "$cache_store"
new_job() {  # NAME
  job="$work/jobs/$1"
  mkdir -p "$job/temp"
  export RUNNER_TEMP="$job/temp" GITHUB_PATH="$job/path" GITHUB_ENV="$job/env" GITHUB_STEP_SUMMARY="$job/summary"
  : >"$GITHUB_PATH"
  : >"$GITHUB_ENV"
  : >"$GITHUB_STEP_SUMMARY"
  missed_keys=""
}
end_job() {
  local key
  for key in $missed_keys; do
    if [ -d "$RUNNER_TEMP/drovix/$key" ] && [ ! -d "$cache_store/$key" ]; then
      cp -Rp "$RUNNER_TEMP/drovix/$key" "$cache_store/$key"
    fi
  done
  [ ! -s "$GITHUB_PATH" ] || fail "the action added to PATH: $(cat "$GITHUB_PATH")"
  [ ! -s "$GITHUB_ENV" ] || fail "the action set variables for later steps: $(cat "$GITHUB_ENV")"
}
restore_cache() {  # KEY
  if [ -d "$cache_store/$1" ]; then
    mkdir -p "$RUNNER_TEMP/drovix"
    rm -rf "${RUNNER_TEMP:?}/drovix/$1"
    cp -Rp "$cache_store/$1" "$RUNNER_TEMP/drovix/$1"
  else
    missed_keys="$missed_keys $1"
  fi
}

# run_step NAME COMMAND...: a step in the workspace with a GITHUB_OUTPUT of its
# own: what it prints in $job/NAME.log, its outputs in $job/NAME.output, its
# exit status in $job/NAME.status (also returned).
run_step() {
  local name=$1 status=0 step_path=$PATH line
  shift
  # As a runner does: what earlier steps added to GITHUB_PATH comes first, the latest first of all.
  while IFS= read -r line; do [ -z "$line" ] || step_path="$line:$step_path"; done <"$GITHUB_PATH"
  : >"$job/$name.output"
  (cd "$workspace" && PATH="$step_path" GITHUB_OUTPUT="$job/$name.output" "$@") >"$job/$name.log" 2>&1 || status=$?
  echo "$status" >"$job/$name.status"
  return "$status"
}
output_of() { sed -n "s/^$2=//p" "$job/$1.output"; }  # STEP OUTPUT
expect_status() {  # STEP STATUS
  [ "$(cat "$job/$1.status")" = "$2" ] || fail "$1 exited with $(cat "$job/$1.status"), not $2: $(cat "$job/$1.log")"
}

# use_action NAME BASE-URL PATH KEY: one use of the action, its steps wired as
# action.yml wires them: inputs and earlier steps' outputs as env, the source
# route only where the release step named no drovix, a failed step skipping
# the rest, DROVIX_API_KEY given to the use. The release step's time, in
# seconds, in $job/NAME.release.seconds.
TIMEFORMAT=%R
use_action() {
  local name=$1 base_url=$2 path=$3 key=$4 drovix cache_key
  { time run_step "$name.release" env INPUT_BASE_URL="$base_url" DROVIX_API_KEY="$key" "$install" release; } \
    2>"$job/$name.release.seconds" || return 0
  drovix=$(output_of "$name.release" drovix)
  if [ -z "$drovix" ]; then
    run_step "$name.source" env INPUT_BASE_URL="$base_url" DROVIX_API_KEY="$key" "$install" cache-key || return 0
    cache_key=$(output_of "$name.source" cache-key)
    restore_cache "$cache_key"
    run_step "$name.build" env INPUT_BASE_URL="$base_url" DROVIX_CACHE_KEY="$cache_key" DROVIX_API_KEY="$key" \
      "$install" build || return 0
    drovix=$(output_of "$name.build" drovix)
  fi
  run_step "$name.upload" env INPUT_PATH="$path" DROVIX_BIN="$drovix" DROVIX_API_KEY="$key" "$upload" || true
}

# expect_upload_at STEP SERVICE-URL: STEP uploaded workspace/builds/app.apk to
# that service and handed on its share URL.
expect_upload_at() {
  local url
  expect_status "$1" 0
  url=$(output_of "$1" share_url)
  case $url in
    "$2"/*) ;;
    *) fail "$1 did not upload to $2: share_url '$url'; $(cat "$job/$1.log")" ;;
  esac
  curl -fsS -o "$job/downloaded.apk" "$url" || fail "cannot download $url"
  cmp -s "$workspace/builds/app.apk" "$job/downloaded.apk" || fail "the download of $url differs from the upload"
}

# --- The simulated release ------------------------------------------------
# curl answers the release's addresses from $work/release and notes each one
# in $work/curl.calls; it fails as curl does where the network is down while
# $work/curl-fails exists, and answers with the code in $work/curl-code where
# that file exists. apt-get notes its calls only.
release_address="https://github.com/$ACTION_REPOSITORY/releases/download/v$version"
mkdir -p "$work/fake-bin" "$work/release"
cat >"$work/fake-bin/curl" <<EOF
#!/usr/bin/env bash
out="" format="" url=""
while [ \$# -gt 0 ]; do
  case \$1 in
    -o) out=\$2; shift ;;
    -w) format=\$2; shift ;;
    --retry) shift ;;
    -*) ;;
    *) url=\$1 ;;
  esac
  shift
done
echo "\$url" >>"$work/curl.calls"
if [ -e "$work/curl-fails" ]; then
  [ "\$format" != '%{http_code}' ] || printf '000'
  echo "curl: (7) Failed to connect to github.com port 443 after 2 ms: Couldn't connect to server" >&2
  exit 7
fi
code=404
case \$url in
  "$release_address"/*) [ ! -f "$work/release/\${url##*/}" ] || code=200 ;;
esac
[ ! -f "$work/curl-code" ] || code=\$(cat "$work/curl-code")
if [ "\$code" = 200 ]; then cp "$work/release/\${url##*/}" "\$out"; else echo "Not Found" >"\$out"; fi
[ "\$format" != '%{http_code}' ] || printf '%s' "\$code"
EOF
cat >"$work/fake-bin/apt-get" <<EOF
#!/usr/bin/env bash
echo "\$*" >>"$work/apt-get.calls"
EOF
chmod +x "$work/fake-bin/"*
with_fake_release() { PATH="$work/fake-bin:$PATH" "$@"; }
tarball="drovix-$version-$platform.tar.gz"
sha256_of() {  # FILE...: SHA256SUMS lines for the files, by their names
  if command -v sha256sum >/dev/null 2>&1; then sha256sum -- "$@"; else shasum -a 256 -- "$@"; fi
}

# pack_release BIN: this platform's tarball of BIN in the release's layout
# (drovix-<version>-<platform>/ with drovix, its manual page, the completions,
# LICENSE and licenses/), in $work/release with its SHA256SUMS, and those sums
# in the action's own sums file, as the release writes them.
pack_release() {
  local stage="$work/stage/${tarball%.tar.gz}"
  rm -rf "$work/stage"
  mkdir -p "$stage/completions" "$stage/licenses"
  cp "$1" "$stage/drovix"
  cp "$action_dir/docs/drovix.1" "$action_dir/LICENSE" "$stage/"
  cp "$action_dir/completions/drovix.bash" "$action_dir/completions/_drovix" "$action_dir/completions/drovix.fish" \
    "$stage/completions/"
  printf 'The licence of a library linked into drovix.\n' >"$stage/licenses/yaml-cpp"
  (cd "$work/stage" && tar -cf - "${tarball%.tar.gz}") | gzip -n >"$work/release/$tarball"
  (cd "$work/release" && sha256_of "$tarball" >SHA256SUMS)
  cp "$work/release/SHA256SUMS" "$action_dir/action/release.sha256"
}

# --- The build from source, reused from the cache --------------------------
new_job build-for-staging
use_action staging "$staging_url/api/v1/dx" builds/app.apk "$staging_key"
expect_line "$job/staging.release.log" \
  "drovix: base-url is set: drovix is built for $staging_url/api/v1/dx from the action's source"
expect_status staging.build 0
expect_line "$job/staging.build.log" "drovix: building it from the action's source"
staging_cache_key=$(output_of staging.source cache-key)
if [ "$RUNNER_OS" = macOS ]; then
  system=macos-$(sw_vers -productVersion | cut -d. -f1)
else
  # shellcheck source=/dev/null
  system=$(. /etc/os-release && echo "$ID-${VERSION_ID:-}")
fi
case $staging_cache_key in
  "drovix-$version-$system-$(uname -m)-"*) ;;
  *) fail "the cache key does not name the system's release $system: $staging_cache_key" ;;
esac
expect_line "$job/staging.build.output" "drovix=$RUNNER_TEMP/drovix/$staging_cache_key/bin/drovix"
expect_upload_at staging.upload "$staging_url"
end_job
[ -x "$cache_store/$staging_cache_key/bin/drovix" ] || fail "the build was not cached under $staging_cache_key"

# The same source and address, linked against another yaml-cpp: another key.
mkdir -p "$work/other-yaml-cpp"
cat >"$work/other-yaml-cpp/pkg-config" <<EOF
#!/usr/bin/env bash
if [ "\$*" = "--modversion yaml-cpp" ]; then echo 0.0.1; exit 0; fi
exec "$(command -v pkg-config)" "\$@"
EOF
chmod +x "$work/other-yaml-cpp/pkg-config"
new_job other-yaml-cpp
PATH="$work/other-yaml-cpp:$PATH" run_step key env INPUT_BASE_URL="$staging_url/api/v1/dx" "$install" cache-key ||
  fail "the cache key step failed: $(cat "$job/key.log")"
[ "$(output_of key cache-key)" != "$staging_cache_key" ] || fail "a yaml-cpp of another version keeps the key"

# drovix for the production service as the release's tarball holds it: built
# from this source for its address, packed into the simulated release, its
# SHA-256 written into the action's sums.
new_job release-build
run_step key env INPUT_BASE_URL="$production_url/api/v1/dx" "$install" cache-key || fail "$(cat "$job/key.log")"
run_step build env INPUT_BASE_URL="$production_url/api/v1/dx" DROVIX_CACHE_KEY="$(output_of key cache-key)" \
  "$install" build || fail "the production build failed: $(cat "$job/build.log")"
pack_release "$(output_of build drovix)"

# A machine without a compiler: PATH holds only the tools the action's shell
# steps use, none of what a build from source needs.
no_compiler="$work/no-compiler-bin"
mkdir -p "$no_compiler"
for tool in bash sh env sed awk grep cut tr head tail cat cp mv mkdir rm mktemp dirname id tar gzip sha256sum shasum \
            od tee wc sort ls chmod uname; do
  if command -v "$tool" >/dev/null 2>&1; then ln -s "$(command -v "$tool")" "$no_compiler/$tool"; fi
done
for tool in cc c++ gcc g++ clang clang++ cmake make ninja pkg-config apt-get dpkg brew; do
  if PATH="$no_compiler" command -v "$tool" >/dev/null 2>&1; then fail "the PATH without a compiler has $tool"; fi
done

# --- Two uses in one job, with a stale drovix first on PATH ----------------
# First for the staging host, then for production: each uploads with its own
# drovix to its own service; the staging service never sees the production
# key (it would answer 401), and the drovix on PATH never runs. The production
# use installs the release's drovix with no compiler on PATH and no other step.
new_job two-uses
rm -f "$work/stale-drovix-ran" "$work/curl.calls"
PATH="$work/stale-bin:$work/fake-bin:$PATH" use_action staging "$staging_url/api/v1/dx" builds/app.apk "$staging_key"
[ ! -e "$work/curl.calls" ] || fail "the staging use downloaded: $(cat "$work/curl.calls")"
PATH="$work/stale-bin:$work/fake-bin:$no_compiler" use_action production "" builds/app.apk "$production_key"
grep -q "drovix: using the build restored from the cache: " "$job/staging.build.log" ||
  fail "the staging build was not found in the cache: $(cat "$job/staging.build.log")"
expect_upload_at staging.upload "$staging_url"
expect_status production.release 0
production_drovix=$(output_of production.release drovix)
case $production_drovix in
  "$RUNNER_TEMP"/drovix-release.*/"drovix-$version-$platform/drovix") ;;
  *) fail "the release step did not name the drovix of $tarball under RUNNER_TEMP: '$production_drovix'; $(cat "$job/production.release.log")" ;;
esac
expect_line "$job/production.release.log" \
  "drovix: installed $tarball from the release v$version, its SHA-256 the action's own: $production_drovix"
[ ! -e "$job/production.source.status" ] || fail "the production use went on to build from source"
expect_line "$work/curl.calls" "$release_address/$tarball"
[ "$(grep -c . "$work/curl.calls")" = 1 ] || fail "the release step downloaded more: $(cat "$work/curl.calls")"
expect_upload_at production.upload "$production_url"
[ ! -e "$work/stale-drovix-ran" ] || fail "the drovix on PATH ran: $(cat "$work/stale-drovix-ran")"
! grep -q ' 401$' "$work/staging.log" || fail "the staging service was sent another key: $(cat "$work/staging.log")"
! grep -q ' 401$' "$work/production.log" || fail "the production service was sent another key: $(cat "$work/production.log")"
release_seconds=$(cat "$job/production.release.seconds")
end_job

# --- A cached build that does not start here is built again ----------------
# (as one from another system's release whose libraries are missing here)
printf '#!/bin/sh\necho "error while loading shared libraries: libyaml-cpp.so.0.7" >&2\nexit 127\n' \
  >"$cache_store/$staging_cache_key/bin/drovix"
new_job stale-cache
use_action staging "$staging_url/api/v1/dx" builds/app.apk "$staging_key"
grep -q "^drovix: the build restored from the cache does not start here (.* exited with status 127: .*libyaml-cpp.so.0.7): building it again\$" \
  "$job/staging.build.log" || fail "a stale cached build was not rebuilt: $(cat "$job/staging.build.log")"
expect_upload_at staging.upload "$staging_url"
end_job

# --- The release's tarball: unlisted, or failing -------------------------
# Each case: how it differs from the published release and the action's sums
# for it, and the release step's status and last line. Where the action lists
# no tarball for the runner, the step says why and a build from source follows
# (status 0, nothing downloaded); a listed tarball that does not arrive, does
# not match or does not start fails the step. No case names a drovix.
cp -Rp "$work/release" "$work/release.published"
cp "$action_dir/action/release.sha256" "$work/release.sha256.published"
published_sum=$(cut -d' ' -f1 "$work/release.sha256.published")
printf '#!/bin/sh\necho "cannot execute binary file: Exec format error" >&2\nexit 126\n' >"$work/foreign-drovix"
chmod +x "$work/foreign-drovix"
while IFS='|' read -r case_name status line; do
  rm -rf "$work/release" "$work/curl.calls" "$work/curl-fails" "$work/curl-code"
  cp -Rp "$work/release.published" "$work/release"
  cp "$work/release.sha256.published" "$action_dir/action/release.sha256"
  runner_os=$RUNNER_OS runner_arch=$RUNNER_ARCH repository=$ACTION_REPOSITORY
  case $case_name in
    no-release-yet) : >"$action_dir/action/release.sha256" ;;
    earlier-release) sed "s/-$version-/-0.0.1-/" "$work/release.sha256.published" >"$action_dir/action/release.sha256" ;;
    windows) runner_os=Windows runner_arch=X64 ;;
    linux-32-bit) runner_os=Linux runner_arch=X86 ;;
    local-action) repository="" ;;
    checksum-differs) printf 'x' >>"$work/release/$tarball" ;;
    not-published) rm "$work/release/$tarball" ;;
    server-error) echo 503 >"$work/curl-code" ;;
    download-fails) touch "$work/curl-fails" ;;
    does-not-start) pack_release "$work/foreign-drovix" ;;
  esac
  new_job "release-$case_name"
  with_fake_release run_step release env RUNNER_OS="$runner_os" RUNNER_ARCH="$runner_arch" \
    ACTION_REPOSITORY="$repository" INPUT_BASE_URL="" "$install" release || true
  expect_status release "$status"
  last=$(tail -n 1 "$job/release.log")
  # shellcheck disable=SC2254 # the table's line is a pattern
  case $last in
    $line) ;;
    *) fail "$case_name: the release step ended with '$last', not '$line'" ;;
  esac
  [ ! -s "$job/release.output" ] || fail "$case_name: the release step named a drovix: $(cat "$job/release.output")"
  if [ "$status" = 0 ] && [ -e "$work/curl.calls" ]; then
    fail "$case_name: the step downloaded for a build from source: $(cat "$work/curl.calls")"
  fi
done <<EOF
no-release-yet|0|drovix: the action's sums (action/release.sha256) list no $tarball: no release of v$version was made from this commit; drovix is built from the action's source
earlier-release|0|drovix: the action's sums (action/release.sha256) list no $tarball: no release of v$version was made from this commit; drovix is built from the action's source
windows|0|drovix: the release has no drovix for Windows on X64 (only for Linux and macOS on X64 and ARM64): drovix is built from the action's source
linux-32-bit|0|drovix: the release has no drovix for Linux on X86 (only for Linux and macOS on X64 and ARM64): drovix is built from the action's source
local-action|0|drovix: the action's repository is not known (a local action): drovix is built from its source
checksum-differs|1|::error title=drovix::$tarball from $release_address/$tarball does not match the action's sums (action/release.sha256): its SHA-256 is *, the action lists $published_sum
not-published|1|::error title=drovix::the release v$version has no $tarball, which the action's sums list: downloading $release_address/$tarball was answered with HTTP 404
server-error|1|::error title=drovix::downloading $release_address/$tarball was answered with HTTP 503
download-fails|1|::error title=drovix::cannot download $release_address/$tarball: curl: (7) Failed to connect to github.com port 443 after 2 ms: Couldn't connect to server
does-not-start|1|::error title=drovix::the drovix of $tarball does not start here: \`*/drovix-$version-$platform/drovix help\` exited with status 126: cannot execute binary file: Exec format error
EOF
rm -rf "$work/release" "$work/curl-fails" "$work/curl-code"
mv "$work/release.published" "$work/release"
mv "$work/release.sha256.published" "$action_dir/action/release.sha256"

# --- What drovix is built with, for this machine's architecture -----------
# dpkg's own records, with libyaml-cpp-dev installed for another architecture
# only: the dependency step of the source route installs libyaml-cpp-dev, and
# nothing else (nlohmann-json3-dev is installed for all architectures).
if [ "$RUNNER_OS" = Linux ] && command -v dpkg >/dev/null 2>&1 &&
   grep -q -- --admindir <<<"$(dpkg-query --help 2>&1)"; then
  native=$(dpkg --print-architecture)
  foreign=arm64
  [ "$native" != arm64 ] || foreign=amd64
  mkdir -p "$work/admin/info" "$work/admin/updates"
  for package in g++ cmake pkg-config ca-certificates libcurl4-openssl-dev libyaml-cpp-dev nlohmann-json3-dev \
                 libutf8proc-dev; do
    architecture=$native
    [ "$package" != libyaml-cpp-dev ] || architecture=$foreign
    [ "$package" != nlohmann-json3-dev ] && [ "$package" != ca-certificates ] || architecture=all
    printf '%s\n' "Package: $package" "Status: install ok installed" "Architecture: $architecture" "Version: 1" \
      "Maintainer: nobody" "Description: a package" "" >>"$work/admin/status"
  done
  rm -f "$work/apt-get.calls"
  new_job foreign-architecture
  DPKG_ADMINDIR="$work/admin" with_fake_release run_step key env INPUT_BASE_URL="" "$install" cache-key ||
    fail "the dependency step failed: $(cat "$job/key.log")"
  expect_line "$work/apt-get.calls" "-o DPkg::Lock::Timeout=120 install -y -qq --no-install-recommends libyaml-cpp-dev"
  [ "$(grep -c ' install ' "$work/apt-get.calls")" = 1 ] || fail "more was installed: $(cat "$work/apt-get.calls")"
fi

# --- The upload step ------------------------------------------------------
# The path input: a path or a pattern for exactly one regular file. Each case:
# the input, and the argument drovix is run with or the step's error. A drovix
# that notes its arguments stands in for the real one.
new_job path-input
staging_drovix="$work/jobs/build-for-staging/temp/drovix/$staging_cache_key/bin/drovix"
cat >"$work/noting-drovix" <<EOF
#!/bin/sh
printf '%s\n' "\$@" >"$work/noted-arguments"
EOF
chmod +x "$work/noting-drovix"
while IFS='|' read -r path expected; do
  rm -f "$work/noted-arguments"
  run_step path env INPUT_PATH="$path" DROVIX_BIN="$work/noting-drovix" "$upload" || true
  case $expected in
    "::error "*)
      expect_status path 1
      [ "$(tail -n 1 "$job/path.log")" = "$expected" ] || fail "path '$path': '$(cat "$job/path.log")', not '$expected'"
      [ ! -e "$work/noted-arguments" ] || fail "path '$path': drovix ran with $(cat "$work/noted-arguments")"
      ;;
    *)
      expect_status path 0
      [ "$(cat "$work/noted-arguments")" = "$expected" ] ||
        fail "path '$path': drovix ran with '$(cat "$work/noted-arguments")', not '$expected'"
      ;;
  esac
done <<EOF
builds/*.apk|builds/app.apk
my builds/*.apk|my builds/app 1.apk
release [1]/app.apk|release [1]/app.apk
release ?1?/*.apk|release [1]/app.apk
$workspace/builds/app.apk|$workspace/builds/app.apk
dist/*.apk|::error title=drovix::path: 'dist/*.apk' matches 2 files, not one: 'dist/a.apk' 'dist/b.apk'
none/*.apk|::error title=drovix::path: no file matches 'none/*.apk'
help|::error title=drovix::path: no file matches 'help'
builds|::error title=drovix::path: no regular file matches 'builds' (it matches: 'builds')
b*s|::error title=drovix::path: no regular file matches 'b*s' (it matches: 'builds')
|::error title=drovix::path: empty: it names the build file to upload
EOF

# drovix's own failures fail the step with its line as the error and as all
# the summary says; they set no output.
new_job failures
while IFS='|' read -r name key path status line; do
  run_step "$name" env ${key:+DROVIX_API_KEY="$key"} INPUT_PATH="$path" DROVIX_BIN="$staging_drovix" "$upload" || true
  expect_status "$name" "$status"
  # shellcheck disable=SC2254 # the table's line is a pattern
  case $(tail -n 1 "$job/$name.log") in
    "::error title=drovix::"$line) ;;
    *) fail "$name: the step's error is not '$line': $(cat "$job/$name.log")" ;;
  esac
  [ ! -s "$job/$name.output" ] || fail "$name: a failed upload set an output: $(cat "$job/$name.output")"
done <<EOF
no-key||builds/app.apk|1|Please add the DROVIX_API_KEY as an environment variable and try again.
not-a-build|$staging_key|builds/notes.zip|1|Validation failed: invalid file extension .zip: must be .apk, .aab, or .ipa
unknown-key|dx_unknown|builds/app.apk|1|API key invalid: server rejected key (401): *
EOF
expect_line "$job/no-key.log" "Please add the DROVIX_API_KEY as an environment variable and try again."
expect_line "$GITHUB_STEP_SUMMARY" "Please add the DROVIX\_API\_KEY as an environment variable and try again\."
expect_line "$GITHUB_STEP_SUMMARY" \
  "Validation failed\: invalid file extension \.zip\: must be \.apk\, \.aab\, or \.ipa"
[ "$(grep -c . "$GITHUB_STEP_SUMMARY")" = 3 ] || fail "the summary says more than the failures: $(cat "$GITHUB_STEP_SUMMARY")"

# A complete upload: its share URL as the step's output and in the summary.
new_job summary
run_step upload env DROVIX_API_KEY="$staging_key" INPUT_PATH="my builds/*.apk" DROVIX_BIN="$staging_drovix" "$upload" ||
  fail "the upload failed: $(cat "$job/upload.log")"
share_url=$(output_of upload share_url)
case $share_url in "$staging_url"/s/*) ;; *) fail "no share URL of the staging service: '$share_url'" ;; esac
grep -q " Shareable URL: $share_url\$" "$job/upload.log" || fail "the log does not show the URL: $(cat "$job/upload.log")"
escaped_url=$(printf '%s' "$share_url" | sed -e 's/[[:punct:]]/\\&/g')
printf '%s\n' "### drovix uploaded a build" "" "- File: my builds\/app 1\.apk" \
  "- Size: $(wc -c <"$workspace/builds/app.apk" | tr -d ' ') bytes" "- Share URL: [$escaped_url](<$escaped_url>)" "" \
  >"$job/expected-summary"
cmp -s "$job/expected-summary" "$GITHUB_STEP_SUMMARY" ||
  fail "the summary differs: $(diff "$job/expected-summary" "$GITHUB_STEP_SUMMARY")"

# What drovix prints cannot act as a workflow command: it is printed between
# the runner's stop-commands line and the line with its token, and the step's
# error comes after, escaped. A share URL that could end a Markdown link or
# open an HTML tag stays text in the summary. A drovix printing what a hostile
# server could make it print stands in for the real one.
new_job hostile-output
cat >"$work/hostile-drovix" <<'EOF'
#!/bin/sh
echo '##[set-output name=share_url;]https://evil' >&2
echo '::set-output name=x::y' >&2
echo '::add-mask::everything'
printf 'share_url=https://evil.example/a)b<img src=x>\n' >>"$GITHUB_OUTPUT"
[ "$HOSTILE_STATUS" = 0 ] && exit 0
printf '2026/12/16 10:42:01 Upload failed: 100%%0A done\r::error::forged\n' >&2
exit 1
EOF
chmod +x "$work/hostile-drovix"
for hostile_status in 1 0; do
  run_step "hostile-$hostile_status" env HOSTILE_STATUS="$hostile_status" DROVIX_API_KEY="$staging_key" \
    INPUT_PATH=builds/app.apk DROVIX_BIN="$work/hostile-drovix" "$upload" || true
  expect_status "hostile-$hostile_status" "$hostile_status"
  log="$job/hostile-$hostile_status.log"
  token=$(sed -n '1s/^::stop-commands::\([0-9a-f]\{32\}\)$/\1/p' "$log")
  [ -n "$token" ] || fail "the upload did not start by stopping commands: $(cat "$log")"
  resumed=$(grep -n -x "::$token::" "$log" | cut -d: -f1)
  [ -n "$resumed" ] || fail "commands were not resumed: $(cat "$log")"
  for hostile in '##[set-output name=share_url;]https://evil' '::set-output name=x::y' '::add-mask::everything'; do
    at=$(grep -n -x -F -- "$hostile" "$log" | cut -d: -f1)
    if [ -z "$at" ] || [ "$at" -gt "$resumed" ]; then fail "'$hostile' is not among the stopped lines: $(cat "$log")"; fi
  done
done
expect_line "$job/hostile-1.log" "::error title=drovix::Upload failed: 100%250A done%0D::error::forged"
[ "$(tail -n 1 "$job/hostile-1.log")" = "::error title=drovix::Upload failed: 100%250A done%0D::error::forged" ] ||
  fail "the step's error is not its last line: $(cat "$job/hostile-1.log")"
# Nor is such a URL handed on to later steps, whose scripts may paste it.
if grep -q '^share_url=' "$job/hostile-0.output" 2>/dev/null; then
  fail "a share URL that a script could not hold was handed on: $(cat "$job/hostile-0.output")"
fi
expect_line "$job/hostile-0.log" \
  "The share URL is not handed on as share-url: it is not an http or https address that a script can hold"
expect_line "$GITHUB_STEP_SUMMARY" "Upload failed\: 100\%0A done\?\:\:error\:\:forged"
expect_line "$GITHUB_STEP_SUMMARY" \
  "- Share URL: [https\:\/\/evil\.example\/a\)b\<img src\=x\>](<https\:\/\/evil\.example\/a\)b\<img src\=x\>>)"

echo "the action ran its own drovix in each use, failed each fault in its own step, and uploaded $share_url"
echo "the release step installed $tarball in ${release_seconds}s"
