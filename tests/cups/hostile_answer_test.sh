#!/usr/bin/env bash
# lcd-panel-cups against printers whose answers never end: one that sends its answer a byte
# every 0.3 s, one that floods it as fast as the connection goes. Each time the writer gives
# the request up (at its time-out, or at the most an answer may hold), shows the record for
# an unknown status, says so once, stays small in memory, and ends at once on SIGTERM.
# Usage: hostile_answer_test.sh LCD_PANEL_CUPS
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
writer=$1
command -v perl >/dev/null || { echo "perl is missing" >&2; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
declare -a children=()
cleanup() {
    local pid
    for pid in "${children[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

unknown=$'-1\n-1\n0\n0\n-'
# A resident size no bounded writer comes near, sanitizers included; a writer that kept a
# flood's answer would pass it within a second.
largest_kib=$((256 * 1024))

declare -A writers=()
for mode in trickle flood; do
    perl "$here/hostile-server" "$mode" 120 >"$work/$mode.port" &
    children+=($!)
    for ((tenths = 0; tenths < 100; tenths++)); do
        [[ -s $work/$mode.port ]] && break
        sleep 0.1
    done
    port=$(cat "$work/$mode.port")
    [[ -n $port ]] || fail "the $mode server did not start"
    mkdir "$work/$mode"
    (cd "$work/$mode" && exec "$writer" "ipp://127.0.0.1:$port/ipp/print") \
        </dev/null >/dev/null 2>"$work/$mode.err" &
    writers[$mode]=$!
    children+=($!)
done

for mode in trickle flood; do
    for ((tenths = 0; tenths < 150; tenths++)); do
        [[ $(cat "$work/$mode/print2LCD.txt" 2>/dev/null) == "$unknown" ]] && break
        sleep 0.1
    done
    [[ $(cat "$work/$mode/print2LCD.txt" 2>/dev/null) == "$unknown" ]] ||
        fail "$mode: no unknown record within 15 s: $(cat "$work/$mode.err")"
done

# Some more polls, each given up again, with the peak resident size looked at all along.
for ((tenths = 0; tenths < 30; tenths++)); do
    for mode in trickle flood; do
        peak=$(awk '/^VmHWM:/ { print $2 }' "/proc/${writers[$mode]}/status")
        ((peak < largest_kib)) || fail "$mode: the writer's peak resident size is $peak KiB"
    done
    sleep 0.1
done

for mode in trickle flood; do
    lines=$(wc -l <"$work/$mode.err")
    ((lines == 1)) || fail "$mode: $lines lines on standard error: $(cat "$work/$mode.err")"
    grep -q '^lcd-panel-cups: ' "$work/$mode.err" || fail "$mode: $(cat "$work/$mode.err")"
    kill -TERM "${writers[$mode]}"
    status=0
    for ((tenths = 0; tenths < 100; tenths++)); do
        kill -0 "${writers[$mode]}" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "${writers[$mode]}" 2>/dev/null && fail "$mode: still running 10 s after SIGTERM"
    wait "${writers[$mode]}" || status=$?
    ((status == 0)) || fail "$mode: exit status $status after SIGTERM"
    [[ $(cat "$work/$mode/print2LCD.txt") == "$unknown" ]] || fail "$mode: not the unknown record"
done
echo "all cases passed"
