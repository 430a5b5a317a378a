#!/usr/bin/env bash
# lcd-panel-cups under the faults of its surroundings, against a real queue, one row of the
# table each: every stop signal ends it with the record for an unknown status and exit status
# 0, within 2 s; where that record cannot be written (a full disk) the file goes, and it ends
# with 1; its file deleted, replaced by a link, a FIFO, a forged record or a copy is put back
# while the status stays, and nothing is written through the link; its folder removed or moved
# away, with a new one made in its place, ends it with 1 and one line; a temporary file left by
# a crash is gone after the next start, and nothing else of that look is touched; a standard
# error nobody reads never holds up a record or the stop, and the messages it could not take
# are counted in the next one it takes; and a writer started with standard error closed sends
# its messages nowhere, least of all into the scheduler's connection.
# Usage: faults_test.sh LCD_PANEL_CUPS
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/writer.sh"
writer_tests_begin "$1"
steady='-1 -1 0 3 -'
alice='-1 -1 1 4 alice'

# How soon a stop signal must end the writer (the poll is bounded), and how soon a fault to the
# file or its folder must be answered: at the next poll, which begins within a second.
stop_bound_ms=2000
back_bound_ms=3000

# name          fault          what must follow
table='
TERM            signal         stops-clean
INT             signal         stops-clean
HUP             signal         stops-clean
QUIT            signal         stops-clean
USR1            signal         stops-clean
USR2            signal         stops-clean
ALRM            signal         stops-clean
FullDisk        full-disk      stops-removing
Deleted         delete         put-back
Link            link           put-back
Fifo            fifo           put-back
Forged          forge          put-back
Copied          copy           put-back
FolderRemade    remake-folder  ends-once
FolderMoved     move-folder    ends-once
StaleTemp       stale-temp     stale-gone
StderrFull      stderr-full    keeps-going
StderrClosed    stderr-closed  keeps-going
'

now_ms() {
    date +%s%3N
}

file_of() {
    echo "$(writer_folder "$1")/print2LCD.txt"
}

# Waits, from the moment SINCE (ms), at most LIMIT ms for the writer NAME to end; sets
# writer_status.
ends_within() {
    local name=$1 limit=$2 since=$3 pid=${writer_pids[$1]}
    while cups_running "$pid"; do
        (($(now_ms) - since <= limit)) ||
            fail "$name: still running $((limit / 1000)) s after the fault"$'\n'"$(writer_report "$name")"
        sleep 0.05
    done
    writer_status=0
    wait "$pid" || writer_status=$?
    unset "writer_pids[$name]"
}

# Waits, from SINCE, at most LIMIT ms until the writer's file is a regular file of its own
# holding RECORD, and CHECK (a command, may be empty) holds too.
back_within() {
    local name=$1 record=$2 limit=$3 since=$4 check=${5:-true} file
    file=$(file_of "$name")
    until [[ -f $file && ! -L $file ]] && holds_record "$name" "$record" && eval "$check"; do
        (($(now_ms) - since <= limit)) ||
            fail "$name: not put back within $((limit / 1000)) s"$'\n'"$(writer_report "$name")"
        sleep 0.05
    done
    cups_running "${writer_pids[$name]}" || fail "$name: the writer ended"$'\n'"$(writer_report "$name")"
}

lines_are() {
    local name=$1 count=$2
    (($(stderr_lines "$name") == count)) ||
        fail "$name: not $count lines on stderr"$'\n'"$(writer_report "$name")"
}

# Nothing but the status file in the folder (and what the row put there itself): no temporary
# file of the writer's.
no_temporary() {
    local left
    left=$(cd "$(writer_folder "$1")" && find . -maxdepth 1 -name '.print2LCD.txt.*')
    [[ -z $left ]] || fail "$1 left a temporary file: $left"
}

# What a FIFO holds now, read without waiting for more than SECONDS for a whole line.
fifo_read() {
    perl -e '
        use Fcntl;
        use Time::HiRes qw(sleep time);
        sysopen(my $f, $ARGV[0], O_RDONLY | O_NONBLOCK) or die "cannot open $ARGV[0]: $!";
        my ($all, $end) = ("", time + $ARGV[1]);
        for (;;) {
            my $got = sysread($f, my $bytes, 65536);
            if ($got) { $all .= $bytes; next }
            last if $all =~ /\n/ || time >= $end;
            sleep 0.05;
        }
        print $all' "$1" "$2"
}

# Fills a FIFO that something holds open for reading until it takes no byte more.
fifo_fill() {
    perl -e '
        use Fcntl;
        sysopen(my $f, $ARGV[0], O_WRONLY | O_NONBLOCK) or die "cannot open $ARGV[0]: $!";
        for my $size (4096, 1) { 1 while defined syswrite($f, "x" x $size) }' "$1"
}

# A relay in front of the scheduler that keeps every byte its clients send in CAPTURE; sets
# relay_port.
start_relay() {
    perl -e '
        use strict;
        use warnings;
        use IO::Select;
        use IO::Socket::INET;
        my ($target, $capture) = @ARGV;
        my $listener = IO::Socket::INET->new(LocalAddr => "127.0.0.1", LocalPort => 0,
            Proto => "tcp", Listen => 16) or die "relay: cannot listen: $!\n";
        $| = 1;
        print $listener->sockport, "\n";
        close STDOUT;
        open(my $log, ">>", $capture) or die "relay: $capture: $!\n";
        $log->autoflush(1);
        my $select = IO::Select->new($listener);
        my (%other, %client);
        my $end = time + 120;
        while (time < $end) {
            for my $ready ($select->can_read(1)) {
                if ($ready == $listener) {
                    my $from = $listener->accept or next;
                    my $to = IO::Socket::INET->new(PeerAddr => $target, Proto => "tcp")
                        or do { close $from; next };
                    @other{$from, $to} = ($to, $from);
                    $client{$from} = 1;
                    $select->add($from, $to);
                    next;
                }
                my $peer = $other{$ready};
                my $bytes;
                if (!sysread($ready, $bytes, 65536)) {
                    for my $side ($ready, $peer) {
                        $select->remove($side);
                        delete $other{$side};
                        delete $client{$side};
                        close $side;
                    }
                    next;
                }
                print $log $bytes if $client{$ready};
                syswrite($peer, $bytes);
            }
        }' "$CUPS_ADDRESS" "$1" >"$1.port" &
    cups_at_exit "kill $!"
    local tenths
    for ((tenths = 0; tenths < 100; tenths++)); do
        [[ -s $1.port ]] && break
        sleep 0.1
    done
    relay_port=$(cat "$1.port")
    [[ -n $relay_port ]] || fail "the relay did not start"
}

# The queue of NAME deleted and made again, each time waited for on the record.
toggle_queue() {
    cups_delete_queue "$1"
    expect_record "$1" "$UNKNOWN" 10
    cups_add_queue "$1"
    expect_record "$1" "$steady" 10
}

# --- Before each writer starts: what its row needs in place.
prepare() {
    local name=$1 fault=$2 folder
    cups_add_queue "$name"
    case $fault in
    signal)
        cups_hold "$name"
        cups_print "$name" alice >/dev/null
        ;;
    full-disk)
        folder=$(cups_scratch "$name")
        mount -t tmpfs -o size=256k,mode=755 lcd-faults "$folder" ||
            fail "$name: cannot mount a tmpfs on $folder"
        cups_at_exit "umount -l '$folder'"
        ;;
    stale-temp)
        folder=$(cups_scratch "$name")
        mkdir "$CUPS_DIR/work/$name.aside"
        echo kept >"$CUPS_DIR/work/$name.aside/target"
        echo 80 >"$folder/.print2LCD.txt.Ab3dE9"
        # Alike, but not what the writer makes: none of them goes.
        touch "$folder/.print2LCD.txt.Ab3dE" "$folder/.print2LCD.txt.Ab3dE99" \
            "$folder/.print2LCD.txt.Ab-dE9" "$folder/print2LCD.txt.Ab3dE9"
        ln -s "$CUPS_DIR/work/$name.aside/target" "$folder/.print2LCD.txt.Link00"
        mkdir "$folder/.print2LCD.txt.Dir000"
        ;;
    stderr-full)
        mkfifo "$CUPS_DIR/work/$name.fifo"
        # Held open for reading by the test, never read until the row says so.
        # shellcheck disable=SC2034 # held, never used
        exec {stderr_hold}<>"$CUPS_DIR/work/$name.fifo"
        fifo_fill "$CUPS_DIR/work/$name.fifo"
        ;;
    stderr-closed)
        cups_delete_queue "$name"
        start_relay "$CUPS_DIR/work/$name.sent"
        ;;
    esac
}

start() {
    local name=$1 fault=$2
    case $fault in
    stderr-full)
        # shellcheck disable=SC2016 # expanded by the shell that becomes the writer
        writer_start_in "$name" "$(cups_scratch "$name")" bash -c 'exec 2>"$0" && exec "$@"' \
            "$CUPS_DIR/work/$name.fifo" "$WRITER" -h "$CUPS_ADDRESS" "$name"
        ;;
    stderr-closed)
        # shellcheck disable=SC2016 # expanded by the shell that becomes the writer
        writer_start_in "$name" "$(cups_scratch "$name")" bash -c 'exec 2>&- && exec "$@"' closed \
            "$WRITER" -h "127.0.0.1:$relay_port" "$name"
        ;;
    *) writer_start "$name" -h "$CUPS_ADDRESS" "$name" ;;
    esac
}

first_record() {
    case $2 in
    signal) expect_record "$1" "$alice" 15 ;;
    stderr-closed) expect_record "$1" "$UNKNOWN" 15 ;;
    *) expect_record "$1" "$steady" 15 ;;
    esac
}

# --- The fault, and what must follow it.
run_row() {
    local name=$1 fault=$2 follows=$3 folder file since inode
    folder=$(writer_folder "$name")
    file=$(file_of "$name")
    since=$(now_ms)
    case $fault in
    signal)
        since=$(now_ms)
        kill -"$name" "${writer_pids[$name]}"
        ;;
    full-disk)
        head -c 1M /dev/zero >"$folder/filler" 2>/dev/null || true
        ! (echo x >"$folder/probe") 2>/dev/null || fail "$name: the tmpfs is not full"
        since=$(now_ms)
        kill -TERM "${writer_pids[$name]}"
        ;;
    delete) rm "$file" ;;
    link)
        echo decoy >"$CUPS_DIR/work/$name.decoy"
        ln -sfn "$CUPS_DIR/work/$name.decoy" "$file"
        ;;
    fifo) rm "$file" && mkfifo "$file" ;;
    forge) printf '1\n2\n3\n4\nmallory\n' >"$file" ;;
    copy)
        cp "$file" "$folder/copy"
        inode=$(stat -c %i "$folder/copy")
        mv -f "$folder/copy" "$file"
        ;;
    remake-folder) rm -r "$folder" && mkdir "$folder" ;;
    move-folder) mv "$folder" "$folder.moved" && mkdir "$folder" ;;
    stale-temp | stderr-full | stderr-closed) ;;
    esac

    case $follows in
    stops-clean)
        ends_within "$name" "$stop_bound_ms" "$since"
        ((writer_status == 0)) || fail "SIG$name: exit status $writer_status"$'\n'"$(writer_report "$name")"
        holds_record "$name" "$UNKNOWN" || fail "SIG$name: not the unknown record"$'\n'"$(writer_report "$name")"
        lines_are "$name" 0
        no_temporary "$name"
        ;;
    stops-removing)
        ends_within "$name" "$stop_bound_ms" "$since"
        ((writer_status == 1)) || fail "$name: exit status $writer_status, not 1"$'\n'"$(writer_report "$name")"
        [[ ! -e $file && ! -L $file ]] || fail "$name: a record was left"$'\n'"$(writer_report "$name")"
        lines_are "$name" 1
        no_temporary "$name"
        ;;
    put-back)
        case $fault in
        copy) back_within "$name" "$steady" "$back_bound_ms" "$since" \
            "[[ \$(stat -c %i '$file') != $inode ]]" ;;
        *) back_within "$name" "$steady" "$back_bound_ms" "$since" ;;
        esac
        lines_are "$name" 1
        if [[ $fault == link ]]; then
            [[ -f $CUPS_DIR/work/$name.decoy && ! -L $CUPS_DIR/work/$name.decoy &&
                $(cat "$CUPS_DIR/work/$name.decoy") == decoy ]] ||
                fail "$name: something was written through the link"
        fi
        no_temporary "$name"
        ;;
    ends-once)
        ends_within "$name" "$back_bound_ms" "$since"
        ((writer_status == 1)) || fail "$name: exit status $writer_status, not 1"$'\n'"$(writer_report "$name")"
        lines_are "$name" 1
        [[ -z $(ls -A "$folder") ]] || fail "$name: something was written in the new folder: $(ls -A "$folder")"
        if [[ $fault == move-folder ]]; then
            # A panel left in the folder moved away shows no stale status either.
            [[ $(cat "$folder.moved/print2LCD.txt") == "$(record_bytes "$UNKNOWN")" ]] ||
                fail "$name: the folder moved away holds: $(cat "$folder.moved/print2LCD.txt")"
        fi
        ;;
    stale-gone)
        [[ ! -e $folder/.print2LCD.txt.Ab3dE9 ]] || fail "$name: the stale temporary file is still there"
        local kept
        for kept in .print2LCD.txt.Ab3dE .print2LCD.txt.Ab3dE99 .print2LCD.txt.Ab-dE9 \
            print2LCD.txt.Ab3dE9 .print2LCD.txt.Link00 .print2LCD.txt.Dir000; do
            [[ -e $folder/$kept || -L $folder/$kept ]] || fail "$name: $kept was removed"
        done
        [[ $(cat "$CUPS_DIR/work/$name.aside/target") == kept ]] ||
            fail "$name: what the link leads to was touched"
        ;;
    keeps-going)
        if [[ $fault == stderr-full ]]; then
            keeps_going_with_full_stderr "$name"
        else
            keeps_going_with_closed_stderr "$name"
        fi
        since=$(now_ms)
        kill -TERM "${writer_pids[$name]}"
        ends_within "$name" "$stop_bound_ms" "$since"
        ((writer_status == 0)) || fail "$name: exit status $writer_status"$'\n'"$(writer_report "$name")"
        holds_record "$name" "$UNKNOWN" || fail "$name: not the unknown record"$'\n'"$(writer_report "$name")"
        ;;
    esac
    echo "ok $name: $fault, $follows"
}

# Outages while nobody reads: each followed on the file. Then one line read: the messages it
# could not take counted in it; then the pipe filled again for the stop.
keeps_going_with_full_stderr() {
    local name=$1 fifo=$CUPS_DIR/work/$1.fifo said
    for _ in 1 2 3 4; do
        toggle_queue "$name"
    done
    fifo_read "$fifo" 0 >/dev/null
    cups_delete_queue "$name"
    expect_record "$name" "$UNKNOWN" 10
    said=$(fifo_read "$fifo" 5)
    [[ $said == "lcd-panel-cups: "*"(8 messages dropped)" ]] ||
        fail "$name: the line after 8 dropped said: $said"
    fifo_fill "$fifo"
    cups_add_queue "$name"
    expect_record "$name" "$steady" 10
    lines_are "$name" 0
}

# Its messages (the queue missing, then back, then missing and back again) go nowhere: not
# into the connection to the scheduler, which the relay keeps every byte of.
keeps_going_with_closed_stderr() {
    local name=$1 sent=$CUPS_DIR/work/$1.sent
    cups_add_queue "$name"
    expect_record "$name" "$steady" 10
    toggle_queue "$name"
    grep -aq 'POST /' "$sent" || fail "$name: nothing went through the relay"
    if grep -aq 'lcd-panel-cups' "$sent"; then
        fail "$name: its messages went to the scheduler:"$'\n'"$(grep -ao 'lcd-panel-cups[^[:cntrl:]]*' "$sent")"
    fi
    lines_are "$name" 0
}

rows=()
while read -r name fault follows; do
    [[ -n $name ]] || continue
    rows+=("$name $fault $follows")
done <<<"$table"

for row in "${rows[@]}"; do
    read -r name fault follows <<<"$row"
    prepare "$name" "$fault"
    start "$name" "$fault"
done
for row in "${rows[@]}"; do
    read -r name fault follows <<<"$row"
    first_record "$name" "$fault"
done
for row in "${rows[@]}"; do
    read -r name fault follows <<<"$row"
    run_row "$name" "$fault" "$follows"
done
echo "all cases passed"
