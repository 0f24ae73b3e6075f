#!/usr/bin/env bash
# The action's install step: puts drovix on the runner's PATH.
#   install.sh cache-key   writes the key of a drovix built from this source to GITHUB_OUTPUT
#   install.sh install     installs it: a drovix restored from the cache, else the release's
#                          .deb for the runner's Ubuntu release (checked against the release's
#                          SHA256SUMS), else one built from this action's source
# Reads RUNNER_OS, RUNNER_TEMP, GITHUB_OUTPUT, GITHUB_PATH and GITHUB_ACTION_REPOSITORY as a
# runner sets them, and INPUT_BASE_URL (empty: the address drovix ships with).
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
version=$(sed -n 's/^project(drovix VERSION \([0-9.]*\) .*/\1/p' "$source_dir/CMakeLists.txt")
base_url=${INPUT_BASE_URL:-}
prefix="$RUNNER_TEMP/drovix"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

sha256() {
  if command -v sha256sum >/dev/null 2>&1; then sha256sum | cut -d' ' -f1; else shasum -a 256 | cut -d' ' -f1; fi
}

# What a build from source depends on: the sources drovix is made of, the
# service address and the machine.
cache_key() {
  local digest
  digest=$( (cd "$source_dir" && find CMakeLists.txt cmake src -type f | LC_ALL=C sort | xargs cat
             printf '%s' "$base_url") | sha256)
  echo "drovix-$version-$RUNNER_OS-$(uname -m)-$digest"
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
      dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if ((${#missing[@]})); then
      $sudo apt-get update -qq
      DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
  fi
}

# The release's .deb for this Ubuntu release, when one is published and its
# checksum holds; fails otherwise, leaving nothing installed.
install_release_package() {
  [ "$RUNNER_OS" = Linux ] && [ -n "${GITHUB_ACTION_REPOSITORY:-}" ] && [ -r /etc/os-release ] || return 1
  local id version_id arch deb url download
  id=$(. /etc/os-release && echo "$ID") version_id=$(. /etc/os-release && echo "$VERSION_ID")
  arch=$(dpkg --print-architecture)
  deb="drovix_$version-1_$id-${version_id}_$arch.deb"
  url="https://github.com/$GITHUB_ACTION_REPOSITORY/releases/download/v$version"
  download="$RUNNER_TEMP/drovix-release"
  mkdir -p "$download"
  curl -fsSL --retry 3 -o "$download/$deb" "$url/$deb" 2>/dev/null || return 1
  curl -fsSL --retry 3 -o "$download/SHA256SUMS" "$url/SHA256SUMS" || return 1
  (cd "$download" && grep " $deb\$" SHA256SUMS | sha256sum -c --quiet -) || {
    echo "drovix: $deb does not match the release's SHA256SUMS" >&2
    return 1
  }
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "$download/$deb"
  echo "drovix: installed $deb from the release"
}

# build_from_source KEY: builds drovix into the prefix, noted as built for KEY.
build_from_source() {
  local build="$RUNNER_TEMP/drovix-build" args=(-DCMAKE_BUILD_TYPE=Release -DDROVIX_BUILD_TESTS=OFF)
  [ -z "$base_url" ] || args+=("-DDROVIX_BASE_URL=$base_url")
  echo "drovix: building it from the action's source"
  cmake -S "$source_dir" -B "$build" "${args[@]}" >/dev/null
  cmake --build "$build" --target drovix --parallel "$(getconf _NPROCESSORS_ONLN)" >/dev/null
  mkdir -p "$prefix/bin"
  cp "$build/src/drovix" "$prefix/bin/drovix"
  echo "$1" >"$prefix/key"
  rm -rf "$build"
}

case "${1:-}" in
  cache-key) echo "cache-key=$(cache_key)" >>"$GITHUB_OUTPUT" ;;
  install)
    install_dependencies
    key=$(cache_key)
    if [ -x "$prefix/bin/drovix" ] && [ "$(cat "$prefix/key" 2>/dev/null)" = "$key" ]; then
      echo "drovix: using the one built earlier from this source"
    elif [ -z "$base_url" ] && install_release_package; then
      exit 0
    else
      build_from_source "$key"
    fi
    echo "$prefix/bin" >>"$GITHUB_PATH"
    ;;
  *)
    echo "usage: $0 cache-key|install" >&2
    exit 2
    ;;
esac
