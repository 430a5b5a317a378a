#!/usr/bin/env bash
# The maintainer's walkthrough must name only what is there: every file it names in backticks
# exists, every function it names (`name()`) is defined in the sources, and the block it traces
# is what trace-block prints for the text it gives.
# Usage: design_doc_test.sh DOC REPO TRACE-BLOCK [EMULATOR...]
set -euo pipefail
doc=$1
repo=$2
shift 2
trace=("$@")
failed=0

# What stands in backticks, one a line.
mapfile -t named < <(grep -o '`[^`]*`' "$doc" | tr -d '`' | sort -u)

for name in "${named[@]}"; do
    if [[ $name =~ ^(\.ci|bench|cmake|cups|docs|fuzz|src|tests|writer)/[A-Za-z0-9_./-]+$ ]]; then
        if [[ ! -e $repo/$name ]]; then
            echo "names a file that is not there: $name" >&2
            failed=1
        fi
    elif [[ $name =~ ^([A-Za-z_][A-Za-z0-9_]*::)*([A-Za-z_][A-Za-z0-9_]*)\(\)$ ]]; then
        function=${BASH_REMATCH[2]}
        # Declared or defined: at the start of a line, after no more than its return type
        # and attributes, as every function of the project's own is; a call or a mention in
        # a comment is not enough.
        if ! grep -rqE "^([A-Za-z_[][^=(;/]*[ *&])?$function(<[^>]*>)?\(" \
            "$repo/src" "$repo/tests" "$repo/bench" "$repo/fuzz" "$repo/cups" "$repo/writer" \
            --include='*.h' --include='*.cpp'; then
            echo "names a function that is not defined: $name" >&2
            failed=1
        fi
    fi
done

# The fenced block of info string `trace-input` is the text; the one of `trace` its trace.
fenced() {
    awk -v kind="$1" '
        $0 == "```" kind { inside = 1; next }
        inside && $0 == "```" { exit }
        inside { print }
    ' "$doc"
}
input=$(fenced trace-input)
expected=$(fenced trace)
if [[ -z $input || -z $expected ]]; then
    echo "the trace or its input is missing" >&2
    failed=1
else
    actual=$("${trace[@]}" "$input"$'\n')
    if [[ $actual != "$expected" ]]; then
        echo "the trace is not what trace-block prints:" >&2
        diff <(echo "$expected") <(echo "$actual") >&2 || true
        failed=1
    fi
fi
exit $failed
