# Runs an interactive zsh on a pseudo-terminal with drovix's completion found
# through fpath and compinit, types each case's command line and Tab, and
# compares the matches the completion added (recorded by a wrapper around
# compadd) with what the case expects. One case checks the line that Tab
# leaves, to see a space in a path quoted.
# Usage (in the scratch directory): zsh -f zsh_completion_test.zsh COMPLETIONS_DIR RECORD_FILE
zmodload zsh/zpty || exit 1
completions=$1 record=$2
trap 'zpty -d shell 2>/dev/null' EXIT
: >$record

zpty -b shell zsh -f -i || exit 1
# Setup lines go in before the line editor starts; keys only once it has (the
# kernel's line editing would take a ^U typed too early).
zpty -w shell "PS1='' RPS1=''; unsetopt auto_list auto_menu; fpath=(${(q)completions} \$fpath)"
zpty -w shell 'autoload -Uz compinit && compinit -u -D'
# What each compadd call would add, one match a line; calls that only filter
# or describe (-O, -A, -D) are passed on unrecorded.
zpty -w shell "compadd() {
  local -a hits
  if (( ! \${argv[(I)-[OAD]*]} )); then builtin compadd -O hits \"\$@\"; print -rl -- \$hits >>${(q)record}; fi
  builtin compadd \"\$@\"
}"
zpty -w shell "_recorded_complete() { _main_complete; local ret=\$?; print -r -- '<done>' >>${(q)record}; return ret }"
zpty -w shell "zle -C recorded-complete complete-word _recorded_complete; bindkey '^I' recorded-complete"
zpty -w shell "dump-buffer() { print -rl -- \"<buffer>\$BUFFER\" '<dumped>' >>${(q)record} }; zle -N dump-buffer; bindkey '^Xb' dump-buffer"
zpty -w shell "print -r -- '<ready>' >>${(q)record}"

# await MARK: waits (draining the terminal) until the record holds MARK.
await() {
  local chunk i
  for (( i = 0; i < 300; i++ )); do
    grep -qxF -- $1 $record && return 0
    while zpty -r -t shell chunk; do :; done
    sleep 0.1
  done
  print -r -- "FAIL: no $1 from zsh within 30 s; the record holds:"; cat $record
  exit 1
}
await '<ready>'

failures=0
# check EXPECTED LINE: Tab at the end of LINE offers EXPECTED (sorted, '|'-joined).
check() {
  local expected=$1 line=$2 got
  : >$record
  zpty -w -n shell "$line"$'\t'
  await '<done>'
  got=${(j:|:)${(ou)${(f)"$(grep -vxF '<done>' $record)"}}}
  zpty -w -n shell $'\C-u'
  if [[ $got != $expected ]]; then
    print -r -- "FAIL: $line"$'\n'"  expected: $expected"$'\n'"  offered:  $got"
    (( failures++ ))
  fi
}
# check_line EXPECTED LINE: Tab at the end of LINE leaves EXPECTED on the line.
check_line() {
  local expected=$1 line=$2 got
  : >$record
  zpty -w -n shell "$line"$'\t'
  await '<done>'
  zpty -w -n shell $'\C-xb'
  await '<dumped>'
  got=$(sed -n 's/^<buffer>//p' $record)
  zpty -w -n shell $'\C-u'
  if [[ $got != $expected ]]; then
    print -r -- "FAIL: $line"$'\n'"  expected the line: $expected"$'\n'"  Tab left:          $got"
    (( failures++ ))
  fi
}

# Matches as compadd gets them: names within their directory, quoted.
check 'App.IPA|app.apk|b.aab|builds.apk|help|helpers|link.apk|sub\ dir' 'drovix '
check 'help|helpers' 'drovix h'
check 'app.apk' 'drovix a'
check '' 'drovix x'
check '' 'drovix notes'
check '.hidden.apk' 'drovix .'
check 'deeper|inner.AAB' 'drovix sub\ dir/'
check 'inner.AAB' "drovix 'sub dir/i"
check '' 'drovix app.apk '
check '' 'drovix help a'
check_line 'drovix sub\ dir/' 'drovix su'

(( failures == 0 )) || { print "$failures zsh completion cases failed"; exit 1 }
print "zsh completion: all cases pass"
