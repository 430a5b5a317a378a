#!/usr/bin/env bash
# The installed unit, as one instance: systemd-analyze verify finds nothing in it (its
# manual page included), the offline security review rates its exposure at 0.5 or lower, and
# its system-call filter lets through every call the installed program makes, so the filter
# can never turn a cycle into an error that would go unseen.
# Usage: service_test.sh BUILD_DIR CROSSCOMPILING
set -euo pipefail
build=$1
crosscompiling=$2
command -v systemd-analyze >/dev/null || { echo "systemd-analyze is not installed" >&2; exit 77; }
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "$1" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
unit=$prefix/lib/systemd/system/lcd-panel@tty2.service

# verify also runs man on Documentation=, so it reads the page this install laid down.
found=$(MANPATH=$prefix/share/man systemd-analyze verify "$unit" 2>&1) ||
    fail $'systemd-analyze verify failed:\n'"$found"
[[ -z $found ]] || fail $'systemd-analyze verify found:\n'"$found"

review=$(systemd-analyze security --offline=true --no-pager "$unit" 2>&1) ||
    fail $'systemd-analyze security failed:\n'"$review"
level=$(sed -n 's/.*Overall exposure level for lcd-panel@tty2.service: \([0-9.]*\).*/\1/p' \
    <<<"$review")
[[ -n $level ]] || fail $'no exposure level:\n'"$review"
awk -v level="$level" 'BEGIN { exit !(level <= 0.5) }' ||
    fail $'exposure '"$level"$' is over 0.5:\n'"$(grep '✗' <<<"$review")"
echo "exposure $level"

# The calls a filter entry stands for: a set expanded through the sets it names, or a call.
expand() {
    local name
    if [[ $1 != @* ]]; then
        echo "$1"
        return
    fi
    systemd-analyze syscall-filter --no-pager "$1" </dev/null |
        sed -n '2,$s/^ *\([@a-z0-9_-]*\)$/\1/p' |
        while read -r name; do
            [[ -z $name ]] || expand "$name"
        done
}
# filter_sets '' gives the sets the filter allows, filter_sets '~' those it then denies.
filter_sets() {
    sed -n "s/^SystemCallFilter=$1\([^~]\)/\1/p" "$prefix/lib/systemd/system/lcd-panel@.service" |
        tr ' ' '\n'
}
program=$prefix/bin/lcd-panel
if [[ $crosscompiling == TRUE ]]; then
    echo "a program for another machine: its calls are not traced here"
elif ! command -v strace >/dev/null; then
    echo "strace is not installed: the filter is not checked against the program's calls"
elif readelf -dW "$program" 2>/dev/null | grep -q 'NEEDED.*lib[at]san'; then
    echo "a sanitizer's runtime makes calls of its own: the filter is checked on plain builds"
else
    for set in $(filter_sets ''); do expand "$set"; done | sort -u >"$prefix/allowed"
    for set in $(filter_sets '~'); do expand "$set"; done | sort -u >"$prefix/denied"
    [[ -s $prefix/allowed && -s $prefix/denied ]] || fail "no filter sets in the unit"
    work=$prefix/work
    mkdir "$work"
    printf '80\n120\n3\n1\nguest\n' >"$work/print2LCD.txt"
    # Three cycles: start-up, the first reads and the pauses between them.
    (cd "$work" && timeout -s INT 2.5 strace -f -qq -o "$prefix/trace" "$program" >/dev/null) ||
        [[ $? -eq 124 ]] || fail "strace could not run the program"
    sed -n 's/^[0-9]* *\([a-z0-9_]*\)(.*/\1/p' "$prefix/trace" | sort -u >"$prefix/calls"
    grep -qxE '(clock_)?nanosleep' "$prefix/calls" ||
        fail $'the trace shows no pause:\n'"$(cat "$prefix/calls")"
    refused=$(comm -23 "$prefix/calls" <(comm -23 "$prefix/allowed" "$prefix/denied"))
    [[ -z $refused ]] || fail $'the filter refuses calls the program makes:\n'"$refused"
fi
