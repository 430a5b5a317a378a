#!/usr/bin/env bash
# The README's quick start works as written: its lines, read from README.md itself, are run
# one by one from a stand-in for the repo's root (every entry of the source tree linked into a
# scratch folder, and build/ holding the programs under test), with HOME a scratch folder of
# its own. The two lines that install packages and run this very suite are left out. A line
# whose comment says Ctrl-C ends it must show a whole panel, and is then interrupted as a user
# would; every other line must end by itself with status 0. The last panel must show the
# record the quick start wrote.
# Usage: readme_test.sh SOURCE_DIR BUILD_DIR CROSSCOMPILING
set -euo pipefail
source=$1
build=$2
crosscompiling=$3
if [[ $crosscompiling == TRUE ]]; then
    echo "the quick start runs the programs as a user would, natively: not for a cross build" >&2
    exit 77
fi
fail() { echo "$1" >&2; exit 1; }

mapfile -t lines < <(awk '
    /<!-- quick start/ { marked = 1; next }
    marked && /^```sh$/ { inside = 1; next }
    inside && /^```$/ { exit }
    inside { print }
' "$source/README.md")
((${#lines[@]} >= 3)) || fail "README.md: no quick start block found after its marker"

work=$(mktemp -d)
group=
cleanup() {
    [[ -z $group ]] || kill -KILL -- "-$group" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
root=$work/root
mkdir -p "$root/build" "$work/home"
for entry in "$source"/* "$source"/.[!.]*; do
    name=${entry##*/}
    [[ -e $entry && $name != build* && $name != .git ]] || continue
    ln -s "$entry" "$root/$name"
done
ln -s "$build/lcd-panel" "$root/build/lcd-panel"
ln -s "$build/write-status" "$root/build/write-status"

# Waits until the output holds a whole panel (five lines and the empty line after them) or
# the command has ended; true if a panel came.
panel_shown() {
    local output=$1 pid=$2 deadline=$((SECONDS + 240))
    while ((SECONDS < deadline)); do
        if grep -q -- '현재 상태' "$output" && sed -n '/현재 상태/,$p' "$output" | grep -qx ''; then
            return 0
        fi
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.2
    done
    return 1
}

ran=0
last_panel=
for line in "${lines[@]}"; do
    case $line in
    'sudo '* | 'cmake --workflow '*)
        echo "not run here (it installs packages, or runs this suite): $line"
        continue
        ;;
    esac
    echo "running: $line"
    output=$work/output.$ran
    # Job control puts each line in a process group of its own, as a terminal would, so that
    # the interrupt reaches all it started.
    set -m
    (cd "$root" && HOME=$work/home exec bash -c "$line" >"$output" 2>"$output.err" </dev/null) &
    pid=$!
    set +m
    group=$pid
    if [[ $line == *Ctrl-C* ]]; then
        panel_shown "$output" "$pid" ||
            fail "no panel from: $line"$'\n'"$(cat "$output" "$output.err")"
        kill -INT -- "-$pid" 2>/dev/null || true
        status=0
        wait "$pid" || status=$?
        # Ended by the interrupt: 130 from a shell, or the default action of SIGINT.
        ((status == 130 || status == 0)) ||
            fail "status $status after Ctrl-C: $line"$'\n'"$(cat "$output.err")"
        last_panel=$(sed -n '/사용자/,/^$/p' "$output" | head -n 6)
    else
        status=0
        wait "$pid" || status=$?
        ((status == 0)) || fail "status $status: $line"$'\n'"$(cat "$output.err")"
    fi
    group=
    ran=$((ran + 1))
done
((ran >= 3)) || fail "only $ran of the quick start's lines were run"

expected='---------------------사용자     guest
---------------------남은 용지  120
---------------------남은 잉크  80
---------------------대기 명수  3
---------------------현재 상태  1'
[[ $(head -n 5 <<<"$last_panel") == "$expected" ]] ||
    fail $'the last panel is not the record the quick start wrote:\n'"$last_panel"
