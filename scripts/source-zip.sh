#!/bin/sh
# Zips the project's own files as the source of a build: those git keeps, or, outside a git
# checkout, every file but the build folders'.
#   scripts/source-zip.sh SOURCE_FOLDER ZIP
set -eu
zip="$(realpath -m "$2")"
cd "$1"
list="$(mktemp)"
trap 'rm -f "$list"' EXIT
if git rev-parse --show-toplevel >/dev/null 2>&1; then
    # As they are in the checkout, changed or not; a file deleted there is left out.
    git ls-files | while IFS= read -r file; do
        if [ -f "$file" ]; then printf '%s\n' "$file"; fi
    done >"$list"
else
    find . -name 'build*' -prune -o -type f -print | sed 's|^\./||' >"$list"
fi
rm -f "$zip"
cmake -E tar cf "$zip" --format=zip --files-from="$list"
