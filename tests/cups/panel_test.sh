#!/usr/bin/env bash
# End to end: lcd-panel-cups and the real lcd-panel in one folder, the panel's output through
# a pipe. After each change of the queue (a job held printing, released, the queue stopped),
# once the file holds the new record the panel shows the queue's state, owner and counts
# within two panels.
# Usage: panel_test.sh LCD_PANEL_CUPS LCD_PANEL
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/writer.sh"
writer_tests_begin "$1"
panel=$2

cups_add_queue Office
writer_start Office -h "$CUPS_ADDRESS" Office
# The panel writes into a pipe, read into a file.
shown=$CUPS_DIR/work/panels
mkfifo "$CUPS_DIR/work/Panel.stdout"
cat "$CUPS_DIR/work/Panel.stdout" >"$shown" &
cups_at_exit "kill $! 2>/dev/null"
writer_start_in Panel "$(writer_folder Office)" "$panel"

panel_count() {
    grep -c '현재 상태' "$shown" || true
}

# Panel NUMBER (from 1) as a record: ink, paper, waiting, state, user.
panel_record() {
    awk -v wanted="$1" '
        /사용자/ { user = $NF }
        /남은 용지/ { paper = $NF }
        /남은 잉크/ { ink = $NF }
        /대기 명수/ { waiting = $NF }
        /현재 상태/ { if (++count == wanted) { print ink, paper, waiting, $NF, user; exit } }
    ' "$shown"
}

# Waits until the panel has printed panel NUMBER, at most 10 s.
wait_for_panel() {
    local tenths=100
    while (($(panel_count) < $1)); do
        ((tenths-- > 0)) || fail "the panel printed $(panel_count) panels, not $1"$'\n'"$(tail -n 12 "$shown")"$'\n'"$(writer_report Panel)"
        sleep 0.1
    done
}

# Once the file holds RECORD, the second panel after that shows it.
expect_on_panel() {
    expect_record Office "$1"
    local now
    now=$(panel_count)
    wait_for_panel $((now + 2))
    [[ $(panel_record $((now + 2))) == "$1" ]] ||
        fail "the panel shows '$(panel_record $((now + 2)))', not '$1'"$'\n'"$(tail -n 18 "$shown")"
}

expect_on_panel '-1 -1 0 3 -'
cups_hold Office
cups_print Office alice >/dev/null
cups_print Office bob >/dev/null
expect_on_panel '-1 -1 2 4 alice'
cups_release Office
expect_on_panel '-1 -1 0 3 -'
cups_disable Office
expect_on_panel '-1 -1 0 5 -'
[[ ! -s $(writer_errors Panel) ]] || fail "the panel wrote to stderr:"$'\n'"$(writer_report Panel)"
(($(stderr_lines Office) == 0)) || fail "$(writer_report Office)"
echo "all cases passed"
