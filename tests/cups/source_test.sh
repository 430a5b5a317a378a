#!/usr/bin/env bash
# Where lcd-panel-cups asks, as lp and lpstat would: -h with a domain socket's path or
# HOST:PORT, CUPS_SERVER (which -h overrides), IPP_PORT, an ipp:// URI as the destination,
# and without a destination the default one (LPDEST, PRINTER, else the server's, followed when
# it is set or changed). Each case is a writer of its own, side by side on one scheduler; the
# queues' records differ, so that each shows which queue it asked.
# Usage: source_test.sh LCD_PANEL_CUPS
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/writer.sh"
writer_tests_begin "$1"
office='-1 -1 1 4 alice'
spare='-1 -1 0 5 -'

# The writer NAME started with the environment VAR=VALUE... and the arguments after --.
start_with() {
    local name=$1
    shift
    local -a environment=()
    while [[ $1 != -- ]]; do
        environment+=("$1")
        shift
    done
    shift
    writer_start_in "$name" "$(cups_scratch "$name")" env "${environment[@]}" "$WRITER" "$@"
}

cups_add_queue Office
cups_hold Office
cups_print Office alice >/dev/null
cups_add_queue Spare
cups_disable Spare
nothing=127.0.0.1:$(cups_free_port)

writer_start SocketPath -h "$CUPS_SOCKET" Office
writer_start HostPort -h "$CUPS_ADDRESS" Office
start_with Environment "CUPS_SERVER=$CUPS_ADDRESS" -- Office
start_with EnvironmentSocket "CUPS_SERVER=$CUPS_SOCKET" -- Office
start_with OptionOverEnvironment "CUPS_SERVER=$nothing" -- -h "$CUPS_ADDRESS" Office
start_with IppPort "IPP_PORT=$CUPS_PORT" -- -h 127.0.0.1 Office
writer_start Uri "ipp://$CUPS_ADDRESS/printers/Office"
writer_start UriOfNoQueue "ipp://$CUPS_ADDRESS/printers/NeverMade"
writer_start Default -h "$CUPS_ADDRESS"
start_with Lpdest LPDEST=Spare PRINTER=Office -- -h "$CUPS_ADDRESS"
start_with Printer PRINTER=Spare -- -h "$CUPS_ADDRESS"

expect_record SocketPath "$office"
expect_record HostPort "$office"
expect_record Environment "$office"
expect_record EnvironmentSocket "$office"
expect_record OptionOverEnvironment "$office"
expect_record IppPort "$office"
expect_record Uri "$office"
expect_record UriOfNoQueue "$UNKNOWN"
expect_record Lpdest "$spare"
expect_record Printer "$spare"
# No default destination yet.
expect_record Default "$UNKNOWN"
cups_set_default Office
expect_record Default "$office"
cups_set_default Spare
expect_record Default "$spare"
echo "all cases passed"
