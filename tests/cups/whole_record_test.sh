#!/usr/bin/env bash
# A reader that reads print2LCD.txt in a tight loop while lcd-panel-cups replaces it hundreds
# of times sees nothing but whole records. Many writers share one folder and one queue that is
# stopped and started again several times a second, so that each of them writes at nearly
# every poll, in the same folder at once.
# Usage: whole_record_test.sh LCD_PANEL_CUPS
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/writer.sh"
writer_tests_begin "$1"
writers=${WHOLE_RECORD_WRITERS:-20}
seconds=${WHOLE_RECORD_SECONDS:-25}

cups_add_queue Flip
folder=$(cups_scratch Shared)
# Started across a second, so that their polls, and their writes, are spread over it.
for ((i = 0; i < writers; i++)); do
    writer_start_in "Writer$i" "$folder" "$WRITER" -h "$CUPS_ADDRESS" Flip
    sleep "$(printf '0.%03d' $((1000 / writers)))"
done
file=$folder/print2LCD.txt
for ((tenths = 0; tenths < 100; tenths++)); do
    [[ -f $file ]] && break
    sleep 0.1
done

flip() {
    while :; do
        cups_admin cupsdisable Flip
        sleep 0.1
        cups_admin cupsenable Flip
        sleep 0.1
    done
}
flip &
flipper=$!
cups_at_exit "kill $flipper 2>/dev/null"

idle=$(printf -- '-1\n-1\n0\n3\n-\n')$'\n'
stopped=$(printf -- '-1\n-1\n0\n5\n-\n')$'\n'
unknown=$(printf -- '-1\n-1\n0\n0\n-\n')$'\n'
read -r reads changes bad missing < <(perl "$here/whole-reader" "$file" "$seconds" "$idle" "$stopped" "$unknown")
kill "$flipper"
{ wait "$flipper"; } 2>/dev/null || true
echo "$reads reads, $changes replacements seen, $bad not whole, $missing without a file"
((bad == 0)) || fail "$bad reads were not a whole record"
((missing == 0)) || fail "$missing reads found no file"
# Far fewer than the writers make, but enough to show that the reads met many replacements.
((changes >= 100)) || fail "only $changes replacements seen: the test did not drive the writers"

for ((i = 0; i < writers; i++)); do
    writer_stop "Writer$i" TERM
    ((writer_status == 0)) || fail "Writer$i exited $writer_status"$'\n'"$(writer_report "Writer$i")"
done
left=$(ls -A "$folder")
[[ $left == print2LCD.txt ]] || fail "left in the folder: $left"
echo "all cases passed"
