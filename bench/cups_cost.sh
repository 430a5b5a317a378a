#!/usr/bin/env bash
# What keeping print2LCD.txt current from CUPS costs: lcd-panel-cups against the loop a user
# would otherwise write,
#
#   while sleep 1; do lpstat -h SERVER -o -p QUEUE | a small script that writes the file; done
#
# side by side in one run against a private cupsd (tests/cups/scheduler.sh), with 1 queue and
# with 50 (a writer or a loop for each queue), the queues idle and then each with jobs waiting
# (one printing, held by the test backend, and the rest pending: the writer then asks Get-Jobs
# every second; as the backend holds a job 300 s at most, the jobs are submitted afresh before
# each part of a case). For each case, over the same window:
#   - cupsd's CPU with no client at all (its idle rate, subtracted below);
#   - the writers' CPU a second, and cupsd's on their behalf (its rate minus the idle rate);
#     the writers' peak RSS (VmHWM) after the first minute and at the end of the window;
#   - the loops' CPU a second (each loop's whole process tree, as the kernel sums it for the
#     loop's shell: its own utime and stime and the cutime and cstime of every child it
#     reaped, each child carrying its own children; the figures `times` prints), and cupsd's
#     on their behalf; lpstat's own peak RSS (/usr/bin/time, 11 runs);
#   - with the queues idle, how long after a change (cupsdisable or cupsenable, at random
#     offsets within the writer's second) the writer's file shows it, timed from the start of
#     the command;
#   - what one request of each kind the writer could send costs cupsd (ipp-request-cost, N
#     requests over one kept connection, cupsd's CPU before and after), and from that what
#     polling and a subscription (Get-Notifications once a second, the full query on events)
#     cost cupsd a second.
# A long-lived process's CPU is read from /proc/PID/schedstat (nanoseconds on the CPU, summed
# over its threads), with utime+stime from /proc/PID/stat beside it: in a minute a writer
# spends less than one 10 ms clock tick, which stat cannot show.
#
# Runs as root; exits 77 where cupsd or the clients are missing. Needs the package time.
# Settings (environment): WINDOW seconds a window lasts (60), WARMUP seconds the writers run
# before their window, "the first minute" (60), SLICES the parts of a window whose rates give
# the range (6), JOBS on each queue with jobs (3), CHANGES for the latency (20), REQUESTS a
# request kind's count (2000), ROUNDS of
# each request kind (5), PACED=0 leaves out the requests sent once a second (7 windows), QUEUES
# the numbers of queues (1 50), BUILD the build folder (build/),
# LCD_PANEL_CUPS another writer to measure (BUILD/cups/lcd-panel-cups), IPP_REQUEST_COST
# (BUILD/bench/ipp-request-cost).
set -euo pipefail
export LC_ALL=C
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$repo/build}
writer=${LCD_PANEL_CUPS:-$build/cups/lcd-panel-cups}
request_cost=${IPP_REQUEST_COST:-$build/bench/ipp-request-cost}
window=${WINDOW:-60}
warmup=${WARMUP:-60}
slices=${SLICES:-6}
changes=${CHANGES:-20}
requests=${REQUESTS:-2000}
rounds=${ROUNDS:-5}
paced=${PACED:-1}
read -r -a queue_counts <<<"${QUEUES:-1 50}"
jobs_waiting=${JOBS:-3}

# shellcheck source=tests/cups/scheduler.sh
source "$repo/tests/cups/scheduler.sh"
cups_require
if [[ ! -x /usr/bin/time ]]; then
    echo "/usr/bin/time is not installed (package time)" >&2
    exit 77
fi
for program in "$writer" "$request_cost"; do
    [[ -x $program ]] || {
        echo "no $program: build the project first (cmake --workflow --preset default)" >&2
        exit 1
    }
done

say() { echo "cups_cost: $*" >&2; }

# --- Reading the kernel's counts -----------------------------------------------------------

clock_tick=$(getconf CLK_TCK)

# Nanoseconds on the CPU of the processes given, so far, summed over their threads.
cpu_ns() {
    local pid file run rest sum=0
    for pid; do
        for file in /proc/"$pid"/task/*/schedstat; do
            read -r run rest <"$file" || continue
            sum=$((sum + run))
        done
    done
    echo "$sum"
}

# Clock ticks of utime+stime (own) or utime+stime+cutime+cstime (tree) of the processes given.
stat_ticks() {
    local mode=$1 pid line sum=0
    local -a field
    shift
    for pid; do
        read -r line <"/proc/$pid/stat" || continue
        # The fields after the name, which may hold spaces: field 14 (utime) is at 11.
        read -r -a field <<<"${line##*) }"
        sum=$((sum + field[11] + field[12]))
        [[ $mode == own ]] || sum=$((sum + field[13] + field[14]))
    done
    echo "$sum"
}

peak_rss_kib() {
    local key value rest
    while read -r key value rest; do
        if [[ $key == VmHWM: ]]; then
            echo "$value"
            return 0
        fi
    done <"/proc/$1/status"
    echo 0
}

now_us() {
    local t=$EPOCHREALTIME
    echo "${t/./}"
}

# min median max of the numbers on standard input.
spread() {
    sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) { print "- - -"; exit }
        printf "%s %s %s\n", v[1], (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2), v[NR] }'
}

# --- Windows -------------------------------------------------------------------------------

# One line: the time, cupsd's nanoseconds and ticks, and the group's nanoseconds, own ticks and
# tree ticks (the group being the processes given).
snapshot() {
    echo "$(now_us) $(cpu_ns "$CUPS_PID") $(stat_ticks own "$CUPS_PID") $(cpu_ns "$@")" \
        "$(stat_ticks own "$@") $(stat_ticks tree "$@")"
}

# Snapshots SLICES+1 times over WINDOW seconds into the file $1; the rest are the group.
sample_window() {
    local out=$1 slice
    shift
    : >"$out"
    snapshot "$@" >>"$out"
    for ((slice = 0; slice < slices; slice++)); do
        sleep "$(awk -v w="$window" -v s="$slices" 'BEGIN { printf "%.3f", w / s }')"
        snapshot "$@" >>"$out"
    done
}

# Milliseconds a second over the whole window and, for each slice, min and max, of column $2
# of the snapshots in $1 (2 cupsd ns, 3 cupsd ticks, 4 group ns, 5 group ticks, 6 group tree
# ticks), less $3 ms/s (cupsd's idle rate) where given.
rate() {
    awk -v col="$2" -v less="${3:-0}" -v tick="$clock_tick" '
        { t[NR] = $1; v[NR] = $col }
        function ms(a, b) {
            scale = (col == 2 || col == 4) ? 1e-6 : 1000 / tick
            return (v[b] - v[a]) * scale / ((t[b] - t[a]) / 1e6) - less
        }
        END {
            lo = 1e99; hi = -1e99
            for (i = 2; i <= NR; i++) { r = ms(i - 1, i); if (r < lo) lo = r; if (r > hi) hi = r }
            printf "%.3f %.3f %.3f\n", ms(1, NR), lo, hi
        }' "$1"
}

# --- The writers and the loops ------------------------------------------------------------

writer_pids=()
loop_pids=()

start_writers() {
    local count=$1 queue dir
    writer_pids=()
    for ((queue = 1; queue <= count; queue++)); do
        dir=$(cups_scratch "writer$queue")
        rm -f "$dir/print2LCD.txt"
        (cd "$dir" && exec "$writer" -h "$CUPS_ADDRESS" "Q$queue") 2>>"$dir/stderr" &
        writer_pids+=($!)
    done
}

stop_pids() {
    local pid
    for pid; do
        kill -TERM "$pid" 2>/dev/null || true
    done
    for pid; do
        wait "$pid" 2>/dev/null || true
    done
}

# What a user would write to turn one `lpstat -o -p QUEUE` into print2LCD.txt. Plain bash,
# no awk and no sed, so that the loop costs no more than it must; -o alone lists every queue's
# jobs, so the queue's own are picked by their ids.
write_loop_script() {
    cat >"$1" <<'EOF'
#!/usr/bin/env bash
set -euo pipefail
queue=$1 state=0 waiting=0 printing= first= user=-
declare -A owners
while read -r word owner rest; do
    case $word in
    printer)
        case "$owner $rest" in
        *" is idle."*) state=3 ;;
        *" now printing "*)
            state=4
            printing=${rest#*now printing }
            printing=${printing%%.*}
            ;;
        *" disabled since "*) state=5 ;;
        esac
        ;;
    "$queue"-[0-9]*)
        waiting=$((waiting + 1))
        owners[$word]=$owner
        [[ -n $first ]] || first=$owner
        ;;
    esac
done
if [[ -n $printing && -n ${owners[$printing]:-} ]]; then
    user=${owners[$printing]}
elif [[ -n $first ]]; then
    user=$first
fi
printf '%s\n' -1 -1 "$waiting" "$state" "${user:0:7}" >print2LCD.txt.new
mv -f print2LCD.txt.new print2LCD.txt
EOF
    chmod 755 "$1"
}

start_loops() {
    local count=$1 queue dir script
    script=$(cups_scratch bin)/status-from-lpstat
    write_loop_script "$script"
    loop_pids=()
    for ((queue = 1; queue <= count; queue++)); do
        dir=$(cups_scratch "loop$queue")
        rm -f "$dir/print2LCD.txt"
        (
            cd "$dir"
            while sleep 1; do
                lpstat -h "$CUPS_ADDRESS" -o -p "Q$queue" 2>/dev/null | "$script" "Q$queue" || true
            done
        ) 2>>"$dir/stderr" &
        loop_pids+=($!)
    done
}

# Whether every folder's file shows state $2 and waiting $3; $1 is writer or loop.
check_files() {
    local kind=$1 state=$2 waiting=$3 count=$4 queue bad=0
    local -a record
    for ((queue = 1; queue <= count; queue++)); do
        record=()
        mapfile -t record <"$CUPS_DIR/work/$kind$queue/print2LCD.txt" || true
        if [[ ${record[3]:-} != "$state" || ${record[2]:-} != "$waiting" ]]; then
            bad=$((bad + 1))
        fi
    done
    ((bad == 0)) || say "warning: $bad of $count ${kind}s' files do not show state $state, waiting $waiting"
}

cleanup_clients() {
    stop_pids "${writer_pids[@]}" "${loop_pids[@]}"
}
cups_at_exit cleanup_clients

# --- Latency --------------------------------------------------------------------------------

# Changes queue $1's state CHANGES times, each 1 s and a random part of a second after the
# last was seen, and prints one line per change: milliseconds from the start of the command
# to the file in folder $2 showing it, and how long the command itself took.
latencies() {
    local queue=$1 file=$2/print2LCD.txt change want command t0 t1 t2 tick
    local -a record
    exec {tick}<> <(:) # reading it waits out a time-out without a process a time
    for ((change = 0; change < changes; change++)); do
        read -r -t "1.$(printf '%03d' $((RANDOM % 1000)))" -u "$tick" || true
        if ((change % 2 == 0)); then
            want=5 command=cupsdisable
        else
            want=3 command=cupsenable
        fi
        t0=$(now_us)
        cups_admin "$command" "$queue" >/dev/null
        t1=$(now_us)
        while :; do
            record=()
            mapfile -t record <"$file" || true
            [[ ${record[3]:-} != "$want" ]] || break
            (($(now_us) - t0 < 10000000)) || {
                say "warning: $file did not show state $want within 10 s"
                break
            }
            read -r -t 0.005 -u "$tick" || true
        done
        t2=$(now_us)
        echo "$(((t2 - t0) / 1000)) $(((t1 - t0) / 1000))"
    done
    ((changes % 2 == 0)) || cups_admin cupsenable "$queue"
    exec {tick}<&-
}

# --- Cost per request ----------------------------------------------------------------------

# Runs ipp-request-cost with the arguments given, reading cupsd's CPU when the connection (and
# any subscription) is made and again when the requests are done, so that neither the setting
# up nor the tearing down is counted; prints cupsd's nanoseconds and the program's line.
scheduler_cost_of() {
    local before after out ready pid
    coproc asking { "$request_cost" --handshake "$@"; }
    # shellcheck disable=SC2154 # coproc sets NAME_PID
    pid=$asking_PID
    read -r ready <&"${asking[0]}"
    [[ $ready == ready ]] || cups_fail "ipp-request-cost $*: $ready"
    before=$(cpu_ns "$CUPS_PID")
    echo go >&"${asking[1]}"
    read -r out <&"${asking[0]}"
    after=$(cpu_ns "$CUPS_PID")
    echo finish >&"${asking[1]}"
    wait "$pid" || cups_fail "ipp-request-cost $* failed"
    echo "$((after - before)) $out"
}

# cupsd's microseconds of CPU per request of kind $2 to queue $1, less its idle rate $3 ms/s
# over the time taken; then the client's own microseconds per request and the answer's bytes.
one_request_cost() {
    local queue=$1 kind=$2 idle=$3 spent seconds client bytes
    read -r spent _ _ seconds client bytes <<<"$(scheduler_cost_of "$CUPS_ADDRESS" "$queue" \
        "$kind" "$requests")"
    awk -v ns="$spent" -v n="$requests" -v s="$seconds" -v idle="$idle" \
        -v c="$client" -v bytes="$bytes" \
        'BEGIN { printf "%.1f %s %s\n", (ns / 1000 - idle * s * 1000) / n, c, bytes }'
}

# Each kind ROUNDS times, in turn; one line per kind: the label, the kind, cupsd's us per
# request (min median max), the client's (median) and the answer's bytes.
request_costs() {
    local label=$1 queue=$2 idle=$3 round kind
    shift 3
    local -a kinds=("$@")
    local results
    results=$(cups_scratch costs)/$RANDOM
    : >"$results"
    for ((round = 0; round < rounds; round++)); do
        for kind in "${kinds[@]}"; do
            echo "$kind $(one_request_cost "$queue" "$kind" "$idle")" >>"$results"
        done
    done
    for kind in "${kinds[@]}"; do
        printf '%s | %s | %s | %s | %s\n' "$label" "$kind" \
            "$(awk -v k="$kind" '$1 == k { print $2 }' "$results" | spread)" \
            "$(awk -v k="$kind" '$1 == k { print $3 }' "$results" | spread | cut -d' ' -f2)" \
            "$(awk -v k="$kind" '$1 == k { print $4 }' "$results" | spread | cut -d' ' -f2)"
    done
}

# cupsd's microseconds of CPU a second, less its idle rate $3 ms/s, and the client's, for
# rounds of the requests $2 (as ipp-request-cost takes them) to queue $1 once a second over a
# window: what a writer asking that way costs, caches as cold as the writer's.
paced_cost() {
    local queue=$1 plan=$2 idle=$3 spent seconds client
    read -r spent _ _ seconds client _ <<<"$(scheduler_cost_of "$CUPS_ADDRESS" "$queue" \
        "$plan" "$window" 1000)"
    # A round a second: cupsd's CPU a round is its CPU a second.
    awk -v ns="$spent" -v n="$window" -v s="$seconds" -v idle="$idle" -v c="$client" \
        'BEGIN { printf "%.0f | %.0f\n", (ns / 1000 - idle * s * 1000) / n, c }'
}

# --- The queues' states ---------------------------------------------------------------------

add_queues() {
    local from=$1 to=$2 queue
    for ((queue = from; queue <= to; queue++)); do
        cups_add_queue "Q$queue" 2>/dev/null
    done
}

# Each of the first $1 queues: JOBS jobs, one printing (held) and the rest pending.
fill_queues() {
    local count=$1 queue job
    local -a owners=(guest kim bob)
    for ((queue = 1; queue <= count; queue++)); do
        cups_hold "Q$queue"
        for ((job = 0; job < jobs_waiting; job++)); do
            cups_print "Q$queue" "${owners[job]:-user$job}" >/dev/null
        done
    done
    for ((queue = 1; queue <= count; queue++)); do
        cups_wait_jobs "Q$queue" "$jobs_waiting" 30
        cups_wait_state "Q$queue" 4 30
    done
}

# The case's state afresh: for jobs, every queue emptied and given its jobs again, so that the
# test backend, which holds a job 300 s at most, holds it through the part that follows.
afresh() {
    [[ $2 == jobs ]] || return 0
    empty_queues "$1"
    fill_queues "$1"
}

empty_queues() {
    local count=$1 queue
    for ((queue = 1; queue <= count; queue++)); do
        cups_release "Q$queue"
        cups_cancel_all "Q$queue"
    done
    for ((queue = 1; queue <= count; queue++)); do
        cups_wait_jobs "Q$queue" 0 30
        cups_wait_state "Q$queue" 3 30
    done
}

# --- One case -------------------------------------------------------------------------------

results_file=
latency_rows=()
cost_rows=()
paced_rows=()

# $1 queues, $2 idle or jobs.
measure_case() {
    local count=$1 what=$2 state waiting label scratch idle idle_ticks pid at
    local writer_cpu writer_ticks writer_cupsd loop_cpu loop_cupsd hwm_first hwm_end grown
    label="$count queue$( ((count == 1)) || echo s), $what"
    if [[ $what == idle ]]; then
        state=3 waiting=0
    else
        state=4 waiting=$jobs_waiting
    fi
    scratch=$(cups_scratch "case-$count-$what")
    afresh "$count" "$what"
    sleep 5

    say "$label: cupsd with no client, ${window} s"
    sample_window "$scratch/idle"
    read -r idle _ <<<"$(rate "$scratch/idle" 2)"
    read -r idle_ticks _ <<<"$(rate "$scratch/idle" 3)"

    say "$label: $count writer(s), ${warmup} s, then ${window} s"
    start_writers "$count"
    sleep "$warmup"
    hwm_first=$(for pid in "${writer_pids[@]}"; do peak_rss_kib "$pid"; done | spread)
    local -a first_each=()
    for pid in "${writer_pids[@]}"; do first_each+=("$(peak_rss_kib "$pid")"); done
    sample_window "$scratch/writers" "${writer_pids[@]}"
    hwm_end=$(for pid in "${writer_pids[@]}"; do peak_rss_kib "$pid"; done | spread)
    grown=0
    for ((at = 0; at < count; at++)); do
        (($(peak_rss_kib "${writer_pids[at]}") <= first_each[at])) || grown=$((grown + 1))
    done
    check_files writer "$state" "$waiting" "$count"
    writer_cpu=$(rate "$scratch/writers" 4)
    writer_ticks=$(rate "$scratch/writers" 5)
    writer_cupsd=$(rate "$scratch/writers" 2 "$idle")
    if [[ $what == idle ]]; then
        say "$label: $changes changes of Q1's state"
        latencies Q1 "$CUPS_DIR/work/writer1" >"$scratch/latency"
        latency_rows+=("$label | $(cut -d' ' -f1 "$scratch/latency" | awk '{ s += $1 } END { printf "%.0f", s / NR }') | $(cut -d' ' -f1 "$scratch/latency" | spread) | $(cut -d' ' -f2 "$scratch/latency" | spread | cut -d' ' -f2)")
    fi
    stop_pids "${writer_pids[@]}"
    writer_pids=()
    sleep 2

    say "$label: $count loop(s), ${window} s"
    afresh "$count" "$what"
    start_loops "$count"
    sleep 5
    sample_window "$scratch/loops" "${loop_pids[@]}"
    check_files loop "$state" "$waiting" "$count"
    loop_cpu=$(rate "$scratch/loops" 6)
    loop_cupsd=$(rate "$scratch/loops" 2 "$idle")
    stop_pids "${loop_pids[@]}"
    loop_pids=()
    sleep 2

    local lpstat_rss
    lpstat_rss=$(for _ in $(seq 11); do
        /usr/bin/time -f %M -o "$scratch/time" lpstat -h "$CUPS_ADDRESS" -o -p Q1 >/dev/null
        cat "$scratch/time"
    done | spread)

    say "$label: cost per request, $rounds rounds of $requests"
    afresh "$count" "$what"
    while read -r row; do cost_rows+=("$row"); done < <(request_costs "$label" Q1 "$idle" \
        printer jobs notifications default printer-all)

    if ((count == 1 && paced)); then
        local plan
        # shellcheck disable=SC2054 # each word is one plan of requests, the commas its own
        local -a plans=(printer notifications notifications,printer)
        # shellcheck disable=SC2054
        [[ $what == idle ]] || plans=(printer,jobs printer notifications notifications,printer,jobs)
        for plan in "${plans[@]}"; do
            say "$label: $plan once a second, ${window} s"
            afresh "$count" "$what"
            paced_rows+=("$label | $plan | $(paced_cost Q1 "$plan" "$idle")")
        done
    fi

    # 1 count, 2 what, 3 idle (ms/s, schedstat), 4 idle (stat ticks), 5-7 writers, 8-10
    # writers (ticks), 11-13 cupsd for writers, 14-16 loops, 17-19 cupsd for loops, 20-22
    # peak RSS after the warm-up, 23-25 at the end, 26 writers whose peak grew, 27-29 lpstat
    echo "$count $what $idle $idle_ticks $writer_cpu $writer_ticks $writer_cupsd $loop_cpu" \
        "$loop_cupsd $hwm_first $hwm_end $grown $lpstat_rss" >>"$results_file"
}

# --- The run --------------------------------------------------------------------------------

load_start=$(cut -d' ' -f1-3 /proc/loadavg)
say "machine: $(nproc) processors, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2-)," \
    "load $load_start"
cups_start
results_file=$(cups_scratch results)/cases
: >"$results_file"
have=0
for count in "${queue_counts[@]}"; do
    if ((count > have)); then
        add_queues $((have + 1)) "$count"
        # For CUPS-Get-Default, as a writer of the default destination asks.
        ((have > 0)) || cups_set_default Q1
        have=$count
    fi
    measure_case "$count" idle
    measure_case "$count" jobs
    empty_queues "$count"
done

say "Get-Jobs against the jobs on the queue"
scaling_rows=()
for jobs in 1 3 10 30; do
    cups_hold Q1
    for ((job = 0; job < jobs; job++)); do cups_print Q1 "user$job" >/dev/null; done
    cups_wait_jobs Q1 "$jobs" 60
    while read -r row; do scaling_rows+=("$row"); done < <(request_costs "$jobs jobs on Q1" Q1 0 jobs)
    empty_queues 1
done
load_end=$(cut -d' ' -f1-3 /proc/loadavg)

cat <<EOF
# lcd-panel-cups against a loop of lpstat ($(date -u +%Y-%m-%d))

Machine: $(nproc) processors ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')), $(uname -sr), CUPS $(dpkg-query -W -f '${Version}' cups-daemon 2>/dev/null || echo '(version unknown)').
Window ${window} s in ${slices} slices, the writers' first ${warmup} s outside it; $jobs_waiting jobs on each queue with jobs; load (1, 5, 15 min) at the start ${load_start}, at the end ${load_end}.
Writer: $writer

CPU, ms a second (the whole window; the slices' range in brackets). "cupsd for" is cupsd's
rate less its idle rate in the same case. Writers and cupsd from schedstat; the loops from
/proc/PID/stat ticks. All the writers or all the loops of the case together.

| case | cupsd idle | writers | cupsd for writers | writers + cupsd | loops (tree) | cupsd for loops | (writers + cupsd) / loops |
|---|---|---|---|---|---|---|---|
EOF
while read -r count what idle idle_ticks w w_lo w_hi wt _ _ wc wc_lo wc_hi l l_lo l_hi lc lc_lo lc_hi _; do
    awk -v c="$count" -v k="$what" -v idle="$idle" -v it="$idle_ticks" -v w="$w" -v wl="$w_lo" \
        -v wh="$w_hi" -v wt="$wt" -v wc="$wc" -v wcl="$wc_lo" -v wch="$wc_hi" -v l="$l" \
        -v ll="$l_lo" -v lh="$l_hi" -v lc="$lc" -v lcl="$lc_lo" -v lch="$lc_hi" 'BEGIN {
        printf "| %d queue%s, %s | %.3f (stat %.2f) | %.3f (%.3f-%.3f; stat %.2f) | %.3f (%.3f-%.3f) | %.3f | %.2f (%.2f-%.2f) | %.3f (%.3f-%.3f) | %.3f, or %.3f of loops + their cupsd |\n",
            c, c == 1 ? "" : "s", k, idle, it, w, wl, wh, wt, wc, wcl, wch, w + wc, l, ll, lh,
            lc, lcl, lch, (w + wc) / l, (w + wc) / (l + lc) }'
done <"$results_file"
cat <<EOF

Peak RSS, KiB (min median max over the writers; lpstat over 11 runs):

| case | writers after ${warmup} s | writers at the end | writers whose peak grew | lpstat |
|---|---|---|---|---|
EOF
while read -r -a field; do
    echo "| ${field[0]} queue$( ((field[0] == 1)) || echo s), ${field[1]} |" \
        "${field[*]:19:3} | ${field[*]:22:3} | ${field[25]} | ${field[*]:26:3} |"
done <"$results_file"
cat <<EOF

Latency, ms from the start of cupsdisable or cupsenable to the file showing it ($changes changes):

| case | mean | min median max | the command itself (median) |
|---|---|---|---|
EOF
printf '%s\n' "${latency_rows[@]/#/| }" | sed 's/$/ |/'
cat <<EOF

cupsd's CPU per request, us ($rounds rounds of $requests over one kept connection; min median
max), the client's own (median) and the answer's length in bytes:

| case | request | cupsd | client | bytes |
|---|---|---|---|---|
EOF
printf '%s\n' "${cost_rows[@]/#/| }" "${scaling_rows[@]/#/| }" | sed 's/$/ |/'
cat <<EOF

cupsd's CPU a second for one queue, us, from the medians above: polling asks
Get-Printer-Attributes every second and Get-Jobs while jobs are queued; a subscription asks
Get-Notifications every second and, in a second with an event, the same as polling.

| case | polling | subscription, no event | subscription, an event every second |
|---|---|---|---|
EOF
printf '%s\n' "${cost_rows[@]}" | awk -F' [|] ' '
    { split($3, m, " "); cost[$1, $2] = m[2]; if (!($1 in seen)) { seen[$1] = 1; order[++n] = $1 } }
    END {
        for (i = 1; i <= n; i++) {
            c = order[i]; jobs = (c ~ /jobs$/)
            poll = cost[c, "printer"] + (jobs ? cost[c, "jobs"] : 0)
            printf "| %s | %.0f | %.0f | %.0f |\n", c, poll, cost[c, "notifications"], cost[c, "notifications"] + poll
        }
    }'
((${#paced_rows[@]})) || exit 0
cat <<EOF

The same requests once a second over ${window} s, one queue: cupsd's CPU a second (less its idle
rate) and the client's, us. printer: polling while no job is queued, or polling that asks
Get-Jobs only when something changed; printer,jobs: polling while jobs are queued;
notifications: a subscription with no event; notifications,printer[,jobs]: a subscription with
an event every second.

| case | requests a second | cupsd | client |
|---|---|---|---|
EOF
printf '%s\n' "${paced_rows[@]/#/| }" | sed 's/$/ |/'
