#!/usr/bin/env bash
# Builds the Debian package of a configured and built tree into a temporary
# directory and checks what it holds: drovix, its manual page, its shell
# completions, copyright and changelog, nothing of the tests or the local
# release service, and its dependencies; then lintian's verdict, where
# lintian is installed.
# Usage: package_contents_test.sh BUILD_DIR
set -euo pipefail
build_dir=$(cd "$1" && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

if ! (cd "$out" && cpack --config "$build_dir/CPackConfig.cmake" -B "$out" >cpack.log 2>&1); then
  cat "$out/cpack.log" >&2
  exit 1
fi
deb=$(ls "$out"/*.deb)
listing=$(dpkg-deb -c "$deb")
echo "$listing"
files=$(awk '$1 !~ /^d/ {print $6}' <<<"$listing" | sort)
expected=$(printf '%s\n' ./usr/bin/drovix ./usr/share/bash-completion/completions/drovix \
  ./usr/share/doc/drovix/changelog.Debian.gz ./usr/share/doc/drovix/copyright \
  ./usr/share/fish/vendor_completions.d/drovix.fish ./usr/share/lintian/overrides/drovix \
  ./usr/share/man/man1/drovix.1.gz ./usr/share/zsh/vendor-completions/_drovix)
if [ "$files" != "$expected" ]; then
  printf 'the package holds:\n%s\nexpected exactly:\n%s\n' "$files" "$expected" >&2
  exit 1
fi
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
grep -q 'libcurl' <<<"$depends" || { echo "no libcurl among the dependencies" >&2; exit 1; }
grep -q 'ca-certificates' <<<"$depends" || { echo "no ca-certificates among the dependencies" >&2; exit 1; }
twice=$(tr ',' '\n' <<<"$depends" | awk '{print $1}' | sort | uniq -d)
[ -z "$twice" ] || { echo "named more than once among the dependencies: $twice" >&2; exit 1; }
version=$(dpkg-deb -f "$deb" Version)
[[ "$version" == *-* ]] || { echo "version $version has no Debian revision" >&2; exit 1; }

if command -v lintian >/dev/null 2>&1; then
  if ! verdict=$(lintian --pedantic -I --fail-on error,warning "$deb" 2>&1); then
    printf '%s\nlintian finds errors or warnings\n' "$verdict" >&2
    exit 1
  fi
  echo "lintian: ${verdict:-no tags}"
fi
