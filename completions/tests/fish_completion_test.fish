# Asks fish what it offers for each case's command line (complete -C, which
# runs the completions as Tab does) and compares the candidates with what the
# case expects.
# Usage (in the scratch directory): fish --no-config fish_completion_test.fish COMPLETION_FILE
source $argv[1]; or exit 1

set -g failures 0
# check EXPECTED LINE: completing at the end of LINE offers EXPECTED (candidates
# without their descriptions, sorted, '|'-joined).
function check --argument-names expected line
    set -l got (complete -C $line | string replace -r '\t.*' '' | LC_ALL=C sort | string join '|')
    if test "$got" != "$expected"
        printf 'FAIL: %s\n  expected: %s\n  offered:  %s\n' $line $expected $got
        set -g failures (math $failures + 1)
    end
end

check 'App.IPA|app.apk|b.aab|builds.apk/|help|helpers/|link.apk|sub dir/' 'drovix '
check 'help|helpers/' 'drovix h'
# fish offers matches in another letter case too, after those in the case typed.
check 'App.IPA|app.apk' 'drovix a'
check '' 'drovix x'
check '' 'drovix notes'
check '.hidden.apk' 'drovix .'
check 'sub dir/deeper/|sub dir/inner.AAB' 'drovix sub\\ dir/'
check 'sub dir/' 'drovix "sub'
check 'sub dir/inner.AAB' "drovix 'sub dir/i"
check '' 'drovix app.apk '
check '' 'drovix help a'
# ~/ stands for $HOME, and stays as typed.
set -l home $HOME
set -gx HOME "$PWD/sub dir"
check '~/deeper/|~/inner.AAB' 'drovix ~/'
set -gx HOME $home

if test $failures -ne 0
    echo "$failures fish completion cases failed"
    exit 1
end
echo "fish completion: all cases pass"
