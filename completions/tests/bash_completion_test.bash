# Calls the completion function as bash does on Tab, with COMP_WORDS and
# COMP_CWORD set, and compares COMPREPLY with what each case expects.
# Usage (in the scratch directory): bash bash_completion_test.bash COMPLETION_FILE
. "$1"

failures=0
# check EXPECTED WORD...: completing the last WORD offers EXPECTED, the
# offers sorted and joined by '|'.
check() {
  local expected=$1 got
  shift
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=(unset)
  _drovix drovix "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  got=$(printf '%s\n' ${COMPREPLY[@]+"${COMPREPLY[@]}"} | LC_ALL=C sort | paste -sd'|' -)
  if [ "$got" != "$expected" ]; then
    printf 'FAIL: %s\n  expected: %s\n  offered:  %s\n' "$*" "$expected" "$got"
    failures=$((failures + 1))
  fi
}

check 'App.IPA|app.apk|b.aab|builds.apk|help|helpers|link.apk|sub dir' drovix ''
check 'help|helpers' drovix h
check 'app.apk' drovix a
check 'App.IPA' drovix A
check '' drovix x
check '' drovix notes
check '.hidden.apk' drovix .
check 'sub dir/deeper|sub dir/inner.AAB' drovix 'sub\ dir/'
check 'sub dir' drovix '"sub'
check 'sub dir/inner.AAB' drovix "'sub dir/i"
check 'sub dir/inner.AAB' drovix '"sub dir/in"'
check '' drovix app.apk ''
check '' drovix help a
# The user's glob options change nothing.
shopt -s failglob nocaseglob dotglob
check '' drovix zz
check 'app.apk' drovix a
shopt -u failglob nocaseglob dotglob
# ~/ stands for $HOME, and stays as typed.
HOME="$PWD/sub dir" check '~/deeper|~/inner.AAB' drovix '~/'

# What readline needs to quote the paths it inserts and to stop after a directory.
registered=$(complete -p drovix)
case "$registered" in
  *'-o filenames'*'-F _drovix'*) ;;
  *) echo "FAIL: registered as: $registered"; failures=$((failures + 1)) ;;
esac

[ "$failures" -eq 0 ] || { echo "$failures bash completion cases failed"; exit 1; }
echo "bash completion: all cases pass"
