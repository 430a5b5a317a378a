#!/usr/bin/env bash
# lcd-panel-cups's command line, with no scheduler needed: --help and --version print to
# standard output and exit 0; a bad option or operand is one line of error (getopt_long's
# own for what it refuses), then the hint, on standard error, and exit status 2; a print2LCD.txt that is a folder, or a link to one,
# is refused at the start with one line on standard error and exit status 1. None of them
# writes a status file.
# Usage: options_test.sh LCD_PANEL_CUPS VERSION
set -euo pipefail
writer=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# Should an operand be taken for a destination, it is asked of a server that cannot answer,
# never of the machine's own.
export CUPS_SERVER=/nonexistent/cups.sock HOME=$work CUPS_SERVERROOT=$work
unset LPDEST PRINTER
hint="Try 'lcd-panel-cups --help' for more information."

# Runs the writer in a fresh folder (made by the command SETUP) with ARGS, at most 10 s;
# sets status, out and err.
run() {
    local setup=$1
    shift
    rm -rf "$work/run" "$work/elsewhere"
    mkdir "$work/run" "$work/elsewhere"
    (cd "$work/run" && eval "$setup")
    status=0
    (cd "$work/run" && exec timeout -s KILL 10 "$writer" "$@") >"$work/out" 2>"$work/err" ||
        status=$?
    out=$(cat "$work/out")
    err=$(cat "$work/err")
}

run : --help
((status == 0)) || fail "--help: exit status $status"
[[ $out == "Usage: lcd-panel-cups "* && -z $err ]] || fail "--help printed: $out / $err"
[[ ! -e $work/run/print2LCD.txt ]] || fail "--help wrote a status file"
run : --version
((status == 0)) || fail "--version: exit status $status"
[[ ${out%%$'\n'*} == "lcd-panel-cups $version" && -z $err ]] ||
    fail "--version printed: $out / $err"

# Each refusal as WORDS (split at spaces; <empty> is an empty word) and the line that must
# come before the hint (a pattern): getopt_long's own words for what it refuses, the writer's
# for the rest.
refusals=(
    "-x|lcd-panel-cups: invalid option -- 'x'"
    "Office -hx -q|lcd-panel-cups: invalid option -- 'q'"
    "--bogus|lcd-panel-cups: unrecognized option '--bogus'"
    "-h|lcd-panel-cups: option requires an argument -- 'h'"
    "Office -h|lcd-panel-cups: option requires an argument -- 'h'"
    "--help=yes|lcd-panel-cups: option '--help' doesn't allow an argument"
    "Office Spare|lcd-panel-cups: more than one destination"
    "-- Office Spare|lcd-panel-cups: more than one destination"
    "-h a -h b Office|lcd-panel-cups: more than one server"
    "-h <empty>|lcd-panel-cups: an empty server"
    "<empty>|lcd-panel-cups: an empty destination"
    "ipp://|lcd-panel-cups: *'ipp://'*"
    "ipps:///printers/x|lcd-panel-cups: *'ipps:///printers/x'*"
)
for refusal in "${refusals[@]}"; do
    words=${refusal%%|*}
    expected=${refusal#*|}
    read -r -a args <<<"$words"
    for at in "${!args[@]}"; do
        [[ ${args[at]} != '<empty>' ]] || args[at]=
    done
    # By its path, as a user starts it: the messages name the program, not the path.
    run : "${args[@]}"
    ((status == 2)) || fail "'$words': exit status $status, not 2 ($err)"
    [[ -z $out ]] || fail "'$words': printed on stdout: $out"
    # shellcheck disable=SC2053 # a pattern
    [[ $err == $expected$'\n'"$hint" ]] ||
        fail "'$words': stderr is not the line '$expected' and the hint:"$'\n'"$err"
    [[ ! -e $work/run/print2LCD.txt ]] || fail "'$words' wrote a status file"
done

# Options after the destination are options still, even where POSIXLY_CORRECT would have
# getopt stop at the first operand.
export POSIXLY_CORRECT=1
run : Office -x
[[ $status == 2 && $err == "lcd-panel-cups: invalid option -- 'x'"$'\n'"$hint" ]] ||
    fail "POSIXLY_CORRECT, 'Office -x': status $status:"$'\n'"$err"
unset POSIXLY_CORRECT

for setup in 'mkdir print2LCD.txt' 'ln -s ../elsewhere print2LCD.txt'; do
    run "$setup" Office
    ((status == 1)) || fail "$setup: exit status $status, not 1 ($err)"
    [[ -n $err && $err != *$'\n'* && -z $out ]] ||
        fail "$setup: not one line on stderr:"$'\n'"$err"
    [[ -d $work/run/print2LCD.txt && -z $(ls -A "$work/elsewhere") ]] ||
        fail "$setup: the folder was changed"
done
echo "all cases passed"
