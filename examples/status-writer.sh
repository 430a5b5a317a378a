#!/bin/sh
# Plays the printer's writer: every couple of seconds it writes a new status record into
# print2LCD.txt in the given folder (default: the working folder). It goes through the states
# lcd-panel-cups writes, in turn: 3 idle, 4 printing, 5 stopped, and 0 for a printer it
# cannot reach, with that writer's record for it (ink and paper -1, nothing waiting, user -).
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
    shownInk=$ink shownPaper=$paper
    case $((cycle % 4)) in
    0) state=3 waiting=0 name=- ;;
    1) state=4 waiting=$((cycle % 5 + 1)) ;;
    2) state=5 waiting=$((cycle % 5)) ;;
    3) state=0 waiting=0 name=- shownInk=-1 shownPaper=-1 ;;
    esac
    tmp="$folder/.print2LCD.txt.$$"
    printf '%d\n%d\n%d\n%d\n%s\n' "$shownInk" "$shownPaper" "$waiting" "$state" "$name" > "$tmp"
    mv -f "$tmp" "$folder/print2LCD.txt"
    ink=$(( ink > 0 ? ink - 1 : 100 ))
    paper=$(( paper > 3 ? paper - 3 : 500 ))
    cycle=$((cycle + 1))
    sleep 2
done
