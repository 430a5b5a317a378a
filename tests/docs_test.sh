#!/usr/bin/env bash
# The manual page stands alone, yet what it says of the status file must be what the writer's
# guide says: the items of a record, every case of the table of what the panel shows for a
# file that is not a clean record, and the list of what a name shows as "?". Both are brought
# down to plain text, one fact a line, and must agree line for line.
# Usage: docs_test.sh GUIDE PAGE
set -euo pipefail
guide=$1
page=$2

# Markup off, runs of spaces made one, and each fact on one line.
plain() {
    sed -e 's/`//g' -e 's/\*\*//g' -e 's/\\f[BIRP]//g' -e 's/\\-/-/g' -e "s/\\\\(aq/'/g" \
        -e 's/\\&//g' -e 's/[[:space:]][[:space:]]*/ /g' -e 's/^ //' -e 's/ $//'
}

guide_facts() {
    awk '
        function trim(t) { gsub(/^[ \t]+|[ \t]+$/, "", t); return t }
        function flush() { if (bullet != "") print "name: " bullet; bullet = "" }
        /^## / { flush(); section = $0; next }
        section == "## The format" && /^\| [0-9]+ \|/ {
            split($0, cell, "|")
            print "item " trim(cell[2]) ". " trim(cell[3]) ": " trim(cell[4])
            next
        }
        section ~ /^## What the panel shows/ {
            if (/^\|/) {
                split($0, cell, "|")
                if (trim(cell[2]) != "situation" && cell[2] !~ /^-+$/)
                    print "case: " trim(cell[2]) " => " trim(cell[3])
            } else if (/^- /) {
                flush(); bullet = substr($0, 3)
            } else if (/^  / && bullet != "") {
                bullet = bullet " " trim($0)
            } else {
                flush()
            }
        }
        END { flush() }
    ' "$guide" | plain
}

page_facts() {
    awk '
        # A line of the page as text: a font macro gives its words, a two-font one (.BR and
        # the like) its words run together, as groff sets them.
        function text(line,    words) {
            if (line ~ /^\.[BI] /) return substr(line, 4)
            if (line ~ /^\.(BR|RB|IR|RI|BI|IB) /) {
                words = substr(line, 5); gsub(/"/, "", words); gsub(/ /, "", words)
                return words
            }
            return line
        }
        function flush() {
            if (kind != "") print kind body
            kind = ""; body = ""
        }
        /^\.SH/ { flush(); section = $2; next }
        /^\.(TP|PP|IP|RS|RE|SH|EX|EE)( |$)/ {
            flush()
            if (section == "FILES" && $1 == ".IP" && $2 ~ /^[0-9]+\.$/) {
                kind = "item " $2 " "
            } else if (section == "NOTES" && $1 == ".TP") {
                kind = "case: "; tag = 1
            } else if (section == "NOTES" && $1 == ".IP" && $2 == "\\(bu") {
                kind = "name: "
            }
            next
        }
        kind != "" {
            if (tag) { body = text($0) " =>"; tag = 0 } else { body = body " " text($0) }
        }
        END { flush() }
    ' "$page" | plain
}

guide_text=$(guide_facts)
page_text=$(page_facts)
for kind in item case name; do
    if ! grep -q "^$kind" <<<"$guide_text" || ! grep -q "^$kind" <<<"$page_text"; then
        echo "no '$kind' facts found in one of the two: the test no longer reads them" >&2
        exit 1
    fi
done
if ! diff -u --label "$guide" --label "$page" <(echo "$guide_text") <(echo "$page_text") >&2; then
    echo "the manual page and the writer's guide say different things (above)" >&2
    exit 1
fi
