#!/bin/sh
# Plays the printer's writer: every couple of seconds it writes a new status record into
# print2LCD.txt in the given folder (default: the working folder).
#
# It writes each record to a temporary file in the same folder and renames it over the old
# one, so that a reader opening the file sees either the old record or the new one, whole.
set -eu
folder=${1:-.}
names="guest 홍길 kim lee 김철 park"
ink=100
paper=500
cycle=0
while :; do
    set -- $names
    shift $((cycle % 6))
    name=$1
    waiting=$((cycle % 5))
    state=$((cycle % 3))
    tmp="$folder/.print2LCD.txt.$$"
    printf '%d\n%d\n%d\n%d\n%s\n' "$ink" "$paper" "$waiting" "$state" "$name" > "$tmp"
    mv -f "$tmp" "$folder/print2LCD.txt"
    ink=$(( ink > 0 ? ink - 1 : 100 ))
    paper=$(( paper > 3 ? paper - 3 : 500 ))
    cycle=$((cycle + 1))
    sleep 2
done
