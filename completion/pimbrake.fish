# fish completion for pimbrake

complete -c pimbrake -f
complete -c pimbrake -s h -l help -d 'Show the options'
complete -c pimbrake -l help-all -d 'Show the options with those of Qt'
complete -c pimbrake -s v -l version -d 'Show the version'
complete -c pimbrake -o platform -x -a 'xcb wayland offscreen' -d 'The platform plugin to show the window with'
complete -c pimbrake -o style -x -a 'Fusion Windows' -d 'The widget style'
complete -c pimbrake -o stylesheet -r -F -d 'A Qt style sheet'
complete -c pimbrake -o reverse -d 'Lay the window out from right to left'
