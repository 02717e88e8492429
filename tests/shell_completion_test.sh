#!/bin/sh
# Installs the build into a temporary prefix and lets bash, zsh and fish each find and load
# the programs' completion there, as they do for an installed program, and complete a word.
#   tests/shell_completion_test.sh BUILD_DIR
set -eu
build="$1"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
# The shells read no one's settings.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
mkdir -p "$HOME"
export PATH="$prefix/bin:$PATH" LC_ALL=C.UTF-8
shard_options="--shard --shard-index --shard-count"

# bash: bash-completion looks in share/bash-completion/completions of each data folder.
said="$(XDG_DATA_DIRS="$prefix/share:/usr/share" bash --norc --noprofile -c '
    . /usr/share/bash-completion/bash_completion
    for program in pimbrake-cli pimbrake; do
        __load_completion "$program" || { echo "no completion for $program"; exit 1; }
    done
    complete() { :; }
    COMP_WORDS=(pimbrake-cli --sha); COMP_CWORD=1; COMP_LINE="pimbrake-cli --sha"
    COMP_POINT=${#COMP_LINE}
    _pimbrake_cli pimbrake-cli --sha pimbrake-cli
    echo "${COMPREPLY[*]}"
    COMP_WORDS=(pimbrake -platform o); COMP_CWORD=2; COMP_LINE="pimbrake -platform o"
    COMP_POINT=${#COMP_LINE}
    _pimbrake pimbrake o -platform
    echo "${COMPREPLY[*]}"')" || fail "bash: $said"
[ "$said" = "$(printf '%s\n%s' "$shard_options" offscreen)" ] || fail "bash completed: $said"

# fish: vendor_completions.d of each data folder.
said="$(XDG_DATA_DIRS="$prefix/share:/usr/share" fish -c \
    'complete -C "pimbrake-cli --sha" | string replace -r "\t.*" ""; complete -C "pimbrake --help-"' \
    | tr '\n' ' ')"
[ "$said" = "--shard --shard-count --shard-index --help-all	Show the options with those of Qt " ] \
    || fail "fish completed: $said"

# zsh: the folder of its fpath that the prefix has, typed into an interactive shell.
zsh_folder="$(ls -d "$prefix"/share/zsh/*)"
[ -f "$zsh_folder/_pimbrake-cli" ] && [ -f "$zsh_folder/_pimbrake" ] || fail "no zsh completion"
said="$(zsh -f "$here/zsh_complete.zsh" "$zsh_folder" "pimbrake-cli --sha")"
for option in $shard_options; do
    echo "$said" | grep -q -- "^$option  *-- " || fail "zsh did not offer $option: $said"
done
said="$(zsh -f "$here/zsh_complete.zsh" "$zsh_folder" "pimbrake -platform o")"
echo "$said" | grep -q "pimbrake -platform offscreen" || fail "zsh did not complete -platform: $said"
echo "3 passed, 0 failed"
