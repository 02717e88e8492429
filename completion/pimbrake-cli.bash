# bash completion for pimbrake-cli                                    -*- shell-script -*-

_pimbrake_cli()
{
    local cur prev words cword
    _init_completion -n : || return

    case $prev in
        --templates)
            _filedir
            return
            ;;
        -o | --output)
            _filedir
            return
            ;;
        --locale)
            COMPREPLY=($(compgen -W "C $(locale -a 2>/dev/null | sed -n 's/\..*//p' | sort -u)" -- "$cur"))
            return
            ;;
        -d | --digits)
            COMPREPLY=($(compgen -W "1 2 3 4 5 6 7 8 9 10" -- "$cur"))
            return
            ;;
        -r | --rule | --step | --pattern | --prefix | --suffix | --shard | --shard-index | --shard-count)
            # A value of the user's own.
            return
            ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '--help --version --templates --rule --step --pattern --digits
            --prefix --suffix --output --crlf --lf --count --locale --shard --shard-index
            --shard-count' -- "$cur"))
    fi
} &&
    complete -F _pimbrake_cli pimbrake-cli

# ex: filetype=sh
