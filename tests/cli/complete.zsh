#!/usr/bin/env zsh
# Completes a command line in a real interactive zsh, driven through zsh/zpty, with the
# completion functions of FOLDER, and prints each match offered, one a line.
# Usage: zsh complete.zsh FOLDER 'LINE'
if [[ $1 == --inside ]]; then
  # Sourced by the interactive shell: its completion system, and a compadd that also prints
  # what it offers, between two markers; the shell ends once the completion is done.
  fpath=($2 $fpath)
  autoload -Uz compinit && compinit -u -D
  bindkey '^I' complete-word
  tqw-begin() { print -r -- '<<matches>>' }
  tqw-end() { print -r -- '<<end>>'; exit }
  compprefuncs=(tqw-begin)
  comppostfuncs=(tqw-end)
  compadd() {
    if [[ ${@[1,(i)(-|--)]} == *-(O|A|D)\ * ]]; then
      builtin compadd "$@"
      return
    fi
    local -a hits
    local -A pre
    builtin compadd -A hits "$@"
    zparseopts -E -A pre P: p: S: s:
    local m
    for m in $hits; do
      print -r -- "<<m>>$IPREFIX${pre[-P]}${pre[-p]}$m${pre[-s]}"
    done
    builtin compadd "$@"
  }
  return 0
fi
zmodload zsh/zpty || exit 2
zpty tqw zsh -f -i || exit 2
zpty -w tqw "source ${(q)0} --inside ${(q)1}"
zpty -w -n tqw "$2"$'\t'
local out line
while zpty -r tqw line; do
  out+=$line
  [[ $out == *'<<end>>'* ]] && break
done
zpty -d tqw
for line in ${(f)out//$'\r'/}; do
  [[ $line == '<<m>>'* ]] && print -r -- ${line#'<<m>>'}
done
return 0
