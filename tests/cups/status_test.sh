#!/usr/bin/env bash
# What lcd-panel-cups writes for a real queue on a private cupsd: idle and empty; a job
# printing and two waiting; the queue stopped and started again; jobs cancelled; the marker
# levels (the lowest real level wins; no markers, the sentinels -1, -2, -3 and levels out of
# 0..100 are no level); and media-empty or media-needed in any form (paper 0). Each case has
# a queue and a writer of its own, all side by side on one scheduler.
# Usage: status_test.sh LCD_PANEL_CUPS
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/writer.sh"
writer_tests_begin "$1"

# The writer of queue NAME, started once the queue exists.
watch() {
    cups_add_queue "$1"
    writer_start "$1" -h "$CUPS_ADDRESS" "$1"
}

# Marker levels the backend reports, and the ink the record shows for them.
marker_cases=(
    '57,12,80 12'
    '-1 -1'
    '-2 -1'
    '-3 -1'
    '-3,-2,40,-1 40'
    '101,250,-7 -1'
    '101,33,-7 33'
    '0,100 0'
    '100 100'
)
# printer-state-reasons the backend adds, and the paper the record shows for them.
media_cases=(
    'media-empty-error 0'
    'media-empty-warning 0'
    'media-empty 0'
    'media-needed 0'
    'media-needed-report 0'
    'media-low-report -1'
    'media-jam-error -1'
)
marker_names() {
    local levels=$1 names=K count
    count=$(tr -cd , <<<"$levels" | wc -c)
    while ((count-- > 0)); do names+=,K; done
    echo "$names"
}

# Idle and empty; no marker ever reported.
watch Idle
# One job printing and two waiting; then cancelled one by one, and all.
watch Busy
cups_hold Busy
alice=$(cups_print Busy alice)
bob=$(cups_print Busy bob)
cups_print Busy carol >/dev/null
# Stopped while idle, jobs waiting in it, then started again.
watch Stopped
# A job that empties the trays while it prints.
watch EmptiesWhilePrinting
cups_hold EmptiesWhilePrinting
cups_print EmptiesWhilePrinting frank >/dev/null
# The trays emptied, then filled again; marker levels that change between jobs.
watch Refilled
cups_report Refilled 'ATTR: marker-names=K,C' 'ATTR: marker-levels=30,60' 'STATE: +media-empty-error'
cups_print Refilled x >/dev/null

for case in "${!marker_cases[@]}"; do
    read -r levels ink <<<"${marker_cases[$case]}"
    watch "Marker$case"
    cups_report "Marker$case" "ATTR: marker-names=$(marker_names "$levels")" \
        "ATTR: marker-levels=$levels"
    cups_print "Marker$case" x >/dev/null
done
for case in "${!media_cases[@]}"; do
    read -r reason paper <<<"${media_cases[$case]}"
    watch "Media$case"
    cups_report "Media$case" "STATE: +$reason"
    cups_print "Media$case" x >/dev/null
done

expect_record Idle '-1 -1 0 3 -'
expect_record Busy '-1 -1 3 4 alice'
expect_record Stopped '-1 -1 0 3 -'
cups_disable Stopped
expect_record EmptiesWhilePrinting '-1 -1 1 4 frank'
cups_report EmptiesWhilePrinting 'STATE: +media-empty-error'
expect_record Refilled '30 0 0 3 -'
cups_report Refilled 'ATTR: marker-levels=90,4' 'STATE: -media-empty-error'
cups_print Refilled x >/dev/null
for case in "${!marker_cases[@]}"; do
    read -r levels ink <<<"${marker_cases[$case]}"
    expect_record "Marker$case" "$ink -1 0 3 -"
done
for case in "${!media_cases[@]}"; do
    read -r reason paper <<<"${media_cases[$case]}"
    expect_record "Media$case" "-1 $paper 0 3 -"
done

expect_record Stopped '-1 -1 0 5 -'
cups_print Stopped dave >/dev/null
cups_print Stopped erin >/dev/null
# Nothing prints in a stopped queue: the oldest waiting job's owner.
expect_record Stopped '-1 -1 2 5 dave'
cups_hold Stopped
cups_enable Stopped
expect_record Stopped '-1 -1 2 4 dave'
cups_release Stopped
expect_record Stopped '-1 -1 0 3 -'

expect_record EmptiesWhilePrinting '-1 0 1 4 frank'
expect_record Refilled '4 -1 0 3 -'

cups_cancel "$bob"
expect_record Busy '-1 -1 2 4 alice'
cups_cancel "$alice"
expect_record Busy '-1 -1 1 4 carol'
cups_cancel_all Busy
expect_record Busy '-1 -1 0 3 -'

# Nothing of this is worth a word on standard error.
for name in "${!writer_pids[@]}"; do
    (($(stderr_lines "$name") == 0)) || fail "$name wrote to stderr:"$'\n'"$(writer_report "$name")"
done
echo "all cases passed"
