#!/usr/bin/env bash
# Builds the Debian package of a configured and built tree into a temporary
# directory and checks what it holds: drovix and its manual page, nothing of
# the tests or the local release service, and library dependencies.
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
expected=$(printf '%s\n' ./usr/bin/drovix ./usr/share/man/man1/drovix.1)
if [ "$files" != "$expected" ]; then
  printf 'the package holds:\n%s\nexpected exactly:\n%s\n' "$files" "$expected" >&2
  exit 1
fi
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
grep -q 'libcurl' <<<"$depends" || { echo "no libcurl among the dependencies" >&2; exit 1; }
