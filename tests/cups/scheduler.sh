# A private CUPS scheduler for tests and benchmarks: cupsd run from a scratch folder of its
# own, on a free port of 127.0.0.1 (never 631) and on a domain socket of its own, with the
# stock policy, and a test backend whose jobs report what the caller sets and last as long as
# the caller wants. Nothing of the machine's own CUPS (/etc/cups, /run/cups, port 631) is read
# or touched. Source it from bash (set -euo pipefail is assumed); it must run as root, as
# cupsd and its backends check that their files are root's.
#
#   source tests/cups/scheduler.sh
#   cups_require                 # exit 77 (skipped) unless root and cupsd and the clients exist
#   cups_start                   # scratch folder, cupsd up and answering; removed at exit
#   cups_add_queue Office        # a raw queue on the test backend, enabled and accepting
#   id=$(cups_print Office guest)
#
# After cups_start:
#   CUPS_DIR      the scratch folder (mode 755, root's); removed with everything in it at exit
#   CUPS_PORT     the TCP port cupsd listens on, on 127.0.0.1
#   CUPS_ADDRESS  127.0.0.1:CUPS_PORT, for -h and CUPS_SERVER
#   CUPS_SOCKET   the domain socket cupsd listens on; administration goes through it
#   CUPS_PID      cupsd's process id, while it runs
#   CUPS_ERROR_LOG  cupsd's error log (LogLevel CUPS_LOG_LEVEL, default warn, as stock)
# and the environment is made hermetic for every client started afterwards: CUPS_SERVER,
# CUPS_USER, LPDEST, PRINTER, IPP_PORT, CUPS_ENCRYPTION are unset, HOME is an empty folder
# and CUPS_SERVERROOT an empty folder (so no client.conf or lpoptions of the machine's).
#
# Functions (a failing step prints why on stderr and exits 1 unless said otherwise):
#   cups_require                 exit 77 unless root, cupsd, lp, lpstat, lpadmin, cancel,
#                                cupsenable, cupsdisable are there
#   cups_start                   make the scratch folder and start cupsd (another port is
#                                tried if the chosen one is taken); waits (bounded) until it
#                                answers on the port and on the socket
#   cups_stop                    SIGTERM cupsd and wait for it to end (queues and jobs stay)
#   cups_kill                    SIGKILL cupsd, as a crash, and wait for it to be gone
#   cups_restart                 start cupsd again on the same folder and port
#   cups_at_exit COMMAND         run COMMAND (eval'd) at exit, before cupsd is stopped and the
#                                folder removed; for the caller's own processes
#   cups_scratch NAME            make and print CUPS_DIR/work/NAME, a folder for the caller
#   cups_free_port               print a TCP port of 127.0.0.1 that nothing listens on
#   cups_add_queue NAME [ARGS]   a raw queue NAME on the test backend, enabled, accepting,
#                                reporting nothing and not holding; ARGS go to lpadmin
#   cups_delete_queue NAME       lpadmin -x
#   cups_set_default NAME        lpadmin -d: the server's default destination
#   cups_disable NAME            cupsdisable: the queue stops (printer-state 5)
#   cups_enable NAME             cupsenable: the queue starts again
#   cups_cancel_all NAME         cancel -a: every job of the queue
#   cups_cancel JOB_ID           cancel one job (JOB_ID as cups_print printed it)
#   cups_print NAME OWNER [TITLE]  submit a small job to NAME as OWNER (lp -U OWNER, over
#                                TCP, so the owner is kept as given); prints the job id
#   cups_hold NAME               the backend holds each job of NAME, from its start, until
#                                cups_release (jobs already held keep being held)
#   cups_release NAME            the held job ends, and the jobs after it run through
#   cups_report NAME [LINE...]   what the backend writes to cupsd for each job of NAME, one
#                                line each, e.g. 'ATTR: marker-levels=57,12' or
#                                'STATE: +media-empty-error'; with no LINE, nothing. A job
#                                being held writes the new lines as soon as they change.
#   cups_printer_state NAME      print the printer-state number (3 idle, 4 processing,
#                                5 stopped) as lpstat sees it; fails if there is no such queue
#   cups_job_count NAME          print how many jobs of NAME are not completed
#   cups_wait_jobs NAME COUNT [SECONDS]  wait (default 15 s) until NAME has COUNT jobs not
#                                completed
#   cups_wait_state NAME STATE [SECONDS] wait (default 15 s) until NAME's printer-state is
#                                STATE
#   cups_admin COMMAND [ARGS]    run a CUPS client command as an administrator: -h CUPS_SOCKET
#                                is put before ARGS (lpadmin, cupsenable, cancel, lpstat...)
#
# The test backend (tests/cups/test-backend, copied into the scheduler's own backend folder
# as the scheme "lcdtest") finds a queue's control folder from the queue's device URI,
# lcdtest:CUPS_DIR/control/NAME; cups_hold, cups_release and cups_report write there.
#
# cups_start sets the shell's EXIT trap (and TERM, HUP, INT traps that exit through it): a
# caller adds its own clean-up with cups_at_exit, never with trap. Should the shell be killed
# outright, a watcher it leaves behind kills cupsd and removes the folder within 2 s.
# Knobs, read when this file is sourced: CUPS_LOG_LEVEL (cupsd's LogLevel, default warn, the
# stock one) and CUPS_DIRTY_CLEAN_INTERVAL (default 0: queues and jobs are written to disk at
# once, so that they outlive cups_kill; stock cupsd waits 30 s, which costs cupsd less CPU
# when queues change often).
# Tools beside this file: silent-server (accepts connections, never answers; prints its
# port) and whole-reader (reads a file in a tight loop, checking each read is a whole record).

cups_library_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
CUPS_LOG_LEVEL=${CUPS_LOG_LEVEL:-warn}
CUPS_DIRTY_CLEAN_INTERVAL=${CUPS_DIRTY_CLEAN_INTERVAL:-0}
CUPS_DIR=
CUPS_PORT=
CUPS_ADDRESS=
CUPS_SOCKET=
CUPS_PID=
CUPS_ERROR_LOG=
cups_exit_commands=()

cups_fail() {
    echo "scheduler: $*" >&2
    exit 1
}

cups_require() {
    if ((EUID != 0)); then
        echo "not root: a private cupsd and its backend need root" >&2
        exit 77
    fi
    local tool
    for tool in cupsd lp lpstat lpadmin cancel cupsenable cupsdisable; do
        if ! PATH=$PATH:/usr/sbin:/sbin command -v "$tool" >/dev/null; then
            echo "$tool is not installed (packages cups-daemon, cups-client)" >&2
            exit 77
        fi
    done
    [[ -f /usr/share/cups/cupsd.conf.default ]] || {
        echo "/usr/share/cups/cupsd.conf.default is missing (package cups-daemon)" >&2
        exit 77
    }
    export PATH=$PATH:/usr/sbin:/sbin
}

# Ports in use on 127.0.0.1 or any address, as hexadecimal, from /proc (no tool needed).
cups_ports_in_use() {
    local file
    for file in /proc/net/tcp /proc/net/tcp6; do
        [[ -r $file ]] && awk 'NR > 1 { split($2, a, ":"); print a[length(a)] }' "$file"
    done
}

cups_free_port() {
    local used port tries
    used=$(cups_ports_in_use | sort -u)
    for ((tries = 0; tries < 200; tries++)); do
        port=$((20000 + RANDOM % 40000))
        grep -qix "$(printf '%04X' "$port")" <<<"$used" || {
            echo "$port"
            return 0
        }
    done
    cups_fail "no free port found"
}

cups_at_exit() {
    cups_exit_commands+=("$1")
}

cups_cleanup() {
    local command
    for command in "${cups_exit_commands[@]}"; do
        eval "$command" || true
    done
    [[ -z $CUPS_PID ]] || cups_end_cupsd TERM
    # A backend left holding a job (after cups_kill) ends once its control folder is gone.
    [[ -z $CUPS_DIR ]] || rm -rf "$CUPS_DIR"
}

# True while process PID runs (a child that ended but is not yet reaped does not run).
cups_running() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    stat=${stat##*) }
    [[ ${stat%% *} != Z ]]
}

# Sends cupsd SIGNAL and reaps it; SIGKILL after 10 s if it is still there.
cups_end_cupsd() {
    local tenths=100
    kill -"$1" "$CUPS_PID" 2>/dev/null || true
    while cups_running "$CUPS_PID" && ((tenths-- > 0)); do
        sleep 0.1
    done
    kill -KILL "$CUPS_PID" 2>/dev/null || true
    wait "$CUPS_PID" 2>/dev/null || true
    CUPS_PID=
    rm -f "$CUPS_DIR/cupsd.pid"
}

cups_scratch() {
    [[ -n $CUPS_DIR ]] || cups_fail "cups_scratch before cups_start"
    mkdir -p "$CUPS_DIR/work/$1"
    echo "$CUPS_DIR/work/$1"
}

# The stock cupsd.conf without what a private scheduler sets itself: where it listens, the
# browsing, the web interface, the log level and the on-demand exit. The policies and the
# locations stay as they are.
cups_stock_conf() {
    grep -Ev '^[[:space:]]*(Listen|Port|SSLListen|SSLPort|Browsing|BrowseLocalProtocols|BrowseAddress|WebInterface|LogLevel|IdleExitTimeout|DirtyCleanInterval)([[:space:]]|$)' \
        /usr/share/cups/cupsd.conf.default
}

cups_write_config() {
    local dir=$CUPS_DIR
    cat >"$dir/conf/cupsd.conf" <<EOF
# A private scheduler for tests: 127.0.0.1:$CUPS_PORT and $CUPS_SOCKET only.
Listen 127.0.0.1:$CUPS_PORT
Listen $CUPS_SOCKET
Browsing No
WebInterface No
LogLevel $CUPS_LOG_LEVEL
# Queues and jobs saved at once, so that they outlive a kill (cups_kill, cups_restart).
DirtyCleanInterval $CUPS_DIRTY_CLEAN_INTERVAL
$(cups_stock_conf)
EOF
    cat >"$dir/conf/cups-files.conf" <<EOF
ServerRoot $dir/conf
RequestRoot $dir/spool
CacheDir $dir/cache
StateDir $dir/state
ServerBin $dir/bin
ErrorLog $dir/log/error_log
AccessLog $dir/log/access_log
PageLog $dir/log/page_log
User lp
Group lp
SystemGroup root lpadmin
PeerCred on
EOF
}

cups_make_folder() {
    local base=${TMPDIR:-/tmp}
    # A domain socket's path must fit in 108 bytes.
    ((${#base} < 60)) || base=/tmp
    CUPS_DIR=$(mktemp -d "$base/lcd-cups.XXXXXXXX")
    chmod 755 "$CUPS_DIR"
    mkdir -m 755 "$CUPS_DIR"/{conf,spool,cache,state,log,bin,bin/backend,control,work,home,client}
    local part
    for part in filter daemon notifier; do
        ln -s "/usr/lib/cups/$part" "$CUPS_DIR/bin/$part"
    done
    # cupsd runs only a backend that is root's and writable by no one else.
    install -m 755 -o root -g root "$cups_library_dir/test-backend" "$CUPS_DIR/bin/backend/lcdtest"
    CUPS_SOCKET=$CUPS_DIR/cups.sock
    CUPS_ERROR_LOG=$CUPS_DIR/log/error_log
}

# Should this shell be killed outright (no trap runs), cupsd still ends and the folder goes:
# a watcher outside the shell's process group waits for the shell to be gone.
cups_watchdog() {
    local shell=$$ dir=$CUPS_DIR
    # shellcheck disable=SC2016 # expanded by the watcher's own shell
    setsid bash -c '
        while kill -0 "$1" 2>/dev/null; do sleep 2; done
        [[ -f $2/cupsd.pid ]] && kill -KILL "$(cat "$2/cupsd.pid")" 2>/dev/null
        sleep 0.5
        rm -rf "$2"' cups-watchdog "$shell" "$dir" </dev/null >/dev/null 2>&1 &
}

# Every client started from here on sees only this scheduler, and only when told where it is.
cups_hermetic_environment() {
    unset CUPS_SERVER CUPS_USER LPDEST PRINTER IPP_PORT CUPS_ENCRYPTION CUPS_GSSSERVICENAME
    export HOME=$CUPS_DIR/home
    export CUPS_SERVERROOT=$CUPS_DIR/client
}

# Starts cupsd on CUPS_PORT and waits until it answers there; false if it could not listen
# there (the port was taken), fails if it did not come up at all.
cups_launch() {
    # Each start reads a log of its own; the earlier ones are kept beside it.
    [[ ! -s $CUPS_ERROR_LOG ]] || cat "$CUPS_ERROR_LOG" >>"$CUPS_ERROR_LOG.earlier"
    : >"$CUPS_ERROR_LOG"
    rm -f "$CUPS_SOCKET"
    cupsd -f -c "$CUPS_DIR/conf/cupsd.conf" -s "$CUPS_DIR/conf/cups-files.conf" \
        </dev/null >>"$CUPS_DIR/log/cupsd.out" 2>&1 &
    CUPS_PID=$!
    echo "$CUPS_PID" >"$CUPS_DIR/cupsd.pid"
    local tenths=150
    while ((tenths-- > 0)); do
        if grep -q "Unable to open listen socket for address 127.0.0.1:$CUPS_PORT" \
            "$CUPS_ERROR_LOG" 2>/dev/null; then
            cups_end_cupsd TERM
            return 1
        fi
        if ! cups_running "$CUPS_PID"; then
            wait "$CUPS_PID" 2>/dev/null || true
            CUPS_PID=
            rm -f "$CUPS_DIR/cupsd.pid"
            # It ends at once when it cannot listen at all.
            grep -q "Address already in use" "$CUPS_ERROR_LOG" "$CUPS_DIR/log/cupsd.out" \
                2>/dev/null && return 1
            cups_fail "cupsd ended at start:"$'\n'"$(cat "$CUPS_DIR/log/cupsd.out" \
                "$CUPS_ERROR_LOG" 2>/dev/null; cupsd -t -c "$CUPS_DIR/conf/cupsd.conf" \
                -s "$CUPS_DIR/conf/cups-files.conf" 2>&1)"
        fi
        if [[ -S $CUPS_SOCKET ]] &&
            lpstat -h "$CUPS_ADDRESS" -r 2>/dev/null | grep -q 'is running' &&
            lpstat -h "$CUPS_SOCKET" -r 2>/dev/null | grep -q 'is running'; then
            # The port answers, but it may be another's if this one could not listen there.
            grep -q "Unable to open listen socket for address 127.0.0.1:$CUPS_PORT" \
                "$CUPS_ERROR_LOG" 2>/dev/null || return 0
        fi
        sleep 0.1
    done
    cups_fail "cupsd did not answer on $CUPS_ADDRESS within 15 s:"$'\n'"$(cat \
        "$CUPS_DIR/log/cupsd.out" "$CUPS_ERROR_LOG" 2>/dev/null)"
}

cups_start() {
    [[ -z $CUPS_DIR ]] || cups_fail "cups_start called twice"
    command -v cupsd >/dev/null || cups_require
    trap cups_cleanup EXIT
    # A test stopped by a signal cleans up as one that ends.
    trap 'exit 143' TERM HUP
    trap 'exit 130' INT
    cups_make_folder
    cups_watchdog
    cups_hermetic_environment
    local tries
    for ((tries = 0; tries < 10; tries++)); do
        CUPS_PORT=$(cups_free_port)
        CUPS_ADDRESS=127.0.0.1:$CUPS_PORT
        cups_write_config
        cups_launch && return 0
    done
    cups_fail "cupsd found no free port in 10 tries"
}

cups_stop() {
    [[ -n $CUPS_PID ]] || cups_fail "cups_stop: cupsd is not running"
    cups_end_cupsd TERM
}

cups_kill() {
    [[ -n $CUPS_PID ]] || cups_fail "cups_kill: cupsd is not running"
    cups_end_cupsd KILL
}

cups_restart() {
    [[ -z $CUPS_PID ]] || cups_stop
    # The port is free again at once after a stop or a kill; allow for a slow release.
    local tries
    for ((tries = 0; tries < 30; tries++)); do
        cups_launch && return 0
        sleep 0.2
    done
    cups_fail "cupsd could not listen on $CUPS_ADDRESS again"
}

cups_admin() {
    local command=$1
    shift
    "$command" -h "$CUPS_SOCKET" "$@"
}

cups_control() {
    echo "$CUPS_DIR/control/$1"
}

cups_add_queue() {
    local name=$1
    shift
    local control
    control=$(cups_control "$name")
    mkdir -p "$control"
    chmod 755 "$control"
    : >"$control/report"
    rm -f "$control/hold"
    # A raw queue prints a deprecation warning; only a failure matters.
    local out
    out=$(cups_admin lpadmin -p "$name" -E -v "lcdtest:$control" -m raw "$@" 2>&1) ||
        cups_fail "lpadmin -p $name failed: $out"
}

cups_delete_queue() {
    cups_admin lpadmin -x "$1" || cups_fail "lpadmin -x $1 failed"
}

cups_set_default() {
    cups_admin lpadmin -d "$1" || cups_fail "lpadmin -d $1 failed"
}

cups_disable() {
    cups_admin cupsdisable "$1" || cups_fail "cupsdisable $1 failed"
}

cups_enable() {
    cups_admin cupsenable "$1" || cups_fail "cupsenable $1 failed"
}

cups_cancel_all() {
    cups_admin cancel -a "$1" || cups_fail "cancel -a $1 failed"
}

cups_cancel() {
    cups_admin cancel "$1" || cups_fail "cancel $1 failed"
}

cups_print() {
    local name=$1 owner=$2 title=${3:-lcd-panel test}
    local out
    out=$(echo "a test page" | lp -h "$CUPS_ADDRESS" -d "$name" -U "$owner" -t "$title" 2>&1) ||
        cups_fail "lp -d $name -U $owner failed: $out"
    # "request id is NAME-7 (1 file(s))"
    [[ $out =~ request\ id\ is\ ([^ ]+) ]] || cups_fail "lp said: $out"
    echo "${BASH_REMATCH[1]}"
}

cups_hold() {
    : >"$(cups_control "$1")/hold"
}

cups_release() {
    rm -f "$(cups_control "$1")/hold"
}

cups_report() {
    local name=$1
    shift
    local control
    control=$(cups_control "$name")
    # Replaced whole, so that the backend never reads half of it.
    if (($#)); then
        printf '%s\n' "$@" >"$control/report.new"
    else
        : >"$control/report.new"
    fi
    mv -f "$control/report.new" "$control/report"
}

cups_printer_state() {
    local line
    line=$(LC_ALL=C lpstat -h "$CUPS_SOCKET" -p "$1" 2>/dev/null | head -n 1) ||
        cups_fail "lpstat -p $1 failed"
    case $line in
    *" is idle."*) echo 3 ;;
    *" now printing "*) echo 4 ;;
    *" disabled since "*) echo 5 ;;
    *) cups_fail "lpstat -p $1 said: $line" ;;
    esac
}

cups_job_count() {
    LC_ALL=C lpstat -h "$CUPS_SOCKET" -W not-completed -o "$1" 2>/dev/null | grep -c . || true
}

cups_wait_jobs() {
    local name=$1 count=$2 tenths=$((${3:-15} * 10)) seen
    while :; do
        seen=$(cups_job_count "$name")
        [[ $seen == "$count" ]] && return 0
        ((tenths-- > 0)) || cups_fail "queue $name has $seen jobs, not $count"
        sleep 0.1
    done
}

cups_wait_state() {
    local name=$1 state=$2 tenths=$((${3:-15} * 10)) seen
    while :; do
        seen=$(cups_printer_state "$name")
        [[ $seen == "$state" ]] && return 0
        ((tenths-- > 0)) || cups_fail "queue $name has printer-state $seen, not $state"
        sleep 0.1
    done
}
