# fish completion for pimbrake-cli

complete -c pimbrake-cli -f
complete -c pimbrake-cli -s h -l help -d 'Show the options and examples'
complete -c pimbrake-cli -l version -d 'Show the version'
complete -c pimbrake-cli -l templates -r -F -d 'Read templates from a file, one a line'
complete -c pimbrake-cli -s r -l rule -x -d 'Open a rule: FROM..TO'
complete -c pimbrake-cli -l pattern -x -a '000 00000000 "#,##0" 0.00' -d 'How the rule writes its numbers'
complete -c pimbrake-cli -s d -l digits -x -a '1 2 3 4 5 6 7 8 9 10' -d 'The rule\'s numbers get N digits at least'
complete -c pimbrake-cli -l prefix -x -d 'Text in front of each number of the rule'
complete -c pimbrake-cli -l suffix -x -d 'Text behind each number of the rule'
complete -c pimbrake-cli -s o -l output -r -F -d 'Write to FILE, replaced once all of it is on the disk'
complete -c pimbrake-cli -l crlf -d 'End lines in CR LF'
complete -c pimbrake-cli -l lf -d 'End lines in LF'
complete -c pimbrake-cli -l count -d 'Print how many entries the rules make'
complete -c pimbrake-cli -l locale -x -a '(locale -a 2>/dev/null | string replace -r "\..*" "" | sort -u)' -d 'Read FROM, TO and N in this locale'
complete -c pimbrake-cli -l shard -x -d 'Write only the K-th of N slices, K from 1'
complete -c pimbrake-cli -l shard-index -x -d 'Write only slice I of --shard-count, I from 0'
complete -c pimbrake-cli -l shard-count -x -d 'The number of slices of --shard-index'
