#!/usr/bin/env bash
# Loads drovix's completion in SHELL (bash, zsh or fish) and checks what it
# offers in a scratch directory of builds, other files and directories: the
# table of cases is in SHELL's own script beside this one. Exits 77 (a skip
# for CTest) when SHELL is not installed.
# Usage: completion_test.sh SHELL COMPLETIONS_DIR
set -euo pipefail
shell=$1
completions=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v "$shell" >/dev/null 2>&1; then
  echo "skipped: $shell is not installed"
  exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Builds in any letter case, files that only look like builds, a directory
# named like a build, one with a space in its name, and links.
mkdir "$scratch/builds" "$scratch/work"
cd "$scratch/builds"
touch app.apk App.IPA b.aab notes.txt x.apk.bak .hidden.apk
mkdir builds.apk helpers "sub dir" "sub dir/deeper"
touch "sub dir/inner.AAB" "sub dir/readme.md"
ln -s app.apk link.apk
ln -s nowhere dangling.apk

case "$shell" in
  bash) bash --norc --noprofile "$here/bash_completion_test.bash" "$completions/drovix.bash" ;;
  zsh) zsh -f "$here/zsh_completion_test.zsh" "$completions" "$scratch/work/record" ;;
  fish) fish --no-config "$here/fish_completion_test.fish" "$completions/drovix.fish" ;;
  *) echo "completion_test.sh: no test for $shell" >&2; exit 2 ;;
esac
