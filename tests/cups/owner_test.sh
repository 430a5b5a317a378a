#!/usr/bin/env bash
# The job owner lcd-panel-cups writes, as a real scheduler hands it over: one word of 1 to 7
# bytes, whitespace and control characters made "_", cut without splitting a UTF-8 character.
# And the stock policy's privacy: a writer under an account of its own (not root, not in the
# SystemGroup) is not shown another user's job owner, and writes "-" (its own job's owner it
# is shown); run as root it is shown every owner. The account is the process's own, whatever
# CUPS_USER says: a writer under nobody started with CUPS_USER=root is still not shown it.
# Each case has a queue, a held job and a writer of its own, side by side on one scheduler.
# Usage: owner_test.sh LCD_PANEL_CUPS
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/writer.sh"
writer_tests_begin "$1"

# The owner as lp sends it, and as the record must show it. (The scheduler itself turns a
# name with an ASCII control character into "anonymous"; C1 controls reach the writer.)
owners=(
    guest guest
    seven77 seven77
    eightchr eightch
    'a b' a_b
    '  lead' __lead
    $'nel\xc2\x85x' nel_x
    $'\xc2\x9b31m' _31m
    $'nb\xc2\xa0sp' nb_sp
    김철수 김철
    가나다라마바사아자차 가나
    $'김\xe3\x80\x80철수' 김_철
    éééé ééé
    $'ab\xf0\x9f\x98\x80cd' ab😀c
    😀😀 😀
    abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghij abcdefg
)

for ((i = 0; i < ${#owners[@]}; i += 2)); do
    queue=Owner$((i / 2))
    cups_add_queue "$queue"
    cups_hold "$queue"
    cups_print "$queue" "${owners[i]}" >/dev/null
    writer_start "$queue" -h "$CUPS_ADDRESS" "$queue"
done

# One job of alice's, seen by root and by an account of its own.
cups_add_queue Private
cups_hold Private
cups_print Private alice >/dev/null
writer_start AsRoot -h "$CUPS_ADDRESS" Private
own=$(cups_scratch AsNobody)
chown nobody:nogroup "$own"
# The build folder may be closed to others: the account runs a copy of its own.
install -m 755 "$WRITER" "$CUPS_DIR/work/lcd-panel-cups"
writer_start_in AsNobody "$own" setpriv --reuid=nobody --regid=nogroup --clear-groups \
    "$CUPS_DIR/work/lcd-panel-cups" -h "$CUPS_ADDRESS" Private
# Whoever starts it may set CUPS_USER, which libcups's own requests would send as the user.
claims_root=$(cups_scratch ClaimsRoot)
chown nobody:nogroup "$claims_root"
writer_start_in ClaimsRoot "$claims_root" env CUPS_USER=root setpriv --reuid=nobody \
    --regid=nogroup --clear-groups "$CUPS_DIR/work/lcd-panel-cups" -h "$CUPS_ADDRESS" Private
# Its own job's owner it is shown: the "-" above is the policy, not a name it failed to read.
cups_add_queue OwnJob
cups_hold OwnJob
cups_print OwnJob nobody >/dev/null
own_job=$(cups_scratch OwnJobAsNobody)
chown nobody:nogroup "$own_job"
writer_start_in OwnJobAsNobody "$own_job" setpriv --reuid=nobody --regid=nogroup --clear-groups \
    "$CUPS_DIR/work/lcd-panel-cups" -h "$CUPS_ADDRESS" OwnJob

for ((i = 0; i < ${#owners[@]}; i += 2)); do
    expect_record "Owner$((i / 2))" "-1 -1 1 4 ${owners[i + 1]}"
done
expect_record AsRoot '-1 -1 1 4 alice'
expect_record AsNobody '-1 -1 1 4 -'
expect_record ClaimsRoot '-1 -1 1 4 -'
expect_record OwnJobAsNobody '-1 -1 1 4 nobody'
owner=$(stat -c %U "$own/print2LCD.txt")
[[ $owner == nobody ]] || fail "the account's file is $owner's, not nobody's"
echo "all cases passed"
