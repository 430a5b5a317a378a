#!/usr/bin/env bash
# lcd-panel-cups against one table of printers (tests/cups/printer-peer), each answering HTTP
# in a way printers and servers do in the field, well or badly, and against a name whose
# resolver never answers. Every peer gets a writer of its own, all side by side, and each row
# says what must follow:
#   right    the printer's status ("57 -1 1 4 alice") within 5 s of the writer's start, and
#            the same on every sample, every 0.1 s, over 4 s of further polls, which go on
#            (the peer sees its requests); nothing on standard error;
#   unknown  the record for an unknown status, and its one line on standard error, within
#            3.0 s of the writer's start (the writer's promise; a poll given up later fails
#            the row), then unknown on every sample over 4 s, and still that one line.
# In every row the writer's peak resident size stays small, no message says "Success" (an
# errno of 0 told as a reason), and SIGTERM, sent half a second after the writer began a
# connection (inside a poll, where polls make a connection each), ends the writer within
# 2.0 s with exit status 0, the unknown record in the file, and no further message.
# Usage: peers_test.sh LCD_PANEL_CUPS
set -euo pipefail
export LC_ALL=C
here=$(cd "$(dirname "$0")" && pwd)
writer=$1
command -v perl >/dev/null || { echo "perl is missing" >&2; exit 77; }

#  mode             record   lines  connections
#    lines: what standard error holds (- unchecked); connections: "one" for a single one
#    over every poll, "kept" when the connection outlives the polls once it serves them,
#    "each" when the writer must make one a poll.
table='
plain            right    0  one
chunked          right    0  one
close            right    0  each
http10           right    0  each
idle-close       right    0  each
after-end        right    0  each
upgrade426-once  right    -  kept
switch101        unknown  1  each
slow-headers     unknown  1  each
header-flood     unknown  1  each
silent           unknown  1  each
trickle          unknown  1  each
flood            unknown  1  each
slow-answer      unknown  1  each
moved            unknown  1  each
login            unknown  1  each
'
# What the one line must say, where the peer gave a reason of its own.
declare -A says=(
    [moved]='moved to ipp://127.0.0.1:1/elsewhere'
    [login]='needs a login'
)
# slow-answer answers each request 1.4 s after it: the printer's attributes come within the
# poll, but its job's owner (asked for next, as a job is queued) would come 2.8 s in, past the
# poll's time, so no poll ever has the whole status and the row is an unknown one.

right=$'57\n-1\n1\n4\nalice\n'
unknown=$'-1\n-1\n0\n0\n-\n'
# A working writer's peak is 8 MiB, and under AddressSanitizer 15 MiB (38 MiB against the flood
# of headers, its quarantine below included); one that took in a flood whole before parsing
# it would pass this within a second.
largest_kib=$((64 * 1024))

work=$(mktemp -d)
declare -a rows=()
cleanup() {
    local pid
    for pid in "${rows[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM HUP
trap 'exit 130' INT

# Only the peers: no client.conf, lpoptions or server of the machine's.
unset CUPS_SERVER CUPS_USER LPDEST PRINTER IPP_PORT CUPS_ENCRYPTION CUPS_GSSSERVICENAME \
    RES_OPTIONS LOCALDOMAIN HOSTALIASES
mkdir "$work/home" "$work/client"
export HOME=$work/home CUPS_SERVERROOT=$work/client
# AddressSanitizer keeps freed memory aside (its quarantine, 256 MiB) to catch a use after
# free. libcups joins a repeated header to the last by reallocating it a line at a time, so
# under a flood of headers the peak would count what was freed, not what the writer holds;
# a small quarantine still catches a use of what was just freed.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=1

# Waits without a process of its own: a read that times out on a pipe nobody writes.
mkfifo "$work/nap"
exec {nap_fd}<>"$work/nap"
nap() { read -rt "$1" -u "$nap_fd" || :; }
stamp() {
    local now=$EPOCHREALTIME
    now_us=$((10#${now/./}))
}
seconds_of() { printf -v shown '%d.%02d' $(($1 / 1000000)) $(($1 % 1000000 / 10000)); }

# Calls CHECK every 0.05 s until it holds or DEADLINE (in microseconds) is reached, and once
# more at the deadline; sets held_us to when it held.
wait_until() {
    local deadline=$1 check=$2 left
    while :; do
        stamp
        if "$check"; then
            held_us=$now_us
            return 0
        fi
        ((now_us < deadline)) || return 1
        left=$((deadline - now_us))
        ((left < 50000)) || left=50000
        printf -v left '0.%06d' "$left"
        nap "$left"
    done
}

# The rows' checks, on the row's own variables (row_dir, writer_pid, expected).
file_holds() {
    content=
    { IFS= read -r -d '' content <"$row_dir/folder/print2LCD.txt"; } 2>/dev/null || :
    [[ $content == "$1" ]]
}
holds_expected() { file_holds "$expected"; }
error_lines() {
    mapfile -t told <"$row_dir/stderr"
    lines_told=${#told[@]}
}
given_up() {
    file_holds "$unknown" || return 1
    error_lines
    ((lines_told >= 1))
}
running() {
    local stat
    { read -r stat <"/proc/$writer_pid/stat"; } 2>/dev/null || return 1
    stat=${stat##*) }
    [[ ${stat%% *} != Z ]]
}
ended() { ! running; }
count_lines() {
    local file=$1 line
    counted=0
    [[ -f $file ]] || return 0
    while IFS= read -r line; do
        if [[ -z ${2:-} || $line == *" $2" ]]; then
            counted=$((counted + 1))
        fi
    done <"$file"
}
connections() { count_lines "$row_dir/connections"; }
newer_connection() {
    connections
    ((counted > connections_before))
}
peak_kib() {
    local key value rest
    peak=0
    while read -r key value rest; do
        if [[ $key == VmHWM: ]]; then
            peak=$value
        fi
    done <"/proc/$writer_pid/status"
}

row_fail() {
    {
        echo "FAIL: $row: $*"
        echo "  file: $(od -An -c "$row_dir/folder/print2LCD.txt" 2>/dev/null | tr -s ' \n' ' ')"
        echo "  connections made: $(connections && echo "$counted")"
        echo "  standard error:"
        sed 's/^/    /' "$row_dir/stderr"
    } >"$row_dir/verdict"
    exit 1
}

# The checks common to every row on what the writer told.
check_messages() {
    local line
    error_lines
    for line in "${told[@]}"; do
        [[ $line == 'lcd-panel-cups: '* ]] || row_fail "a line not its own: $line"
        [[ $line != *Success* ]] || row_fail "a message tells success as a reason: $line"
    done
    [[ $want_lines == - ]] || ((lines_told == want_lines)) ||
        row_fail "$lines_told lines on standard error, not $want_lines"
    if [[ -n ${says[$row]:-} ]]; then
        [[ ${told[0]:-} == *"${says[$row]}"* ]] || row_fail "the message does not say '${says[$row]}'"
    fi
}

# The end common to every row: SIGTERM inside a poll, the writer gone within 2.0 s, cleanly.
check_stop() {
    local signalled status=0
    lines_before=$lines_told
    if [[ $connection_kind == each ]]; then
        connections
        connections_before=$counted
        stamp
        wait_until $((now_us + 3000000)) newer_connection || :
        nap 0.5
    fi
    kill -TERM "$writer_pid"
    stamp
    signalled=$now_us
    if ! wait_until $((signalled + 2000000)) ended; then
        kill -KILL "$writer_pid" 2>/dev/null || :
        row_fail "still running 2.0 s after SIGTERM"
    fi
    seconds_of $((held_us - signalled))
    stopped_in=$shown
    wait "$writer_pid" || status=$?
    writer_pid=
    ((status == 0)) || row_fail "exit status $status after SIGTERM"
    file_holds "$unknown" || row_fail "not the unknown record after SIGTERM"
    error_lines
    ((lines_told == lines_before)) || row_fail "told something on being stopped: ${told[-1]}"
    check_messages
}

# Starts the row's peer and sets peer_port; fails the row if it does not start within 10 s.
start_peer() {
    perl "$here/printer-peer" --log "$row_dir/connections" --requests "$row_dir/requests" \
        "$row" 60 >"$row_dir/port" 2>"$row_dir/peer.stderr" &
    peer_pid=$!
    local tenths
    for ((tenths = 0; tenths < 100; tenths++)); do
        [[ -s $row_dir/port ]] && break
        nap 0.1
    done
    read -r peer_port <"$row_dir/port" || :
    [[ -n $peer_port ]] || row_fail "the peer did not start: $(cat "$row_dir/peer.stderr")"
}

run_row() {
    row=$1 expected_kind=$2 want_lines=$3 connection_kind=$4
    row_dir=$work/$row
    mkdir -p "$row_dir/folder"
    : >"$row_dir/stderr"
    # The peer ends its connections with it on SIGTERM.
    trap 'kill -KILL ${writer_pid:-} 2>/dev/null || :; kill -TERM ${peer_pid:-} 2>/dev/null || :' EXIT
    trap 'exit 143' TERM
    start_peer
    local started
    stamp
    started=$now_us
    (cd "$row_dir/folder" && exec "$writer" "ipp://127.0.0.1:$peer_port/ipp/print") \
        </dev/null >/dev/null 2>"$row_dir/stderr" &
    writer_pid=$!
    if [[ $expected_kind == right ]]; then
        expected=$right
        wait_until $((started + 5000000)) holds_expected ||
            row_fail "not the printer's status within 5 s"
    else
        expected=$unknown
        wait_until $((started + 3000000)) given_up ||
            row_fail "not the unknown record and its message within 3.0 s of the start"
    fi
    seconds_of $((held_us - started))
    local reached=$shown polls_before tenths
    count_lines "$row_dir/requests" 0x000b
    polls_before=$counted
    # Over several more polls, on every sample.
    for ((tenths = 0; tenths < 40; tenths++)); do
        holds_expected || row_fail "the record changed, $((tenths / 10)).$((tenths % 10)) s after it was first seen"
        nap 0.1
    done
    if [[ $expected_kind == right ]]; then
        count_lines "$row_dir/requests" 0x000b
        ((counted - polls_before >= 3)) ||
            row_fail "$((counted - polls_before)) polls in 4 s after the status was first shown"
    fi
    if [[ $connection_kind == one ]]; then
        connections
        ((counted == 1)) || row_fail "$counted connections, not one kept for every poll"
    fi
    peak_kib
    ((peak < largest_kib)) || row_fail "the writer's peak resident size is $peak KiB"
    check_messages
    check_stop
    echo "ok $row: ${expected_kind} after $reached s, ended $stopped_in s after SIGTERM" \
        >"$row_dir/verdict"
    kill -TERM "$peer_pid" 2>/dev/null || :
    peer_pid=
}

# The name's resolver: a nameserver on a loopback address that takes every query and answers
# none, named by an /etc/resolv.conf of the writer's own mount namespace, where /etc/hosts and
# nsswitch.conf leave the name to it. Needs root and a mount namespace, else skipped.
resolver_row() {
    row=silent-resolver want_lines=- connection_kind=none
    row_dir=$work/$row
    mkdir -p "$row_dir/folder" "$row_dir/etc"
    : >"$row_dir/stderr"
    trap 'kill -KILL ${writer_pid:-} ${resolver_pid:-} 2>/dev/null || :' EXIT
    trap 'exit 143' TERM
    printf '127.0.0.1 localhost\n::1 localhost\n' >"$row_dir/etc/hosts"
    sed 's/^hosts:.*/hosts: files dns/' /etc/nsswitch.conf >"$row_dir/etc/nsswitch.conf"
    grep -q '^hosts:' "$row_dir/etc/nsswitch.conf" || echo 'hosts: files dns' >>"$row_dir/etc/nsswitch.conf"
    : >"$row_dir/etc/resolv.conf"
    # shellcheck disable=SC2016 # expanded by the namespace's shell
    local inside='
        for file in resolv.conf hosts nsswitch.conf; do
            mount --bind "$1/etc/$file" "/etc/$file" || exit 125
        done
        echo "$EPOCHREALTIME" >"$1/started"
        cd "$1/folder" && exec "${@:2}"'
    if ((EUID != 0)) || ! command -v unshare >/dev/null ||
        ! unshare -m bash -c "$inside" namespace "$row_dir" true 2>"$row_dir/probe.stderr"; then
        echo "skip $row: no private mount namespace with its own /etc/resolv.conf here" \
            "(needs root, unshare -m and mount --bind): $(cat "$row_dir/probe.stderr")" \
            >"$row_dir/verdict"
        exit 0
    fi
    perl -MIO::Socket::INET -MTime::HiRes=time -e '
        my ($log, $seconds) = @ARGV;
        my $socket;
        for my $try (1 .. 20) {
            my $address = join ".", 127, 53, 1 + int(rand 250), 1 + int(rand 250);
            $socket = IO::Socket::INET->new(LocalAddr => $address, LocalPort => 53,
                Proto => "udp") and last;
        }
        $socket or die "no loopback address free for a nameserver: $!\n";
        $| = 1;
        print $socket->sockhost, "\n";
        close STDOUT;
        open(my $queries, ">>", $log) or die "$log: $!\n";
        $queries->autoflush(1);
        $SIG{ALRM} = sub { exit 0 };
        alarm $seconds;
        while (defined $socket->recv(my $query, 4096)) {
            printf $queries "%.3f %d\n", time, length $query;
        }' "$row_dir/queries" 60 >"$row_dir/nameserver" 2>"$row_dir/resolver.stderr" &
    resolver_pid=$!
    local tenths nameserver=
    for ((tenths = 0; tenths < 100; tenths++)); do
        [[ -s $row_dir/nameserver ]] && break
        nap 0.1
    done
    read -r nameserver <"$row_dir/nameserver" || :
    if [[ -z $nameserver ]]; then
        echo "skip $row: $(cat "$row_dir/resolver.stderr")" >"$row_dir/verdict"
        exit 0
    fi
    printf 'nameserver %s\n' "$nameserver" >"$row_dir/etc/resolv.conf"
    rm -f "$row_dir/started"
    unshare -m bash -c "$inside" namespace "$row_dir" \
        "$writer" ipp://printer.lcd-panel.test:631/ipp/print </dev/null >/dev/null \
        2>"$row_dir/stderr" &
    writer_pid=$!
    local started_at=
    for ((tenths = 0; tenths < 500; tenths++)); do
        [[ -s $row_dir/started ]] && break
        nap 0.01
    done
    read -r started_at <"$row_dir/started" || row_fail "the writer's namespace was not made"
    local started=$((10#${started_at/./}))
    wait_until $((started + 3000000)) given_up ||
        row_fail "not the unknown record and its message within 3.0 s of the start"
    seconds_of $((held_us - started))
    local reached=$shown
    count_lines "$row_dir/queries"
    ((counted > 0)) || row_fail "the name was never asked of the nameserver: the row tests nothing"
    check_messages
    # Each poll waits on the lookup until its time is up, and the next begins at once: half a
    # second after the first gave up is inside the second.
    nap 0.5
    check_stop
    echo "ok $row: unknown after $reached s, ended $stopped_in s after SIGTERM" >"$row_dir/verdict"
}

while read -r mode record lines kind; do
    [[ -n $mode ]] || continue
    run_row "$mode" "$record" "$lines" "$kind" &
    rows+=($!)
done <<<"$table"
resolver_row &
rows+=($!)

failed=0
for pid in "${rows[@]}"; do
    wait "$pid" || failed=1
done
rows=()
for mode in $(awk 'NF { print $1 }' <<<"$table") silent-resolver; do
    if [[ -f $work/$mode/verdict ]]; then
        cat "$work/$mode/verdict"
    else
        echo "FAIL: $mode: the row ended without a verdict"
        failed=1
    fi
done
((failed == 0)) || exit 1
echo "all cases passed"
