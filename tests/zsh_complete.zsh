# Types LINE and Tab into an interactive zsh whose fpath starts with FOLDER, and prints what
# the terminal then shows, without its escape sequences.
#   zsh -f tests/zsh_complete.zsh FOLDER LINE
zmodload zsh/zpty
local folder=$1 line=$2 out
zpty -b shell zsh -f -i
zpty -w shell "PS1=''; fpath=($folder \$fpath); autoload -Uz compinit; compinit -u -D"
zpty -w shell "LISTMAX=1000; echo READ''Y"
zpty -r shell out '*READY*'
zpty -w -n shell "$line"$'\t'
# The completion is drawn before the next line is read; ctrl+U leaves the line empty again.
sleep 1
zpty -w -n shell $'\C-u'
zpty -w shell "echo DON''E"
zpty -r shell out '*DONE*'
zpty -d shell
print -r -- "$out" | sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g; s/\r/\n/g'
