# Running lcd-panel-cups in the tests: each writer in a folder of its own under the private
# scheduler's scratch folder, its standard error kept beside the folder, and what it writes
# waited for with a bounded poll. Sourcing it sources scheduler.sh.
#
#   writer_tests_begin WRITER          skip without CUPS, start the private scheduler, and
#                                      take WRITER (the lcd-panel-cups to test) for WRITER
#   writer_start NAME [ARGS...]        start WRITER ARGS in the folder NAME
#   writer_start_in NAME FOLDER CMD... start CMD (for example setpriv ... WRITER ARGS) in FOLDER
#   expect_record NAME 'INK PAPER WAITING STATE USER' [SECONDS]
#                                      wait (default 10 s) until NAME's print2LCD.txt holds
#                                      exactly that record, one item a line; fail otherwise
#   keeps_record NAME 'RECORD' SECONDS the file holds RECORD all along for SECONDS
#   writer_stop NAME SIGNAL [SECONDS]  send SIGNAL, wait (default 10 s) for the writer to end;
#                                      sets writer_status to its exit status
#   writer_wait NAME [SECONDS]         wait for the writer to end by itself; sets writer_status
#   stderr_lines NAME                  how many lines the writer wrote to standard error
#   writer_folder NAME / writer_errors NAME   where its file and its standard error are
#   fail MESSAGE                       print MESSAGE and exit 1

# shellcheck source=tests/cups/scheduler.sh
source "$(dirname "${BASH_SOURCE[0]}")/scheduler.sh"

WRITER=${WRITER:-}

writer_tests_begin() {
    cups_require
    cups_start
    WRITER=$1
}
# shellcheck disable=SC2034 # for the tests that source this file
UNKNOWN='-1 -1 0 0 -'
declare -A writer_pids=()
writer_status=

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

writer_folder() {
    echo "$CUPS_DIR/work/$1"
}

writer_errors() {
    echo "$CUPS_DIR/work/$1.stderr"
}

writer_start_in() {
    local name=$1 folder=$2
    shift 2
    (cd "$folder" && exec "$@") </dev/null >"$CUPS_DIR/work/$name.stdout" \
        2>"$(writer_errors "$name")" &
    writer_pids[$name]=$!
}

writer_start() {
    local name=$1
    shift
    [[ -n $WRITER ]] || fail "WRITER is not set"
    cups_scratch "$name" >/dev/null
    writer_start_in "$name" "$(writer_folder "$name")" "$WRITER" "$@"
}

# Every writer still running is stopped before the scheduler goes.
writer_stop_all() {
    local name
    for name in "${!writer_pids[@]}"; do
        kill -KILL "${writer_pids[$name]}" 2>/dev/null || true
        { wait "${writer_pids[$name]}"; } 2>/dev/null || true
    done
}
cups_at_exit writer_stop_all

# The record as the file holds it: one item a line.
record_bytes() {
    local -a items
    read -r -a items <<<"$1"
    printf '%s\n' "${items[@]}"
}

# What the file holds, shown on one line with its newlines as \n.
shown_file() {
    local file
    file=$(writer_folder "$1")/print2LCD.txt
    if [[ -f $file ]]; then
        od -An -c "$file" | tr -s ' \n' ' '
    elif [[ -e $file ]]; then
        echo "(not a regular file)"
    else
        echo "(no file)"
    fi
}

# Whether the file holds exactly RECORD (a trailing newline included).
holds_record() {
    local file content
    file=$(writer_folder "$1")/print2LCD.txt
    content=$(cat "$file" 2>/dev/null && echo .) || return 1
    [[ $content == "$(record_bytes "$2" && echo .)" ]]
}

writer_report() {
    local name=$1
    echo "  file: $(shown_file "$name")"
    echo "  stderr of $name:"
    sed 's/^/    /' "$(writer_errors "$name")" 2>/dev/null || true
    if [[ -n ${writer_pids[$name]:-} ]] && ! cups_running "${writer_pids[$name]}"; then
        echo "  (the writer is not running)"
    fi
}

expect_record() {
    local name=$1 record=$2 tenths=$((${3:-10} * 10))
    while ! holds_record "$name" "$record"; do
        ((tenths-- > 0)) || fail "$name: the record is not '$record' within ${3:-10} s"$'\n'"$(writer_report "$name")"
        sleep 0.1
    done
}

keeps_record() {
    local name=$1 record=$2 tenths=$(($3 * 10))
    while ((tenths-- > 0)); do
        holds_record "$name" "$record" ||
            fail "$name: the record did not stay '$record'"$'\n'"$(writer_report "$name")"
        sleep 0.1
    done
}

writer_wait() {
    local name=$1 tenths=$((${2:-10} * 10)) pid=${writer_pids[$1]}
    while cups_running "$pid"; do
        ((tenths-- > 0)) || fail "$name did not end within ${2:-10} s"$'\n'"$(writer_report "$name")"
        sleep 0.1
    done
    writer_status=0
    # shellcheck disable=SC2034 # for the tests that source this file
    wait "$pid" || writer_status=$?
    unset "writer_pids[$name]"
}

writer_stop() {
    kill -"$2" "${writer_pids[$1]}"
    writer_wait "$1" "${3:-10}"
}

stderr_lines() {
    local count
    count=$(wc -l <"$(writer_errors "$1")")
    echo $((count))
}
