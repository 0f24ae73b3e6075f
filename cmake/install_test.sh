#!/usr/bin/env bash
# Builds drovix alone, as a user who wants only the program does: BUILD_DIR
# configured with the tests off, then `cmake --build --target drovix` and
# `cmake --install` into a scratch DESTDIR. Checks that the install holds the
# program (and that it runs), its manual page and its shell completions.
# The compressed pages a build made earlier are removed first, so that they
# must come from building the drovix target itself.
# Usage: install_test.sh SOURCE_DIR BUILD_DIR GENERATOR BUILD_TYPE CXX_COMPILER
set -euo pipefail
source_dir=$(cd "$1" && pwd)
build_dir=$2 generator=$3 build_type=$4 cxx=$5
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

# run LOG COMMAND...: COMMAND's output goes to LOG, shown only when it fails.
run() {
  local log=$1
  shift
  if ! "$@" >"$log" 2>&1; then
    cat "$log" >&2
    echo "failed: $*" >&2
    exit 1
  fi
}

mkdir -p "$build_dir"
run "$stage/configure.log" cmake -S "$source_dir" -B "$build_dir" -G "$generator" -DCMAKE_BUILD_TYPE="$build_type" \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_INSTALL_PREFIX=/usr -DDROVIX_BUILD_TESTS=OFF
rm -f "$build_dir"/*.gz
run "$stage/build.log" cmake --build "$build_dir" --target drovix --parallel 2
run "$stage/install.log" env DESTDIR="$stage/root" cmake --install "$build_dir"

case "$(uname -s)" in
  Darwin) man=usr/share/man/man1/drovix.1 zsh_dir=usr/share/zsh/site-functions ;;
  *) man=usr/share/man/man1/drovix.1.gz zsh_dir=usr/share/zsh/vendor-completions ;;
esac
files=$(cd "$stage/root" && find . ! -type d | sed 's|^\./||' | sort)
expected=$(printf '%s\n' usr/bin/drovix usr/share/bash-completion/completions/drovix \
  usr/share/fish/vendor_completions.d/drovix.fish "$man" "$zsh_dir/_drovix" | sort)
if [ "$files" != "$expected" ]; then
  printf 'the install holds:\n%s\nexpected exactly:\n%s\n' "$files" "$expected" >&2
  exit 1
fi
for pair in drovix.bash=usr/share/bash-completion/completions/drovix _drovix="$zsh_dir/_drovix" \
  drovix.fish=usr/share/fish/vendor_completions.d/drovix.fish; do
  cmp "$source_dir/completions/${pair%%=*}" "$stage/root/${pair#*=}"
done
help=$("$stage/root/usr/bin/drovix" help)
grep -q 'drovix is a tool for uploading your app builds' <<<"$help" ||
  { echo "the installed drovix does not print its help text" >&2; exit 1; }
echo "install_test: $(printf '%s ' $files)"
