#!/usr/bin/env bash
# What lcd-panel-cups writes is told twice: in the writer's guide (the section "What
# lcd-panel-cups writes") and in the writer's manual page (the section WHAT IT WRITES). Both
# are brought down to plain text, one fact a line: each item of the record with its field, its
# value and what it is while the status is unknown; the record for an unknown status; and each
# case in which that record is written. The two must agree line for line, and within each the
# unknown record must be the items' unknown values in the file's order.
# Usage: cups_docs_test.sh GUIDE PAGE
set -euo pipefail
guide=$1
page=$2

# Markup off, runs of spaces made one, and no full stop at the end of a value or a fact.
plain() {
    sed -e 's/`//g' -e 's/\*\*//g' -e 's/\\f[BIRP]//g' -e 's/\\%//g' -e 's/\\-/-/g' \
        -e "s/\\\\(aq/'/g" -e 's/\\&//g' -e 's/[[:space:]][[:space:]]*/ /g' -e 's/^ //' \
        -e 's/ $//' -e 's/\. => / => /' -e 's/\.$//'
}

# In the guide's section: the table's rows, the first code block (the unknown record) and the
# list of cases.
guide_facts() {
    awk '
        function trim(t) { gsub(/^[ \t]+|[ \t]+$/, "", t); return t }
        function flush() { if (bullet != "") print "when: " bullet; bullet = "" }
        /^## / { flush(); inside = ($0 == "## What lcd-panel-cups writes"); next }
        !inside { next }
        /^```/ {
            flush()
            if (fence) { fence = 0; if (!blocks++) print "record:" record }
            else fence = 1
            next
        }
        fence { if (!blocks) record = record " " $0; next }
        /^\|/ {
            flush()
            split($0, cell, "|")
            if (trim(cell[2]) != "item" && cell[2] !~ /^-+$/)
                print "row: " trim(cell[2]) " (" trim(cell[3]) "): " trim(cell[4]) " => " trim(cell[5])
            next
        }
        /^- / { flush(); bullet = substr($0, 3); next }
        /^  / && bullet != "" { bullet = bullet " " trim($0); next }
        { flush() }
        END { flush() }
    ' "$guide" | plain
}

# In the page's section: each .TP entry is a row, its tag the item and field, its first
# paragraph the value and the .IP paragraph after it the value while unknown; the first
# example (.EX) is the unknown record and the bullets are the cases.
page_facts() {
    awk '
        # A line of the page as text: a font macro gives its words, a two-font one (.BR and
        # the like) its words run together, as groff sets them.
        function text(line,    words) {
            if (line ~ /^\.[BI] /) { words = substr(line, 4); gsub(/"/, "", words); return words }
            if (line ~ /^\.(BR|RB|IR|RI|BI|IB) /) {
                words = substr(line, 5); gsub(/"/, "", words); gsub(/ /, "", words)
                return words
            }
            return line
        }
        function flush() {
            if (part == "value") print "row: " tag ": " value " => (no unknown value)"
            if (part == "unknown") {
                known = unknown
                sub(/^[ \t]+/, "", known)
                if (sub(/^When the status is unknown: /, "", known)) print "row: " tag ": " value " => " known
                else print "row: " tag ": " value " => (not said as the others are: " unknown ")"
            }
            if (part == "bullet") print "when: " body
            part = ""; tag = ""; value = ""; unknown = ""; body = ""
        }
        /^\.SH/ { flush(); name = substr($0, 5); gsub(/"/, "", name); inside = (name == "WHAT IT WRITES"); next }
        !inside { next }
        /^\.EX/ { flush(); example = 1; next }
        /^\.EE/ { if (!examples++) print "record:" record; example = 0; next }
        example { if (!examples) record = record " " $0; next }
        /^\.TP/ { flush(); part = "tag"; next }
        /^\.IP \\\(bu/ { flush(); part = "bullet"; next }
        /^\.IP( |$)/ && (part == "value" || part == "unknown") { part = "unknown"; next }
        /^\.(PP|IP|RS|RE|SS)( |$)/ { flush(); next }
        /^\.\\"/ { next }
        part == "tag" { tag = text($0); part = "value"; next }
        part == "value" { value = value " " text($0); next }
        part == "unknown" { unknown = unknown " " text($0); next }
        part == "bullet" { body = body " " text($0); next }
        END { flush() }
    ' "$page" | plain
}

guide_text=$(guide_facts)
page_text=$(page_facts)

for side in guide page; do
    if [[ $side == guide ]]; then text=$guide_text; file=$guide; else text=$page_text; file=$page; fi
    rows=$(grep -c '^row: ' <<<"$text" || true)
    if ((rows != 5)); then
        echo "$file: $rows items of the record found, not 5: the test no longer reads them" >&2
        exit 1
    fi
    if ! grep -q '^when: ' <<<"$text" || ! grep -q '^record: ' <<<"$text"; then
        echo "$file: no unknown record or no case for it found: the test no longer reads them" >&2
        exit 1
    fi
    # The record shown for an unknown status is the items' unknown values, in order.
    said=$(grep '^row: ' <<<"$text" | sed 's/.* => //' | paste -sd ' ')
    shown=$(grep '^record: ' <<<"$text" | sed 's/^record: //')
    if [[ $said != "$shown" ]]; then
        echo "$file: the unknown record is '$shown' but its items say '$said'" >&2
        exit 1
    fi
done

if ! diff -u --label "$guide" --label "$page" <(echo "$guide_text") <(echo "$page_text") >&2; then
    echo "the manual page of lcd-panel-cups and the writer's guide say different things (above)" >&2
    exit 1
fi
