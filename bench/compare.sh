#!/usr/bin/env bash
# Compares this build's reader with another build's, shape by shape: the time to the first
# panel on a 100 MB file of every shape the generator makes, both programs and `wc -l` taking
# turns on the same file (build/bench/first-panel, pinned with taskset), and the instructions
# the reader runs on a 10 MB file of each shape (valgrind's callgrind, counting readStatusFile
# and what it calls in the program itself, up to its first panel). Wall time decides a change;
# the instructions explain it, and no load on the machine moves them.
#
#   bench/compare.sh OTHER-PROGRAM [THIS-PROGRAM]
#
# OTHER-PROGRAM is another build's lcd-panel, such as one of an earlier commit built in a
# worktree of its own; THIS-PROGRAM is build/lcd-panel unless given. ROUNDS sets the rounds of
# turns (15), SHAPES the shapes (all, the random per-record mix `mixed-all` among them), CORES
# the two cores (2,3), SIZE and COUNTED_SIZE the files' sizes (100 MB, 10 MB); INSTRUCTIONS=0
# leaves out the count, TIMES=0 the timing. Prints a line a shape: the medians of the rounds'
# ratios to `wc -l`, the ratio of the two programs (this / other, below 1 is faster), and
# millions of instructions. Needs valgrind for the count.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ $# -lt 1 || $# -gt 2 ]]; then
    echo "usage: bench/compare.sh OTHER-PROGRAM [THIS-PROGRAM]" >&2
    exit 2
fi
other=$(realpath "$1")
this=$(realpath "${2:-build/lcd-panel}")
make_file=$PWD/build/bench/make-status-file
timer=$PWD/build/bench/first-panel
rounds=${ROUNDS:-15}
cores=${CORES:-2,3}
size=${SIZE:-100000000}
counted_size=${COUNTED_SIZE:-10000000}
scratch=$(mktemp -d /tmp/lcd-panel-compare.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

# The millions of instructions the program's reading of the status file in `folder` takes
# under callgrind, for its first cycle: the program is ended once its first panel is out.
instructions() {
    local program=$1 folder=$2 out=$scratch/callgrind.out
    rm -f "$out"
    mkfifo "$scratch/panel"
    (cd "$folder" && exec valgrind --tool=callgrind --callgrind-out-file="$out" \
        --collect-atstart=no --toggle-collect='readStatusFile*' "$program" \
        >"$scratch/panel" 2>/dev/null) &
    local pid=$!
    # The first empty line ends the first panel; the read gives up after two minutes.
    while IFS= read -r -t 120 line && [[ -n $line ]]; do :; done <"$scratch/panel" || true
    kill -INT "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    rm -f "$scratch/panel"
    # Per reading of the file: the program may have begun a second cycle before it was ended.
    awk '
        /^c?fn=\(/ {
            s = $0; sub(/^c?fn=\(/, "", s); id = s; sub(/\).*/, "", id)
            rest = s; sub(/^[0-9]+\) ?/, "", rest)
            if (rest != "") name[id] = rest
            if ($0 ~ /^cfn=/) callee = name[id]
        }
        /^calls=/ && callee ~ /^readStatusFile\(/ { n = $0; sub(/^calls=/, "", n); sub(/ .*/, "", n); calls += n }
        /^summary:/ { total = $2 }
        END { if (calls > 0) printf "%.1f", total / calls / 1e6 }' "$out"
}

# The median ratio to wc -l in first-panel's line for a program: "PROGRAM wc -l ... 1.23 x (range)".
median_of() {
    awk -v program="$1" '$1 == program { for (i = 2; i <= NF; ++i) if ($i == "x") { print $(i - 1); exit } }'
}

echo "this: $this"
echo "other: $other"
echo "$rounds rounds of wc -l, this, other on $size bytes, pinned to cores $cores; $(uptime | sed 's/.*load/load/')"
printf '%-16s %10s %10s %12s %12s %12s\n' shape "this/wc" "other/wc" "this/other" "this M instr" "other M instr"
for shape in ${SHAPES:-$("$make_file" --shapes)}; do
    folder=$scratch/$shape
    mkdir -p "$folder"
    this_wc=- other_wc=- ratio=- this_count=- other_count=-
    if [[ ${TIMES:-1} != 0 ]]; then
        "$make_file" "$folder/print2LCD.txt" "$size" "$shape"
        cat "$folder/print2LCD.txt" >/dev/null # into the page cache, as for wc
        taskset -c "$cores" "$timer" "$rounds" "$folder" "$this" "$other" >"$scratch/times"
        this_wc=$(median_of "$this" <"$scratch/times")
        other_wc=$(median_of "$other" <"$scratch/times")
        ratio=$(echo "scale=3; $this_wc / $other_wc" | bc)
    fi
    if [[ ${INSTRUCTIONS:-1} != 0 ]]; then
        "$make_file" "$folder/print2LCD.txt" "$counted_size" "$shape"
        this_count=$(instructions "$this" "$folder")
        other_count=$(instructions "$other" "$folder")
    fi
    printf '%-16s %10s %10s %12s %12s %12s\n' "$shape" "$this_wc" "$other_wc" "$ratio" \
        "$this_count" "$other_count"
    rm -rf "$folder"
done
