#!/usr/bin/env bash
# The action's install steps. Each use of the action runs the drovix that its
# own steps name (the step output drovix=<absolute path>), never one found on
# PATH, and adds nothing to PATH: a build for a staging host must not become
# the drovix of a later step or a later use.
#   install.sh release    the release's tarball for this runner's platform,
#                         checked against the SHA-256 that the action's own
#                         source lists (action/release.sha256, which the
#                         release writes into its tagged commit: pinning the
#                         action pins the bytes it runs), unpacked into a
#                         directory of this use's own under $RUNNER_TEMP:
#                         outputs drovix=<path>. Installs nothing else. Where
#                         the action lists no tarball for this runner (no
#                         release made from this commit, a platform without
#                         one, a base-url) it outputs nothing and says why: a
#                         build from source follows. A listed tarball that
#                         cannot be downloaded, fails its checksum or does not
#                         start fails the step.
#   install.sh cache-key  installs what drovix is built with and outputs the key
#                         of a build from this source for this system:
#                         cache-key=<key>
#   install.sh build      the build the cache step restored into
#                         $RUNNER_TEMP/drovix/<key> if it starts here, else a
#                         new build there: outputs drovix=<path>
# Reads RUNNER_OS, RUNNER_ARCH, RUNNER_TEMP and GITHUB_OUTPUT as a runner sets
# them, INPUT_BASE_URL (empty: the address drovix ships with),
# ACTION_REPOSITORY (the action's owner/name) and, for build,
# DROVIX_CACHE_KEY (the cache-key step's).
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
version=$(sed -n 's/^project(drovix VERSION \([0-9.]*\) .*/\1/p' "$source_dir/CMakeLists.txt")
base_url=${INPUT_BASE_URL:-}
sums_file="$source_dir/action/release.sha256"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

# fail MESSAGE: ends the step with MESSAGE as its error, escaped as the
# runner's workflow commands require.
fail() {
  local message=$1
  message=${message//'%'/%25}
  message=${message//$'\r'/%0D}
  message=${message//$'\n'/%0A}
  echo "::error title=drovix::$message"
  exit 1
}

output() { echo "$1" >>"$GITHUB_OUTPUT"; }

sha256() {
  if command -v sha256sum >/dev/null 2>&1; then sha256sum | cut -d' ' -f1; else shasum -a 256 | cut -d' ' -f1; fi
}

# starts BIN: whether BIN runs on this machine and is drovix (`drovix help`
# exits 0 with drovix's help); if not, not_started says what it did instead.
not_started=""
starts() {
  local help status=0
  help=$("$1" help 2>&1) || status=$?
  # Read from a here-string, not a pipe: grep -q leaves at the first line, and
  # a writer still writing the next one would fail the check under pipefail.
  if [ "$status" -eq 0 ] && grep -qxF 'drovix is a tool for uploading your app builds to the server.' <<<"$help"; then
    return 0
  fi
  not_started="\`$1 help\` exited with status $status: $(sed -n '/[^[:space:]]/{p;q;}' <<<"$help")"
  return 1
}

# apt_get ARG...: apt-get as root, waiting up to two minutes for another apt or
# dpkg (a runner's own upgrades at boot) to finish: dpkg's lock by apt's own
# option; the package lists' lock of `apt-get update`, which that option leaves
# out, by trying again while apt-get says that lock is held.
apt_get() {
  local errors="$RUNNER_TEMP/drovix-apt-get.errors" waited=0 status
  while :; do
    status=0
    $sudo env DEBIAN_FRONTEND=noninteractive LC_ALL=C apt-get -o DPkg::Lock::Timeout=120 "$@" 2>"$errors" || status=$?
    if [ "$status" -ne 0 ] && [ "$waited" -lt 120 ] && grep -q '^E: Unable to lock directory' "$errors"; then
      sleep 5
      waited=$((waited + 5))
      continue
    fi
    cat "$errors" >&2
    rm -f "$errors"
    return "$status"
  done
}

# installed PACKAGE: whether PACKAGE is installed for this machine's own
# architecture, or is one for all: a foreign architecture's library (as
# libyaml-cpp-dev:arm64 on an amd64 machine) does not link.
installed() {
  dpkg-query -W -f='${Status} ${Architecture}\n' "$1" 2>/dev/null |
    grep -qxE "install ok installed ($(dpkg --print-architecture)|all)"
}

# Installs the packages drovix is built with and runs with, those missing only.
install_dependencies() {
  local p missing=()
  if [ "$RUNNER_OS" = macOS ]; then
    for p in cmake pkgconf yaml-cpp nlohmann-json utf8proc; do
      brew list --versions "$p" >/dev/null 2>&1 || missing+=("$p")
    done
    if ((${#missing[@]})); then HOMEBREW_NO_AUTO_UPDATE=1 brew install "${missing[@]}"; fi
  else
    for p in g++ cmake pkg-config ca-certificates libcurl4-openssl-dev libyaml-cpp-dev nlohmann-json3-dev \
             libutf8proc-dev; do
      installed "$p" || missing+=("$p")
    done
    if ((${#missing[@]})); then
      echo "drovix: installing what it is built with: ${missing[*]}"
      apt_get update -qq || fail "apt-get update failed (status $?)"
      apt_get install -y -qq --no-install-recommends "${missing[@]}" ||
        fail "apt-get could not install ${missing[*]} (status $?)"
    fi
  fi
}

# The system a build runs on: its release, since each release has its own
# library versions and compiler.
system_release() {
  if [ "$RUNNER_OS" = macOS ]; then
    echo "macos-$(sw_vers -productVersion | cut -d. -f1)"
  else
    # shellcheck source=/dev/null
    (. /etc/os-release && echo "$ID-${VERSION_ID:-}")
  fi
}

# The versions of the libraries drovix links, as the build finds them.
library_versions() {
  local library
  for library in libcurl yaml-cpp libutf8proc; do
    echo "$library $(pkg-config --modversion "$library" 2>/dev/null || echo none)"
  done
}

# The key of a build from source: what it is made of (the sources, the service
# address) and what it needs where it runs (the system's release and the
# versions of its libraries: a build linked against yaml-cpp 0.7 does not
# start where 0.8 is installed).
cache_key() {
  local system libraries digest
  system=$(system_release | tr -c 'A-Za-z0-9._\n-' '_')
  libraries=$(library_versions)
  echo "drovix: a build from source for $system with $(echo "$libraries" | paste -s -d, - | sed 's/,/, /g')" >&2
  digest=$( (cd "$source_dir" && find CMakeLists.txt cmake src -type f | LC_ALL=C sort | xargs cat
             printf '%s\n%s\n' "$base_url" "$libraries") | sha256)
  echo "drovix-$version-$system-$(uname -m)-$digest"
}

# fetch URL FILE: downloads URL into FILE. Status 0; else 4 where the address
# has nothing (HTTP 404), 1 for any other failure, with the cause in
# fetch_failure.
fetch_failure=""
fetch() {
  local code errors="$2.errors"
  code=$(curl -sSL --retry 3 -w '%{http_code}' -o "$2" "$1" 2>"$errors") || {
    fetch_failure="cannot download $1: $(sed -e '/^[[:space:]]*$/d' "$errors" | tail -n 1)"
    rm -f "$errors"
    return 1
  }
  rm -f "$errors"
  fetch_failure="downloading $1 was answered with HTTP $code"
  case $code in
    200) return 0 ;;
    404) return 4 ;;
    *) return 1 ;;
  esac
}

# The name the release gives this runner's platform (RUNNER_OS and RUNNER_ARCH
# as GitHub sets them), or nothing where the release has no drovix for it.
release_platform() {
  case "${RUNNER_OS:-}/${RUNNER_ARCH:-}" in
    Linux/X64) echo linux-x86_64 ;;
    Linux/ARM64) echo linux-arm64 ;;
    macOS/ARM64) echo macos-arm64 ;;
    macOS/X64) echo macos-x86_64 ;;
  esac
}

# The release's tarball for this runner, where the action's sums list one.
install_release() {
  local repository=${ACTION_REPOSITORY:-${GITHUB_ACTION_REPOSITORY:-}} platform name expected url dir status actual bin
  if [ -n "$base_url" ]; then
    echo "drovix: base-url is set: drovix is built for $base_url from the action's source"
    return
  fi
  platform=$(release_platform)
  if [ -z "$platform" ]; then
    echo "drovix: the release has no drovix for ${RUNNER_OS:-} on ${RUNNER_ARCH:-} (only for Linux and macOS on X64 and ARM64): drovix is built from the action's source"
    return
  fi
  [ -r "$sums_file" ] || fail "the action's source has no action/release.sha256 to check a release by"
  name="drovix-$version-$platform.tar.gz"
  expected=$(awk -v name="$name" '$2 == name || $2 == "*" name { print $1 }' "$sums_file")
  if [ -z "$expected" ]; then
    echo "drovix: the action's sums (action/release.sha256) list no $name: no release of v$version was made from this commit; drovix is built from the action's source"
    return
  fi
  case $expected in
    *[!0-9a-f]*) fail "action/release.sha256 lists $name more than once, or not with a SHA-256: $expected" ;;
  esac
  [ "${#expected}" -eq 64 ] || fail "action/release.sha256 lists $name with '$expected', not a SHA-256"
  if [ -z "$repository" ]; then
    echo "drovix: the action's repository is not known (a local action): drovix is built from its source"
    return
  fi
  url="https://github.com/$repository/releases/download/v$version/$name"
  dir=$(mktemp -d "$RUNNER_TEMP/drovix-release.XXXXXX")
  status=0
  fetch "$url" "$dir/$name" || status=$?
  case $status in
    0) ;;
    4) fail "the release v$version has no $name, which the action's sums list: $fetch_failure" ;;
    *) fail "$fetch_failure" ;;
  esac
  actual=$(sha256 <"$dir/$name")
  [ "$actual" = "$expected" ] ||
    fail "$name from $url does not match the action's sums (action/release.sha256): its SHA-256 is $actual, the action lists $expected"
  tar -xzf "$dir/$name" -C "$dir" || fail "cannot unpack $name (tar's error is above)"
  rm -f "$dir/$name"
  bin="$dir/drovix-$version-$platform/drovix"
  [ -f "$bin" ] || fail "$name holds no drovix-$version-$platform/drovix"
  starts "$bin" || fail "the drovix of $name does not start here: $not_started"
  echo "drovix: installed $name from the release v$version, its SHA-256 the action's own: $bin"
  output "drovix=$bin"
}

# build_from_source DIR: builds drovix into DIR/bin.
build_from_source() {
  local build="$1.build" args=(-DCMAKE_BUILD_TYPE=Release -DDROVIX_BUILD_TESTS=OFF)
  [ -z "$base_url" ] || args+=("-DDROVIX_BASE_URL=$base_url")
  echo "drovix: building it from the action's source"
  rm -rf "$build"
  mkdir -p "$build"
  if ! { cmake -S "$source_dir" -B "$build" "${args[@]}" &&
         cmake --build "$build" --target drovix --parallel "$(getconf _NPROCESSORS_ONLN)"; } >"$build.log" 2>&1; then
    cat "$build.log"
    fail "the build from the action's source failed (its log is above)"
  fi
  mkdir -p "$1/bin"
  cp "$build/src/drovix" "$1/bin/drovix"
  rm -rf "$build" "$build.log"
}

# The build restored for this key where it starts here, else a new one.
install_build() {
  local key=${DROVIX_CACHE_KEY:-} dir bin
  # The key names a directory: one of the cache-key step's, never a path.
  case $key in
    drovix-*[!A-Za-z0-9._-]*) fail "not a cache key of the cache-key step: '$key'" ;;
    drovix-?*) ;;
    *) fail "no cache key from the cache-key step: '$key'" ;;
  esac
  dir="$RUNNER_TEMP/drovix/$key"
  bin="$dir/bin/drovix"
  if [ -e "$bin" ] || [ -L "$bin" ]; then
    if starts "$bin"; then
      echo "drovix: using the build restored from the cache: $bin"
      output "drovix=$bin"
      return
    fi
    echo "drovix: the build restored from the cache does not start here ($not_started): building it again"
    rm -rf "$dir"
  fi
  build_from_source "$dir"
  starts "$bin" || fail "the build from the action's source does not start: $not_started"
  output "drovix=$bin"
}

case "${1:-}" in
  release) install_release ;;
  cache-key)
    install_dependencies
    output "cache-key=$(cache_key)"
    ;;
  build) install_build ;;
  *)
    echo "usage: $0 release|cache-key|build" >&2
    exit 2
    ;;
esac
