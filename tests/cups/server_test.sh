#!/usr/bin/env bash
# lcd-panel-cups when the status cannot be had: the scheduler killed and started again, the
# queue deleted and made again, a queue that never existed, a server that takes the
# connection and never answers, a port where nothing listens. Each time the record for an
# unknown status ("-1 -1 0 0 -"), then the real status again once there is one; one line on
# standard error when it loses the status and one when it is back, not one a second; and a
# writer waiting on a silent server still ends at once, cleanly, on SIGTERM.
# Usage: server_test.sh LCD_PANEL_CUPS
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/writer.sh"
writer_tests_begin "$1"

# Lines written to standard error, each the program's own.
expect_lines() {
    local name=$1 count=$2 lines
    lines=$(stderr_lines "$name")
    ((lines == count)) || fail "$name wrote $lines lines to stderr, not $count"$'\n'"$(writer_report "$name")"
    if grep -qv '^lcd-panel-cups: ' "$(writer_errors "$name")"; then
        fail "$name wrote a line not its own"$'\n'"$(writer_report "$name")"
    fi
}

perl "$here/silent-server" 120 >"$CUPS_DIR/silent.port" &
silent_pid=$!
cups_at_exit "kill $silent_pid"
for ((tenths = 0; tenths < 100; tenths++)); do
    [[ -s $CUPS_DIR/silent.port ]] && break
    sleep 0.1
done
silent_port=$(cat "$CUPS_DIR/silent.port")
[[ -n $silent_port ]] || fail "the silent server did not start"
nothing_port=$(cups_free_port)

cups_add_queue Lost
cups_hold Lost
cups_print Lost alice >/dev/null
writer_start Lost -h "$CUPS_ADDRESS" Lost
cups_add_queue Deleted
writer_start Deleted -h "$CUPS_ADDRESS" Deleted
writer_start Never -h "$CUPS_ADDRESS" NeverMade
writer_start Silent -h "127.0.0.1:$silent_port" Lost
writer_start Nothing -h "127.0.0.1:$nothing_port" Lost

expect_record Lost '-1 -1 1 4 alice'
expect_record Deleted '-1 -1 0 3 -'
expect_record Never "$UNKNOWN"
expect_record Silent "$UNKNOWN"
expect_record Nothing "$UNKNOWN"
expect_lines Lost 0
expect_lines Deleted 0

cups_delete_queue Deleted
expect_record Deleted "$UNKNOWN"
sleep 3
expect_lines Deleted 1
cups_add_queue Deleted
expect_record Deleted '-1 -1 0 3 -'
sleep 2
expect_lines Deleted 2

# Each of these has been without a status for several polls by now.
keeps_record Never "$UNKNOWN" 1
expect_lines Never 1
keeps_record Silent "$UNKNOWN" 1
expect_lines Silent 1
keeps_record Nothing "$UNKNOWN" 1
expect_lines Nothing 1

cups_kill
expect_record Lost "$UNKNOWN"
keeps_record Lost "$UNKNOWN" 4
expect_lines Lost 1
cups_restart
# The job the scheduler was printing when it died is printed again.
expect_record Lost '-1 -1 1 4 alice'
sleep 2
expect_lines Lost 2
# Never lost the scheduler too, and found it again, still without its queue.
expect_record Never "$UNKNOWN"
expect_lines Never 3
expect_lines Silent 1
expect_lines Nothing 1


# A request may be waiting for its answer when the signal comes.
writer_stop Silent TERM 5
((writer_status == 0)) || fail "Silent exited $writer_status on SIGTERM"$'\n'"$(writer_report Silent)"
expect_record Silent "$UNKNOWN" 0
writer_stop Lost TERM 5
((writer_status == 0)) || fail "Lost exited $writer_status on SIGTERM"$'\n'"$(writer_report Lost)"
expect_record Lost "$UNKNOWN" 0
echo "all cases passed"
