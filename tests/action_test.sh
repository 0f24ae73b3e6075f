#!/usr/bin/env bash
# The action's steps as a runner runs them (RUNNER_OS, RUNNER_TEMP,
# GITHUB_OUTPUT, GITHUB_PATH, GITHUB_ENV, GITHUB_STEP_SUMMARY, actions/cache
# between jobs), against two local release services, "production" and
# "staging", each with a key of its own. The release's .deb is simulated where
# dpkg is: curl answers from a local release directory, apt-get unpacks into a
# directory of the test; its drovix is built from this source for the
# production service. Checks that each use of the action runs the drovix it
# installed (never one on PATH), that a failed install fails its step, that a
# cached build is used only where it starts, that the path input is one
# regular file, and that nothing drovix prints can act as a workflow command.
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

# The action as a runner has it: a checkout that stays as it is while the test
# runs (an edit meanwhile would change the cache key between its jobs). In a
# git work tree, its files without what git ignores (the build directories).
action_dir=$source_dir
if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  action_dir="$work/action-checkout"
  mkdir -p "$action_dir"
  (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
     while IFS= read -r -d '' file; do if [ -f "$file" ]; then printf '%s\0' "$file"; fi; done |
     tar --null -T - -cf -) | (cd "$action_dir" && tar -xf -)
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

case "$(uname -s)" in
  Darwin) export RUNNER_OS=macOS ;;
  *) export RUNNER_OS=Linux ;;
esac
export ACTION_REPOSITORY=drovix-test/drovix
unset DROVIX_API_KEY GITHUB_ACTION_REPOSITORY
# A .deb can be simulated only where dpkg is.
with_dpkg=""
if [ "$RUNNER_OS" = Linux ] && command -v dpkg-deb >/dev/null 2>&1 && [ -r /etc/os-release ]; then with_dpkg=1; fi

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
# route only where the package step named no drovix, a failed step skipping
# the rest, DROVIX_API_KEY given to the use.
use_action() {
  local name=$1 base_url=$2 path=$3 key=$4 drovix cache_key
  run_step "$name.package" env INPUT_BASE_URL="$base_url" DROVIX_API_KEY="$key" "$install" package || return 0
  drovix=$(output_of "$name.package" drovix)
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
# curl answers the release's addresses from $work/release; apt-get notes its
# calls and unpacks a .deb into $work/root, for which dpkg-query -L answers.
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
code=404
case \$url in
  "$release_address"/*) [ ! -f "$work/release/\${url##*/}" ] || code=200 ;;
esac
if [ "\$code" = 200 ]; then cp "$work/release/\${url##*/}" "\$out"; else echo "Not Found" >"\$out"; fi
[ "\$format" != '%{http_code}' ] || printf '%s' "\$code"
EOF
cat >"$work/fake-bin/apt-get" <<EOF
#!/usr/bin/env bash
echo "\$*" >>"$work/apt-get.calls"
case " \$* " in *" install "*) ;; *) exit 0 ;; esac
if [ -e "$work/apt-get-fails" ]; then
  echo "E: Sub-process /usr/bin/dpkg returned an error code (1)" >&2
  exit 100
fi
for argument in "\$@"; do
  case \$argument in *.deb) dpkg-deb -x "\$argument" "$work/root" ;; esac
done
EOF
cat >"$work/fake-bin/dpkg-query" <<EOF
#!/usr/bin/env bash
if [ "\$*" = "-L drovix" ]; then exec find "$work/root"; fi
exec "$(command -v dpkg-query || echo dpkg-query)" "\$@"
EOF
chmod +x "$work/fake-bin/"*
with_fake_release() { PATH="$work/fake-bin:$PATH" "$@"; }
deb_name=""
if [ -n "$with_dpkg" ]; then
  # shellcheck source=/dev/null
  deb_name="drovix_$version-1_$(. /etc/os-release && echo "$ID-${VERSION_ID:-}")_$(dpkg --print-architecture).deb"
fi

# --- The build from source, reused from the cache --------------------------
new_job build-for-staging
use_action staging "$staging_url/api/v1/dx" builds/app.apk "$staging_key"
expect_line "$job/staging.package.log" \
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

# drovix for the production service, by another route: built from this source
# for its address as the release's package would hold it, packed into the
# simulated release (or, without dpkg, put into the cache where a production
# use finds it).
new_job release-build
run_step key env INPUT_BASE_URL="$production_url/api/v1/dx" "$install" cache-key || fail "$(cat "$job/key.log")"
run_step build env INPUT_BASE_URL="$production_url/api/v1/dx" DROVIX_CACHE_KEY="$(output_of key cache-key)" \
  "$install" build || fail "the production build failed: $(cat "$job/build.log")"
production_drovix=$(output_of build drovix)
if [ -n "$with_dpkg" ]; then
  package="$work/package"
  mkdir -p "$package/DEBIAN" "$package/usr/bin"
  cp "$production_drovix" "$package/usr/bin/drovix"
  printf '%s\n' "Package: drovix" "Version: $version-1" "Architecture: $(dpkg --print-architecture)" \
    "Maintainer: drovix developers <dev@drovix.app>" "Description: drovix for the production service" \
    >"$package/DEBIAN/control"
  dpkg-deb --root-owner-group --build "$package" "$work/release/$deb_name" >/dev/null
  (cd "$work/release" && sha256sum -- *.deb >SHA256SUMS)
else
  new_job production-key
  run_step key env INPUT_BASE_URL="" "$install" cache-key || fail "$(cat "$job/key.log")"
  mkdir -p "$cache_store/$(output_of key cache-key)/bin"
  cp "$production_drovix" "$cache_store/$(output_of key cache-key)/bin/drovix"
fi

# --- Two uses in one job, with a stale drovix first on PATH ----------------
# First for the staging host, then for production: each uploads with its own
# drovix to its own service; the staging service never sees the production
# key (it would answer 401), and the drovix on PATH never runs.
new_job two-uses
rm -f "$work/stale-drovix-ran"
PATH="$work/stale-bin:$work/fake-bin:$PATH" use_action staging "$staging_url/api/v1/dx" builds/app.apk "$staging_key"
PATH="$work/stale-bin:$work/fake-bin:$PATH" use_action production "" builds/app.apk "$production_key"
grep -q "drovix: using the build restored from the cache: " "$job/staging.build.log" ||
  fail "the staging build was not found in the cache: $(cat "$job/staging.build.log")"
expect_upload_at staging.upload "$staging_url"
if [ -n "$with_dpkg" ]; then
  expect_line "$job/production.package.log" "drovix: installed $deb_name from the release: $work/root/usr/bin/drovix"
  expect_line "$job/production.package.output" "drovix=$work/root/usr/bin/drovix"
fi
expect_upload_at production.upload "$production_url"
[ ! -e "$work/stale-drovix-ran" ] || fail "the drovix on PATH ran: $(cat "$work/stale-drovix-ran")"
! grep -q ' 401$' "$work/staging.log" || fail "the staging service was sent another key: $(cat "$work/staging.log")"
! grep -q ' 401$' "$work/production.log" || fail "the production service was sent another key: $(cat "$work/production.log")"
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

# --- The release's package: a failed install fails its step ---------------
# Each case: what the simulated release holds, and the package step's status
# and last line; a package step that fails never runs apt-get install.
if [ -n "$with_dpkg" ]; then
  cp -Rp "$work/release" "$work/release.published"
  while IFS='|' read -r case_name status line; do
    rm -rf "$work/release" "$work/root" "$work/apt-get-fails" "$work/apt-get.calls"
    cp -Rp "$work/release.published" "$work/release"
    case $case_name in
      not-published) rm "$work/release/$deb_name" ;;
      checksum-differs) printf 'x' >>"$work/release/$deb_name" ;;
      no-checksum-line) : >"$work/release/SHA256SUMS" ;;
      no-checksums) rm "$work/release/SHA256SUMS" ;;
      apt-get-fails) touch "$work/apt-get-fails" ;;
    esac
    new_job "package-$case_name"
    with_fake_release run_step package env INPUT_BASE_URL="" "$install" package || true
    expect_status package "$status"
    last=$(tail -n 1 "$job/package.log")
    # shellcheck disable=SC2254 # the table's line is a pattern
    case $last in
      $line) ;;
      *) fail "$case_name: the package step ended with '$last', not '$line'" ;;
    esac
    [ ! -s "$job/package.output" ] || fail "$case_name: the package step named a drovix: $(cat "$job/package.output")"
    if [ "$status" != 0 ] && [ "$case_name" != apt-get-fails ]; then
      ! grep -q install "$work/apt-get.calls" 2>/dev/null || fail "$case_name: apt-get installed: $(cat "$work/apt-get.calls")"
    fi
  done <<EOF
not-published|0|drovix: the release v$version has no $deb_name: drovix is built from the action's source
checksum-differs|1|::error title=drovix::$deb_name does not match the release's SHA256SUMS: its SHA-256 is * the release lists *
no-checksum-line|1|::error title=drovix::the release's SHA256SUMS lists no $deb_name
no-checksums|1|::error title=drovix::the release v$version has $deb_name but no SHA256SUMS to check it by: downloading $release_address/SHA256SUMS was answered with HTTP 404
apt-get-fails|1|::error title=drovix::apt-get could not install $deb_name (status 100)
EOF
  rm -rf "$work/release" "$work/apt-get-fails"
  mv "$work/release.published" "$work/release"
fi

# --- What drovix is built with, for this machine's architecture -----------
# dpkg's own records, with libyaml-cpp-dev installed for another architecture
# only: installing the release's package installs nothing else; the
# dependency step of the source route installs libyaml-cpp-dev, and nothing
# else (nlohmann-json3-dev is installed for all architectures).
if [ -n "$with_dpkg" ] && grep -q -- --admindir <<<"$(dpkg-query --help 2>&1)"; then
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
  rm -rf "$work/apt-get.calls" "$work/root"
  new_job foreign-architecture
  DPKG_ADMINDIR="$work/admin" with_fake_release run_step package env INPUT_BASE_URL="" "$install" package ||
    fail "the package step failed: $(cat "$job/package.log")"
  ! grep -q libyaml-cpp-dev "$work/apt-get.calls" || fail "the package step installed more: $(cat "$work/apt-get.calls")"
  rm -f "$work/apt-get.calls"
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
