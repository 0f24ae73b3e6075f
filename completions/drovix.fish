# fish completion for drovix. Its one argument is `help` or the path of an app
# build: offered are `help`, the builds (.apk, .aab, .ipa in any letter case)
# and directories to descend into; nothing after the first argument.

# fish's own file completion of the current token (so quoting, ~ and fish's
# matching rules stay fish's), kept to directories and builds.
function __drovix_builds_and_directories
    set -l token (commandline -ct)
    for path in (complete -C "__drovix_path_probe $token" | string replace -r '\t.*' '')
        if string match -q -- '*/' $path
            printf '%s\tDirectory\n' $path
        else if string match -qri -- '\.(apk|aab|ipa)$' $path
            # Only regular files (or links to one): drovix refuses the rest.
            if test -f (string replace -r -- '^~(?=/)' $HOME $path)
                printf '%s\tApp build\n' $path
            end
        end
    end
end

complete -c drovix -f
complete -c drovix -n __fish_is_first_arg -a help -d 'Show the help text'
complete -c drovix -n __fish_is_first_arg -a '(__drovix_builds_and_directories)'
