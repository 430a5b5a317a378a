#!/usr/bin/env bash
# The README's quick start and first run work as written: the lines of each shell block that
# follows a marker naming this test, read from README.md itself, are run one by one from a
# stand-in for the repo's root (every entry of the source tree linked into a scratch folder,
# and build/ holding the programs under test), with HOME a scratch folder of its own, shared
# by all the blocks in turn.
#
# The quick start's lines that install packages and run this very suite are left out. A line
# whose comment says Ctrl-C ends it must show a whole panel, and is then interrupted as a user
# would; a line whose comment says to leave it running is left running in the background
# until its block ends, and then interrupted the same way; every other line must end by
# itself with status 0. The last panel of each block must show the record that block wrote.
#
# The first run's blocks need root, a CUPS scheduler and the writer. They run, as root, only
# where the writer is built and cupsd and the clients are installed (else they are reported
# and left out), against a private scheduler of their own (tests/cups/scheduler.sh), never the
# machine's: CUPS_SERVER names its socket, `sudo` runs its command as it stands (the test is
# root already), and /run/lcd-panel is a scratch folder, which must come out as the packages'
# tmpfiles.d entry makes the real one. What a first-run line's comment says it does is checked
# after it (see check_line).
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

# Each line of a marked block, as KIND<TAB>BLOCK<TAB>LINE: KIND is the marker's first word
# ("quick" or "first"), BLOCK the block's number.
mapfile -t entries < <(awk '
    /^<!-- (quick start|first run): tests\/readme_test.sh / { kind = $2; marked = 1; next }
    marked && /^```sh$/ { inside = 1; marked = 0; blocks++; next }
    inside && /^```$/ { inside = 0; next }
    inside { print kind "\t" blocks "\t" $0 }
' "$source/README.md")
quick_lines=0
first_lines=0
for entry in "${entries[@]}"; do
    case ${entry%%$'\t'*} in
    quick) quick_lines=$((quick_lines + 1)) ;;
    first) first_lines=$((first_lines + 1)) ;;
    esac
done
((quick_lines >= 3)) || fail "README.md: no quick start block found after its marker"
((first_lines >= 5)) || fail "README.md: no first run blocks found after their markers"

work=$(mktemp -d)
group=
kept=()
cleanup() {
    local pid
    [[ -z $group ]] || kill -KILL -- "-$group" 2>/dev/null || true
    for pid in "${kept[@]}"; do
        kill -KILL -- "-$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT
root=$work/root
home=$work/home
mkdir -p "$root/build/cups" "$home" "$work/bin" "$work/run"
for entry in "$source"/* "$source"/.[!.]*; do
    name=${entry##*/}
    [[ -e $entry && $name != build* && $name != .git ]] || continue
    ln -s "$entry" "$root/$name"
done
ln -s "$build/lcd-panel" "$root/build/lcd-panel"
ln -s "$build/write-status" "$root/build/write-status"
writer_built=false
if [[ -x $build/cups/lcd-panel-cups ]]; then
    writer_built=true
    ln -s "$build/cups/lcd-panel-cups" "$root/build/cups/lcd-panel-cups"
fi
# The test is root wherever the first run's lines run: sudo runs them as they stand.
printf '#!/bin/sh\nexec "$@"\n' >"$work/bin/sudo"
chmod 755 "$work/bin/sudo"

labels=('---------------------사용자     ' '---------------------남은 용지  '
    '---------------------남은 잉크  ' '---------------------대기 명수  '
    '---------------------현재 상태  ')
# The panel of the record INK PAPER WAITING STATE USER, as the panel shows it.
panel_of() {
    printf '%s\n' "${labels[0]}$5" "${labels[1]}$2" "${labels[2]}$1" "${labels[3]}$3" \
        "${labels[4]}$4"
}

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

# The first whole panel in the output, its five lines.
first_panel_in() {
    sed -n '/사용자/,/^$/p' "$1" | head -n 5
}

# Waits (at most 60 s) until the last whole panel in the output is EXPECTED, or the command
# has ended; true if it came. For a panel beside a writer started just before it, whose first
# record may come a panel late.
panel_came() {
    local output=$1 pid=$2 expected=$3 deadline=$((SECONDS + 60))
    while ((SECONDS < deadline)); do
        [[ $(last_panel_in "$output") == "$expected" ]] && return 0
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.2
    done
    return 1
}

# The last whole panel in the output, its five lines.
last_panel_in() {
    awk '/사용자/ { n = 0 } { line[++n] = $0 } n == 6 && $0 == "" {
        panel = line[1] "\n" line[2] "\n" line[3] "\n" line[4] "\n" line[5] }
        END { printf "%s", panel }' "$1"
}

# Waits (at most SECONDS) until process PID, a child, has ended; its status in `status`.
wait_bounded() {
    local pid=$1 tenths=$(($2 * 10))
    while running "$pid" && ((tenths-- > 0)); do
        sleep 0.1
    done
    status=0
    running "$pid" && return 1
    wait "$pid" || status=$?
}

# True while process PID runs: one that has ended but is not yet reaped does not.
running() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    stat=${stat##*) }
    [[ ${stat%% *} != Z ]]
}

# The status file in the quick start's folder, its items on one line.
status_record() {
    tr -s ' \n' '  ' <"$home/panel/print2LCD.txt" 2>/dev/null | sed 's/ $//'
}

# Waits (at most 15 s) until the status file holds RECORD; fails with WHY if it does not.
wait_record() {
    local record=$1 why=$2 tenths=150
    until [[ $(status_record) == "$record" ]]; do
        ((tenths-- > 0)) || fail "$why: the status file holds '$(status_record)', not '$record'"
        sleep 0.1
    done
}

# What a first-run line's comment says, held true once the line has run; OUTPUT is its
# standard output.
check_line() {
    local line=$1 output=$2
    case $line in
    'lpstat -e'*)
        grep -qx Test "$output" || fail "lpstat -e does not list Test: $(cat "$output")"
        ;;
    'sudo cupsenable Test'*)
        wait_record '-1 -1 0 3 -' "after cupsenable, Test is not idle and empty"
        ;;
    'sudo lpadmin -x Test'*)
        wait_record '-1 -1 0 0 -' "after lpadmin -x, the status is not unknown"
        ;;
    esac
}

# The first run's setting: a private scheduler, started with the first line that needs it.
first_ready=
first_run_setting() {
    [[ -z $first_ready ]] || return 0
    local why=
    if [[ $writer_built != true ]]; then
        why="lcd-panel-cups is not built"
    elif ((EUID != 0)); then
        why="not root"
    else
        local tool
        for tool in cupsd lp lpstat lpadmin cancel cupsenable cupsdisable; do
            PATH=$PATH:/usr/sbin:/sbin command -v "$tool" >/dev/null ||
                why="$tool is not installed (cups-daemon, cups-client)"
        done
        [[ -f /usr/share/cups/cupsd.conf.default ]] || why="cups-daemon is not installed"
    fi
    if [[ -n $why ]]; then
        first_ready=no
        echo "the first run's lines are not run here: $why"
        return 0
    fi
    # shellcheck source=tests/cups/scheduler.sh
    source "$source/tests/cups/scheduler.sh"
    cups_require
    cups_start
    # The scheduler's library owns the EXIT trap from here on.
    cups_at_exit cleanup
    first_ready=yes
}

# The folder the first run made in /run/lcd-panel's place, against the packages' entry.
check_status_folder() {
    local folder=$work/run/lcd-panel type path mode user group
    read -r type path mode user group _ < <(grep -v '^#' "$source/packaging/lcd-panel.tmpfiles" |
        grep .)
    [[ $type == d && $path == /run/lcd-panel ]] ||
        fail "packaging/lcd-panel.tmpfiles: not the entry this test knows: $type $path"
    [[ -d $folder ]] || fail "the first run's lines made no /run/lcd-panel"
    [[ $(stat -c '%U %G' "$folder") == "$user $group" ]] ||
        fail "/run/lcd-panel by hand is $(stat -c '%U:%G' "$folder"), not $user:$group"
    (($((8#$(stat -c %a "$folder"))) == $((8#$mode)))) ||
        fail "/run/lcd-panel by hand has mode $(stat -c %a "$folder"), not $mode"
}

# Interrupts the lines left running in the block that ends, as a user would; each must end as
# an interrupted program does.
end_kept() {
    local pid status
    for pid in "${kept[@]}"; do
        kill -INT -- "-$pid" 2>/dev/null || true
        wait_bounded "$pid" 15 ||
            fail "a line left running did not end within 15 s of Ctrl-C:"$'\n'"$(
                cat "$work/kept.$pid")"
        ((status == 130 || status == 0)) ||
            fail "status $status after Ctrl-C of a line left running:"$'\n'"$(cat "$work/kept.$pid")"
    done
    kept=()
}

ran=0
quick_panels=0
first_panels=0
made_status_folder=false
block=
for entry in "${entries[@]}"; do
    kind=${entry%%$'\t'*}
    rest=${entry#*$'\t'}
    line_block=${rest%%$'\t'*}
    line=${rest#*$'\t'}
    if [[ $line_block != "$block" ]]; then
        end_kept
        block=$line_block
    fi
    environment=(HOME="$home")
    if [[ $kind == quick ]]; then
        case $line in
        'sudo apt-get '* | 'cmake --workflow '*)
            echo "not run here (it installs packages, or runs this suite): $line"
            continue
            ;;
        esac
    else
        first_run_setting
        if [[ $first_ready != yes ]]; then
            echo "not run here: $line"
            continue
        fi
        if [[ $line == */run/lcd-panel* ]]; then
            made_status_folder=true
            line=${line//\/run\/lcd-panel/$work/run/lcd-panel}
        fi
        environment+=(PATH="$work/bin:$PATH" CUPS_SERVER="$CUPS_SOCKET")
    fi
    echo "running: $line"
    output=$work/output.$ran
    # Job control puts each line in a process group of its own, as a terminal would, so that
    # the interrupt reaches all it started.
    set -m
    (cd "$root" && exec env "${environment[@]}" bash -c "$line" >"$output" 2>"$output.err" \
        </dev/null) &
    pid=$!
    set +m
    if [[ $line == *'leave it running'* ]]; then
        kept+=("$pid")
        ln -s "$output.err" "$work/kept.$pid"
        ran=$((ran + 1))
        continue
    fi
    group=$pid
    if [[ $line == *Ctrl-C* ]]; then
        panel_shown "$output" "$pid" ||
            fail "no panel from: $line"$'\n'"$(cat "$output" "$output.err")"
        if [[ $line == *build/lcd-panel\"* ]]; then
            if [[ $kind == quick ]]; then
                # The record the quick start wrote, from the first panel on.
                expected=$(panel_of 80 120 3 1 guest)
                [[ $(first_panel_in "$output") == "$expected" ]] ||
                    fail $'the panel is not the record the quick start wrote:\n'"$(
                        first_panel_in "$output")"
                quick_panels=$((quick_panels + 1))
            else
                # The stopped queue and its one job, whose owner runs both the job and the
                # writer, and so is shown it.
                expected=$(panel_of -1 -1 1 5 "$(id -un)")
                panel_came "$output" "$pid" "$expected" ||
                    fail $'the panel never showed the stopped queue:\n'"$(
                        last_panel_in "$output")"$'\n'"$(cat "$output.err")"
                first_panels=$((first_panels + 1))
            fi
        fi
        kill -INT -- "-$pid" 2>/dev/null || true
        status=0
        wait "$pid" || status=$?
        # Ended by the interrupt: 130 from a shell, or the default action of SIGINT.
        ((status == 130 || status == 0)) ||
            fail "status $status after Ctrl-C: $line"$'\n'"$(cat "$output.err")"
    else
        wait_bounded "$pid" 120 || fail "still running after 120 s: $line"
        ((status == 0)) || fail "status $status: $line"$'\n'"$(cat "$output.err")"
        [[ $kind == quick ]] || check_line "$line" "$output"
    fi
    group=
    ran=$((ran + 1))
done
end_kept
((ran >= 3)) || fail "only $ran of the README's lines were run"
((quick_panels == 1)) || fail "the quick start has $quick_panels lines that start the panel"
if [[ $first_ready == yes ]]; then
    ((first_panels == 1)) || fail "the first run has $first_panels lines that start the panel"
    [[ $made_status_folder == true ]] || fail "no first-run line makes /run/lcd-panel"
    check_status_folder
    # Stopped by the interrupt, the writer left the record for an unknown status.
    [[ $(status_record) == '-1 -1 0 0 -' ]] ||
        fail "the writer left '$(status_record)', not the unknown status"
fi
