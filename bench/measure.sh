#!/usr/bin/env bash
# Whole-program numbers: time to the first panel on a 100 MB status file of every shape the
# generator makes, each against `wc -l` on the same file, the same for typical records with
# the program's stack at each offset in a page, peak resident size on large files against a
# one-record file, CPU per cycle and the wall time of ten cycles. Runs the built
# program from build/, or the one LCD_PANEL names, and beside it in the same rounds the builds
# COMPARE names (paths separated by spaces), if any; ROUNDS sets how many times the programs and
# wc -l take turns on each file (21), SHAPES which shapes (all). The timing is
# build/bench/first-panel's, pinned with taskset to the cores CORES names (2,3); files go under
# /tmp and are removed.
# Needs the packages time, bc, util-linux (setarch, taskset) and linux-perf (perf stat counts
# task-clock without a PMU).
set -euo pipefail
cd "$(dirname "$0")/.."
program=${LCD_PANEL:-$PWD/build/lcd-panel} # another build to measure, if set
read -r -a others <<<"${COMPARE:-}"
make_file=$PWD/build/bench/make-status-file
timer=$PWD/build/bench/first-panel
cores=${CORES:-2,3}
scratch=$(mktemp -d /tmp/lcd-panel-measure.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

now() { date +%s%N; }
milliseconds() { echo "scale=1; ($2 - $1) / 1000000" | bc; }

# A folder of the given name under the scratch folder, for a print2LCD.txt to be made in.
folder() {
    mkdir -p "$scratch/$1"
    echo "$scratch/$1"
}

# Peak resident size in KiB of the program over about two cycles. timeout signals its whole
# process group, so the interrupt reaches the program under time, which reports its size.
peak_rss() {
    (cd "$1" && timeout -s INT 2.5 /usr/bin/time -f %M "$program" 2>&1 >/dev/null | tail -1) || true
}

one=$(folder one)
printf '80\n120\n3\n1\nguest\n' >"$one/print2LCD.txt"
word=$(folder word)
{ printf '1\n2\n3\n4\n'; head -c 100000000 /dev/zero | tr '\0' 'w'; printf '\n'; } >"$word/print2LCD.txt"

# The machine may be shared: wc -l and the programs take turns on the same file, pinned to the
# same cores, and each shape's ratio is the median of the rounds' ratios, with the smallest and
# largest beside it.
rounds=${ROUNDS:-21}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
echo "time to the first panel, 100 MB file of each shape, against wc -l on it ($rounds rounds, each wc -l then the program; $(uptime | sed 's/.*load/load/')):"
for shape in ${SHAPES:-$("$make_file" --shapes)}; do
    big=$(folder "$shape")
    "$make_file" "$big/print2LCD.txt" 100000000 "$shape"
    cat "$big/print2LCD.txt" >/dev/null # into the page cache, as for wc
    echo "  $shape:"
    taskset -c "$cores" "$timer" "$rounds" "$big" "$program" "${others[@]}" | sed 's/^/    /'
    rm -rf "$big"
done

# Where the program's read buffer lands in a page follows from the size of its environment
# and, unless setarch -R turns it off, the randomised top of its stack: an environment 16
# bytes longer each time puts the stack at each of a page's 256 offsets in turn. The fastest
# of two readings at each.
echo "time to the first panel, 100 MB of typical records, the stack at each 16-byte offset in a page:"
stack=$(folder stack)
"$make_file" "$stack/print2LCD.txt" 100000000 typical
cat "$stack/print2LCD.txt" >/dev/null
: >"$scratch/offsets"
for padding in $(seq 0 16 4080); do
    pad=$(head -c "$padding" /dev/zero | tr '\0' x)
    fastest=$(env -i "PATH=$PATH" "PAD=$pad" setarch -R taskset -c "$cores" "$timer" 2 "$stack" "$program" |
        awk '{ for (i = 1; i < NF; ++i) if ($i == "panel") print $(i + 1) }')
    echo "$fastest $padding" >>"$scratch/offsets"
done
typical_ms=$(cut -d' ' -f1 "$scratch/offsets" | median)
printf '  median %s ms, fastest %s ms, slowest %s ms; more than 1.5 x the median at padding:%s\n' \
    "$typical_ms" "$(sort -n "$scratch/offsets" | head -1 | cut -d' ' -f1)" \
    "$(sort -n "$scratch/offsets" | tail -1 | cut -d' ' -f1)" \
    "$(awk -v m="$typical_ms" '$1 > 1.5 * m { s = s " " $2 } END { print s == "" ? " none" : s }' "$scratch/offsets")"
rm -rf "$stack"

echo "peak resident size:"
echo "  one record          $(peak_rss "$one") KiB"
echo "  one 100 MB word     $(peak_rss "$word") KiB"
gig=$(folder 1GB)
"$make_file" "$gig/print2LCD.txt" 1000000000
echo "  1 GB of records     $(peak_rss "$gig") KiB"
rm -rf "$gig" "$word"

echo "one-record file, ten cycles:"
cpu_ms=$(cd "$one" && timeout -s INT 10.5 perf stat -x, -e task-clock "$program" 2>&1 >"$scratch/panels" |
    awk -F, '/task-clock/ { print $1 }') || true
cycles=$(grep -c '^$' "$scratch/panels")
echo "  CPU per cycle       $(echo "scale=3; $cpu_ms / $cycles" | bc) ms ($cycles cycles; start-up included)"
start=$(now)
(cd "$one" && exec "$program") | {
    panels=0
    while IFS= read -r line; do
        [[ -z $line ]] && ((++panels == 11)) && break
    done
    now >"$scratch/end"
} || true
echo "  ten cycles          $(milliseconds "$start" "$(cat "$scratch/end")") ms (start to the eleventh panel)"
