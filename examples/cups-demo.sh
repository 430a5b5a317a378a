#!/usr/bin/env bash
# Shows lcd-panel-cups at work: a CUPS queue's status changes, and the panel shows each change.
# It builds lcd-panel and lcd-panel-cups alone, in a build folder of their own (build-demo),
# starts a private CUPS scheduler with one queue, Office, on a test backend, runs the writer and
# the panel in one scratch folder, and walks the queue through a few changes, a few seconds
# each, over and over: jobs printing and waiting, ink levels falling, paper running out, the
# queue stopped and started, the scheduler gone and back. Ctrl-C ends everything and removes
# everything. Works from any folder.
#
# Needs: root (the private scheduler and its backend must be root's); the Debian packages
# cups-daemon and cups-client (cupsd, lp, lpadmin, cupsenable...), and libcups2-dev to build
# the writer, besides what the build needs (cmake, g++, ninja-build or make).
#
# Nothing of the machine's own CUPS is read or touched: the scheduler runs from a scratch
# folder, on a domain socket and a free port of 127.0.0.1 of its own (never 631), with the
# stock policy but for one line: job owners are public, so that the writer, which runs as
# nobody in the group lp as the service runs as an account of its own, sees them. With the
# stock policy the panel would show "-" as the user (see RUNNING AS A SERVICE in
# lcd-panel-cups(1)). The panel runs as nobody too.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build-demo
export PATH=$PATH:/usr/sbin:/sbin

if ((EUID != 0)); then
    echo "cups-demo: run it as root (sudo $0): the private CUPS scheduler must be root's" >&2
    exit 1
fi
for tool in cupsd lp lpstat lpadmin cancel cupsenable cupsdisable setpriv; do
    if ! command -v "$tool" >/dev/null; then
        echo "cups-demo: $tool is missing; install cups-daemon and cups-client" >&2
        exit 1
    fi
done
if [[ ! -f /usr/include/cups/cups.h ]]; then
    echo "cups-demo: the libcups headers are missing; install libcups2-dev" >&2
    exit 1
fi

cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DLCD_PANEL_TESTS=OFF \
    -DLCD_PANEL_BENCH=OFF -DLCD_PANEL_CUPS=ON >/dev/null
cmake --build "$build" --target lcd-panel lcd-panel-cups >/dev/null

# shellcheck source=SCRIPTDIR/../tests/cups/scheduler.sh
source "$top/tests/cups/scheduler.sh"
cups_start # removes its scratch folder, and everything below, at exit

# The one change to the stock policy, as an administrator would make it in cupsd.conf.
public='JobPrivateValues job-name job-originating-host-name phone'
sed -i "s/^\([[:space:]]*\)JobPrivateValues default\$/\1$public/" "$CUPS_DIR/conf/cupsd.conf"
grep -q "^[[:space:]]*$public\$" "$CUPS_DIR/conf/cupsd.conf" ||
    cups_fail "the scheduler's cupsd.conf has no 'JobPrivateValues default' to change"
cups_restart
cups_add_queue Office

# The programs, where nobody may run them whatever the source tree's permissions; the folder
# the writer and the panel share, writable by the group lp, as /run/lcd-panel is.
programs=$(cups_scratch programs)
install -m 755 "$build/lcd-panel" "$build/cups/lcd-panel-cups" "$programs/"
folder=$(cups_scratch panel)
chgrp lp "$folder"
chmod 775 "$folder"

# The panel and the writer run in the background, and this script walks the queue through
# its changes in the foreground, so that the scheduler it stops and starts again is the one
# the library stops at exit. Ctrl-C ends the walk; the panel and the writer are then sent
# SIGTERM (the writer writes the unknown status as it ends), and then the scheduler, and the
# scratch folder is removed.
panel=
writer=
demo_cleanup() {
    local pid
    for pid in $panel $writer; do
        kill -TERM "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
}
cups_at_exit demo_cleanup
trap 'exit 130' INT TERM

say() {
    printf '\n>>> %s\n\n' "$*" >&2
}

# Black and Cyan toner at the levels given, and any STATE: lines, as the printer reports them
# while a job prints.
markers() {
    local black=$1 cyan=$2
    shift 2
    cups_report Office 'ATTR: marker-names=Black,Cyan' 'ATTR: marker-types=toner,toner' \
        'ATTR: marker-colors=#000000,#00FFFF' "ATTR: marker-levels=$black,$cyan" "$@"
}

# One pass through the changes; each is shown for a few seconds. The first pass starts before
# the printer has reported any level.
walk() {
    local scene=5 first second
    if (($1 == 1)); then
        say "Office is idle and empty: state 3, waiting 0, user -; ink and paper -1, as no levels are known yet"
    else
        say "Office is idle and empty: state 3, waiting 0, user -; the last ink level stays"
    fi
    pause $scene

    cups_hold Office
    markers 80 64
    first=$(cups_print Office kim demo)
    second=$(cups_print Office lee demo)
    cups_print Office 김철수 demo >/dev/null
    cups_wait_state Office 4
    say "kim's job prints, lee's and 김철수's wait: state 4, waiting 3, user kim; ink 64, the lower of Black 80 and Cyan 64"
    pause $scene

    markers 80 12
    say "Cyan falls to 12: ink 12"
    pause $scene

    markers 80 12 'STATE: +media-empty-error'
    say "The printer is out of paper (media-empty-error): paper 0"
    pause $scene

    markers 80 12 'STATE: -media-empty-error'
    say "Paper is loaded again: paper -1, as a CUPS queue reports no sheets in its trays"
    pause $scene

    cups_cancel "$first"
    cups_wait_jobs Office 2
    say "kim's job is cancelled and lee's prints: waiting 2, user lee"
    pause $scene

    cups_disable Office
    cups_wait_state Office 5
    say "The queue is stopped (cupsdisable Office): state 5; the jobs wait"
    pause $scene

    cups_enable Office
    cups_wait_state Office 4
    say "The queue is started again (cupsenable Office): state 4"
    pause $scene

    cups_cancel "$second"
    cups_wait_jobs Office 1
    say "lee's job is cancelled and 김철수's prints: user 김철, the name cut to 7 bytes"
    pause $scene

    say "The scheduler stops: within 3 seconds the unknown status, state 0, ink -1, paper -1, waiting 0, user -"
    cups_stop
    pause $((scene + 1))

    cups_restart
    say "The scheduler is back: within 3 seconds the queue's status again"
    pause $scene

    cups_release Office
    cups_cancel_all Office
    cups_wait_jobs Office 0
    say "Every job is done: state 3, waiting 0, user -"
    pause $scene
}

# A wait that Ctrl-C ends at once; the demo ends if the panel did.
pause() {
    sleep "$1" &
    wait $!
    kill -0 "$panel" 2>/dev/null || exit 1
}

cd "$folder"
setpriv --reuid=nobody --regid=nogroup --groups=lp \
    "$programs/lcd-panel-cups" -h "$CUPS_ADDRESS" Office &
writer=$!
# The panel starts once the writer has written the first record, so that it never shows the
# zeros of a missing file.
for ((tenths = 0; tenths < 50; tenths++)); do
    [[ ! -e print2LCD.txt ]] || break
    sleep 0.1
done
setpriv --reuid=nobody --regid=nogroup --clear-groups "$programs/lcd-panel" &
panel=$!
echo "lcd-panel and lcd-panel-cups in $folder, the queue Office on $CUPS_ADDRESS; Ctrl-C to stop" >&2
for ((round = 1; ; round++)); do
    walk "$round"
    say "Once more from the start; Ctrl-C ends the demo"
done
