# bash completion for pimbrake                                        -*- shell-script -*-

_pimbrake()
{
    local cur prev words cword
    _init_completion || return

    case $prev in
        -platform | --platform)
            COMPREPLY=($(compgen -W "xcb wayland offscreen" -- "$cur"))
            return
            ;;
        -style | --style)
            COMPREPLY=($(compgen -W "Fusion Windows" -- "$cur"))
            return
            ;;
        -stylesheet | --stylesheet | -qwindowicon | --qwindowicon)
            _filedir
            return
            ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '--help --help-all --version -platform -style -stylesheet
            -reverse -qwindowgeometry -qwindowtitle -qwindowicon' -- "$cur"))
    fi
} &&
    complete -F _pimbrake pimbrake

# ex: filetype=sh
