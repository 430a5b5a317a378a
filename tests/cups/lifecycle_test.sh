#!/usr/bin/env bash
# lcd-panel-cups's life against a real queue: SIGTERM and SIGINT end it with exit status 0 and
# the record for an unknown status in the file (and no temporary file left); a print2LCD.txt
# that becomes a folder or a link to one while it runs ends it at its next poll, while the
# status stays the same, with exit status 1 and one line on standard error, the folder
# untouched; and the file is replaced only when the record changes, never while the status
# stays the same. Side by side on one scheduler. (tests/cups/faults_test.sh holds the rest of
# what may happen to the file, its folder and the writer.)
# Usage: lifecycle_test.sh LCD_PANEL_CUPS
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/writer.sh"
writer_tests_begin "$1"
alice='-1 -1 1 4 alice'

watch() {
    cups_add_queue "$1"
    writer_start "$1" -h "$CUPS_ADDRESS" "$1"
}

# Only the status file is left in the folder: no temporary file.
only_the_file() {
    local left
    left=$(cd "$(writer_folder "$1")" && ls -A)
    [[ $left == print2LCD.txt ]] || fail "$1 left in its folder: $left"
}

# The file's identity and times: a replacement by rename changes the inode, a rewrite the
# modification time.
identity() {
    stat -c '%i %y %z' "$(writer_folder "$1")/print2LCD.txt"
}

for signal in TERM INT; do
    cups_add_queue "$signal"
    cups_hold "$signal"
    cups_print "$signal" alice >/dev/null
    writer_start "$signal" -h "$CUPS_ADDRESS" "$signal"
done
watch BecomesFolder
watch BecomesLink
watch Still

for signal in TERM INT; do
    expect_record "$signal" "$alice"
done
expect_record BecomesFolder '-1 -1 0 3 -'
expect_record BecomesLink '-1 -1 0 3 -'
expect_record Still '-1 -1 0 3 -'
before=$(identity Still)

for signal in TERM INT; do
    writer_stop "$signal" "$signal"
    ((writer_status == 0)) ||
        fail "SIG$signal: exit status $writer_status"$'\n'"$(writer_report "$signal")"
    expect_record "$signal" "$UNKNOWN" 0
    only_the_file "$signal"
    [[ ! -s $CUPS_DIR/work/$signal.stdout ]] || fail "SIG$signal: it wrote to stdout"
    (($(stderr_lines "$signal") == 0)) || fail "SIG$signal: $(writer_report "$signal")"
done

# The folder or link is seen at the next poll: the file is looked at every poll, not only when
# the record changes.
folder=$(writer_folder BecomesFolder)
rm "$folder/print2LCD.txt"
mkdir "$folder/print2LCD.txt"
touch "$folder/print2LCD.txt/inside"
folder=$(writer_folder BecomesLink)
mkdir "$CUPS_DIR/work/elsewhere"
ln -sfn "$CUPS_DIR/work/elsewhere" "$folder/print2LCD.txt"
for name in BecomesFolder BecomesLink; do
    writer_wait "$name" 3
    ((writer_status == 1)) || fail "$name: exit status $writer_status, not 1"$'\n'"$(writer_report "$name")"
    (($(stderr_lines "$name") == 1)) || fail "$name: not one line on stderr"$'\n'"$(writer_report "$name")"
done
[[ -d $(writer_folder BecomesFolder)/print2LCD.txt && -e $(writer_folder BecomesFolder)/print2LCD.txt/inside ]] ||
    fail "the folder in the file's place was changed"
[[ -L $(writer_folder BecomesLink)/print2LCD.txt ]] || fail "the link in the file's place was changed"
[[ -z $(ls -A "$CUPS_DIR/work/elsewhere") ]] || fail "something was written through the link"

# Several polls with the same status: the same file, not rewritten.
sleep 4
[[ $(identity Still) == "$before" ]] ||
    fail "the file was replaced while the status stayed: $before, now $(identity Still)"
only_the_file Still
cups_disable Still
expect_record Still '-1 -1 0 5 -'
[[ $(identity Still) != "$before" ]] || fail "a new record did not replace the file"
only_the_file Still
echo "all cases passed"
