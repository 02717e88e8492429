# Sourced by the build scripts: fail_with_log WHAT LOG says what failed, shows the last lines
# of the log that the quiet step wrote, names the whole log, and ends the script.
fail_with_log() {
    echo "$1; the last lines of $2:" >&2
    tail -n 30 "$2" >&2
    echo "The whole log: $2" >&2
    exit 1
}
