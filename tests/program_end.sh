# Sourced by the tests that start the program in the background as $program_pid: waits for it
# to end by itself (else fails, saying what was to end it), and checks that it ended well.
wait_for_program_end() {
    for _ in $(seq 300); do
        kill -0 "$program_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$program_pid" 2>/dev/null && fail "the program did not end $1"
    status=0
    wait "$program_pid" || status=$?
    program_pid=""
    [ "$status" -eq 0 ] || fail "the program ended with status $status"
}
