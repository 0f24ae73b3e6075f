# bash completion for drovix                                 -*- shell-script -*-
# drovix reads one argument: `help` or the path of an app build. Offered are
# `help`, the builds (.apk, .aab, .ipa in any letter case) and directories to
# descend into; nothing after the first argument.
# Needs no bash-completion functions, and runs under bash 3.2.

# _drovix_dequote WORD: WORD as the shell will read it, for the common ways of
# typing a path: backslash escapes, or an opening (and maybe closing) quote.
_drovix_dequote() {
  local s=$1 out="" c
  case "$s" in
    \'*)
      s=${s#\'}
      printf '%s' "${s%\'}"
      return
      ;;
    \"*)
      s=${s#\"}
      s=${s%\"}
      while [ -n "$s" ]; do
        c=${s:0:1}
        s=${s:1}
        if [ "$c" = '\' ]; then
          case "${s:0:1}" in
            '"' | '\' | '$' | '`') c=${s:0:1}; s=${s:1} ;;
          esac
        fi
        out=$out$c
      done
      ;;
    *)
      while [ -n "$s" ]; do
        c=${s:0:1}
        s=${s:1}
        if [ "$c" = '\' ] && [ -n "$s" ]; then c=${s:0:1}; s=${s:1}; fi
        out=$out$c
      done
      ;;
  esac
  printf '%s' "$out"
}

_drovix() {
  COMPREPLY=()
  [ "${COMP_CWORD:-0}" -eq 1 ] || return 0
  local cur path shown home_prefix="" restore f name n=0
  cur=$(_drovix_dequote "${COMP_WORDS[1]}")
  case help in "$cur"*) COMPREPLY[n]=help; n=$((n + 1)) ;; esac

  # A leading ~/ is globbed under $HOME and shown as typed.
  path=$cur
  case "$cur" in
    "~" | "~/"*) home_prefix="~"; path=$HOME${cur#\~} ;;
  esac
  # The user's glob options must not change what matches: no match yields
  # nothing (not the pattern, nor an error), and case counts as typed.
  restore=$(shopt -p nullglob failglob nocaseglob dotglob 2>/dev/null)
  shopt -s nullglob
  shopt -u failglob nocaseglob dotglob
  for f in "$path"*; do
    name=${f##*/}
    [ "$name" = . ] || [ "$name" = .. ] && continue
    shown=$f
    [ -z "$home_prefix" ] || shown=$home_prefix${f#"$HOME"}
    if [ -d "$f" ]; then
      # No slash here: readline adds it (-o filenames), on the line and in lists.
      COMPREPLY[n]=$shown
    elif [ -f "$f" ]; then
      case "$name" in
        *.[aA][pP][kK] | *.[aA][aA][bB] | *.[iI][pP][aA]) ;;
        *) continue ;;
      esac
      COMPREPLY[n]=$shown
    else
      continue
    fi
    n=$((n + 1))
  done
  eval "$restore"
  return 0
}

# -o filenames: readline quotes what it inserts (spaces, quotes) and adds no
# space after a directory, so the next Tab descends into it.
complete -o filenames -F _drovix drovix
