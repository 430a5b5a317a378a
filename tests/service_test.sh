#!/usr/bin/env bash
# An installed unit, as one instance: systemd-analyze verify finds nothing in it (its manual
# page included); the offline security review rates its exposure no higher than the figure
# its comment states, and that figure within the unit's limit (0.5 for the panel's, 2.0 for
# the writer's, which needs the network); and its system-call filter lets through every
# call the installed program makes, and its address families every socket the program
# opens, so that the sandbox can never turn a cycle into an error that would go unseen.
# The writer is traced as the service runs it: as a user that is not root, in the group lp
# only, in a folder made as its tmpfiles.d entry makes it, under the unit's UMask, against a
# private scheduler (tests/cups/scheduler.sh) while a job prints and after the scheduler is
# gone, or against a port where nothing listens where no scheduler can be run; the file it
# leaves must be readable by a user of neither (the panel's).
# Usage: service_test.sh BUILD_DIR CROSSCOMPILING lcd-panel|lcd-panel-cups
set -euo pipefail
build=$1
crosscompiling=$2
name=${3:-lcd-panel}
command -v systemd-analyze >/dev/null || { echo "systemd-analyze is not installed" >&2; exit 77; }
prefix=$(mktemp -d)
tracer=
# A writer left running (the test failed while it ran) would keep the test's output open.
cleanup() {
    if [[ -n $tracer ]]; then
        pkill -KILL -P "$tracer" 2>/dev/null || true
        kill -KILL "$tracer" 2>/dev/null || true
        wait "$tracer" 2>/dev/null || true
    fi
    rm -rf "$prefix"
}
trap cleanup EXIT
fail() { echo "$1" >&2; exit 1; }

case $name in
lcd-panel) instance=tty2 limit=0.5 ;;
lcd-panel-cups) instance=Office limit=2.0 ;;
*) fail "no such unit: $name" ;;
esac
cmake --install "$build" --prefix "$prefix" >/dev/null
template=$prefix/lib/systemd/system/$name@.service
unit=$prefix/lib/systemd/system/$name@$instance.service
[[ -f $template ]] || fail "the install laid down no $name@.service"
ln -s "$name@.service" "$unit"

# verify also runs man on Documentation=, so it reads the page this install laid down.
found=$(MANPATH=$prefix/share/man systemd-analyze verify "$unit" 2>&1) ||
    fail $'systemd-analyze verify failed:\n'"$found"
[[ -z $found ]] || fail $'systemd-analyze verify found:\n'"$found"

review=$(systemd-analyze security --offline=true --no-pager "$unit" 2>&1) ||
    fail $'systemd-analyze security failed:\n'"$review"
level=$(sed -n "s/.*Overall exposure level for $name@$instance.service: \([0-9.]*\).*/\1/p" \
    <<<"$review")
[[ -n $level ]] || fail $'no exposure level:\n'"$review"
stated=$(sed -n 's/^# systemd-analyze security rates this unit \([0-9.]*\).*/\1/p' "$template")
[[ -n $stated ]] || fail "the unit's comment does not say how systemd-analyze security rates it"
awk -v stated="$stated" -v limit="$limit" 'BEGIN { exit !(stated <= limit) }' ||
    fail "the unit says its exposure is $stated, over $limit"
awk -v level="$level" -v stated="$stated" 'BEGIN { exit !(level <= stated) }' ||
    fail "exposure $level is over the $stated the unit states:"$'\n'"$(grep '✗' <<<"$review")"
echo "exposure $level"

# The calls a filter entry stands for: a set expanded through the sets it names, or a call.
expand() {
    local call
    if [[ $1 != @* ]]; then
        echo "$1"
        return
    fi
    systemd-analyze syscall-filter --no-pager "$1" </dev/null |
        sed -n '2,$s/^ *\([@a-z0-9_-]*\)$/\1/p' |
        while read -r call; do
            [[ -z $call ]] || expand "$call"
        done
}
# filter_sets '' gives the sets the filter allows, filter_sets '~' those it then denies.
filter_sets() {
    sed -n "s/^SystemCallFilter=$1\([^~]\)/\1/p" "$template" | tr ' ' '\n'
}
# The value of a setting of the unit's [Service] section.
setting() {
    sed -n "s/^$1=//p" "$template" | tail -n 1
}

program=$prefix/bin/$name
if [[ $crosscompiling == TRUE ]]; then
    echo "a program for another machine: its calls are not traced here"
    exit 0
elif ! command -v strace >/dev/null; then
    echo "strace is not installed: the filter is not checked against the program's calls"
    exit 0
elif readelf -dW "$program" 2>/dev/null | grep 'NEEDED.*lib[at]san' >/dev/null; then
    echo "a sanitizer's runtime makes calls of its own: the filter is checked on plain builds"
    exit 0
fi
for set in $(filter_sets ''); do expand "$set"; done | sort -u >"$prefix/allowed"
for set in $(filter_sets '~'); do expand "$set"; done | sort -u >"$prefix/denied"
[[ -s $prefix/allowed && -s $prefix/denied ]] || fail "no filter sets in the unit"
work=$prefix/work
mkdir "$work"

# The writer's record in the folder, as one line; empty while there is none.
record() {
    { tr '\n' ' ' <"$work/print2LCD.txt"; } 2>/dev/null || true
}
# Waits (15 s at most, for slow machines) until the record's state, its fourth item, is $1.
wait_state() {
    local tenths=150
    until [[ $(record) =~ ^[^\ ]+\ [^\ ]+\ [^\ ]+\ $1\  ]]; do
        ((tenths-- > 0)) ||
            fail "the writer's record never showed state $1: '$(record)' $(cat "$prefix/stderr")"
        sleep 0.1
    done
}

if [[ $name == lcd-panel ]]; then
    printf '80\n120\n3\n1\nguest\n' >"$work/print2LCD.txt"
    # Three cycles: start-up, the first reads and the pauses between them.
    (cd "$work" && timeout -s INT 2.5 strace -f -qq -o "$prefix/trace" "$program" >/dev/null) ||
        [[ $? -eq 124 ]] || fail "strace could not run the program"
else
    if ((EUID != 0)); then
        echo "the writer is traced as a user of its own, which needs root: not traced" >&2
        exit 77
    fi
    # The folder as the writer's tmpfiles.d entry makes it: not the writer's, writable by lp.
    read -r type _ mode owner group _ < <(grep -v '^#' "$prefix/lib/tmpfiles.d/$name.conf")
    [[ $type == d ]] || fail "the tmpfiles.d entry makes no folder"
    chmod 755 "$prefix"
    chown "$owner:$group" "$work"
    chmod "$mode" "$work"
    server=127.0.0.1:1
    scheduler=$(dirname "$0")/cups/scheduler.sh
    if [[ -f $scheduler ]] &&
        PATH=$PATH:/usr/sbin:/sbin command -v cupsd lpadmin lp >/dev/null; then
        # shellcheck source=cups/scheduler.sh
        source "$scheduler"
        cups_start
        cups_at_exit cleanup
        cups_add_queue Office
        cups_report Office 'ATTR: marker-levels=57,12'
        cups_hold Office
        cups_print Office guest >/dev/null
        cups_wait_state Office 4
        server=$CUPS_ADDRESS
    else
        echo "no private scheduler (cupsd is missing): traced against $server"
    fi
    # The service's identity, near enough: a user that owns nothing here, in the group lp.
    (cd "$work" && umask "$(setting UMask)" &&
        exec strace -f -qq -o "$prefix/trace" setpriv --reuid=nobody --regid=nogroup \
            --groups="$group" --inh-caps=-all "$program" -h "$server" Office) \
        2>"$prefix/stderr" &
    tracer=$!
    if [[ $server != 127.0.0.1:1 ]]; then
        wait_state 4
        cups_kill
    fi
    wait_state 0
    pkill -TERM -P "$tracer" || fail "the writer is not running: $(cat "$prefix/stderr")"
    status=0
    wait "$tracer" || status=$?
    tracer=
    [[ $status -eq 0 ]] || fail "the writer ended with $status on SIGTERM: $(cat "$prefix/stderr")"
    # Read as the panel reads it: a user that is neither the writer nor in its group.
    setpriv --reuid=61999 --regid=61999 --clear-groups cat "$work/print2LCD.txt" >/dev/null ||
        fail "under the unit's UMask the panel cannot read the file: $(ls -l "$work")"
fi

# Only what the program itself does, from its own start on: not what setpriv did first.
awk -v program="$program" 'index($0, "execve(\"" program "\"") { on = 1 } on' "$prefix/trace" \
    >"$prefix/own"
sed -n 's/^[0-9]* *\([a-z0-9_]*\)(.*/\1/p' "$prefix/own" | sort -u >"$prefix/calls"
[[ -s $prefix/calls ]] ||
    fail $'the trace does not show the program start:\n'"$(head "$prefix/trace")"
grep -qxE '(clock_)?nanosleep|rt_sigtimedwait' "$prefix/calls" ||
    fail $'the trace shows no pause:\n'"$(cat "$prefix/calls")"
if [[ $name == lcd-panel-cups ]]; then
    grep -qx connect "$prefix/calls" || fail "the trace shows no connection"
    grep -qxE 'rename(at2?)?' "$prefix/calls" || fail "the trace shows no file replaced"
fi
refused=$(comm -23 "$prefix/calls" <(comm -23 "$prefix/allowed" "$prefix/denied"))
[[ -z $refused ]] || fail $'the filter refuses calls the program makes:\n'"$refused"

# Every address family the program opens a socket of is one the unit allows.
families=$(setting RestrictAddressFamilies | tr ' ' '\n' | grep -vx none || true)
opened=$(grep -o 'socket(AF_[A-Z0-9]*' "$prefix/own" | sed 's/^socket(//' | sort -u || true)
refused=$(comm -23 <(echo "$opened") <(echo "$families" | sort -u) | grep . || true)
[[ -z $refused ]] || fail $'the unit refuses address families the program uses:\n'"$refused"
