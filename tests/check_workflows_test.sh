#!/usr/bin/env bash
# scripts/check-workflows against copies of the workflows and the action, each
# broken as only a runner on GitHub would find out: a run block bash cannot
# parse (a workflow's and the composite action's), one shellcheck faults, a
# package apt does not know, a tag the cloned repository lacks. Each must fail
# the check, naming the fault; the files as they are must pass it.
# The tag is looked up in a mirror: DROVIX_MIRRORS's cpp-httplib where it has
# one, else a repository made here holding the tag ci.yml clones.
# Usage: tests/check_workflows_test.sh   (scripts/check-workflows runs it)
set -euo pipefail
cd "$(dirname "$0")/.."

for tool in npm ruby shellcheck git; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "check_workflows_test: skipped: no $tool here (scripts/setup installs it)"
    exit 0
  fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mirrors="${DROVIX_MIRRORS:-}"
if [ -z "$mirrors" ] || [ ! -d "$mirrors/yhirose+cpp-httplib/repo" ]; then
  mirrors="$work/mirrors"
  tag=$(sed -n 's|.*git clone .*--branch \([^ ]*\) https://github.com/yhirose/cpp-httplib.*|\1|p' .github/workflows/ci.yml)
  [ -n "$tag" ] || { echo "check_workflows_test: ci.yml clones no cpp-httplib tag: change the tag case" >&2; exit 1; }
  git init -q "$mirrors/yhirose+cpp-httplib/repo"
  git -C "$mirrors/yhirose+cpp-httplib/repo" -c user.name=test -c user.email=test@example.invalid \
    commit -q --allow-empty -m release
  git -C "$mirrors/yhirose+cpp-httplib/repo" tag "$tag"
fi

# check TREE: scripts/check-workflows on TREE, its output in $work/output.
check() {
  DROVIX_MIRRORS="$mirrors" scripts/check-workflows "$1" >"$work/output" 2>&1
}
copy() { # DIR: a copy of the files as they are
  mkdir -p "$1"
  cp -R action.yml action .github "$1/"
}

failed=0
copy "$work/as-is"
if ! check "$work/as-is"; then
  echo "check_workflows_test: the files as they are fail the check:" >&2
  cat "$work/output" >&2
  failed=1
fi

# A case a line: what it breaks | the file | a sed script that breaks it | what
# the check's output must then say.
cases=(
  "a workflow's run block bash cannot parse|.github/workflows/ci.yml|s#\.ci/run </dev/null#if .ci/run </dev/null; then#|(.ci/run) does not parse as bash"
  "a composite step's run block bash cannot parse|action.yml|s#action/upload.sh\"'#action/upload.sh\" \&\&'#|(Upload the build) does not parse as bash"
  "a run block shellcheck faults|.github/workflows/release.yml|s#scripts/release \"\$VERSION\"#scripts/release \$VERSION#|release.yml: job source, step 2 (scripts/release): shellcheck: line 2:"
  "a package apt does not know|.github/workflows/ci.yml|s#git ca-certificates sudo#git ca-certificates sudo-no-such-package#|installs sudo-no-such-package, a package"
  "a tag cpp-httplib lacks|.github/workflows/ci.yml|s#--branch v\([0-9.]*\) #--branch v\1-no-such-tag #|which has no such tag or branch"
)
# Package names are checked only where apt has package lists.
apt_lists=""
if command -v apt-cache >/dev/null 2>&1 && [ -n "$(apt-cache pkgnames 2>/dev/null | head -n 1)" ]; then
  apt_lists=1
else
  echo "check_workflows_test: no apt package lists here: the unknown package is not tried"
fi
for c in "${cases[@]}"; do
  what="${c%%|*}" rest="${c#*|}"
  file="${rest%%|*}" rest="${rest#*|}"
  edit="${rest%%|*}" expected="${rest#*|}"
  case "$what" in *"apt does not know"*) [ -n "$apt_lists" ] || continue ;; esac
  tree="$work/$(echo "$what" | tr -c 'a-z0-9\n' '-')"
  copy "$tree"
  sed "$edit" "$file" >"$tree/$file"
  if cmp -s "$file" "$tree/$file"; then
    echo "check_workflows_test: $what: the edit changed nothing in $file (update the case)" >&2
    failed=1
  elif check "$tree"; then
    echo "check_workflows_test: $what: the check passes it" >&2
    failed=1
  elif ! grep -qF -- "$expected" "$work/output"; then
    echo "check_workflows_test: $what: the check fails without saying \"$expected\":" >&2
    cat "$work/output" >&2
    failed=1
  fi
done
[ "$failed" -eq 0 ] && echo "check_workflows_test: each broken copy fails the check, the files as they are pass"
exit "$failed"
