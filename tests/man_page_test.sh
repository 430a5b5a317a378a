#!/usr/bin/env bash
# The manual page renders for both terminal kinds without a single warning from groff.
# Usage: man_page_test.sh PAGE
set -euo pipefail
page=$1
command -v groff >/dev/null || { echo "groff is not installed" >&2; exit 77; }
for device in utf8 ascii; do
    warnings=$(groff -ww -man -T"$device" "$page" 2>&1 >/dev/null)
    if [[ -n $warnings ]]; then
        printf 'groff -T%s:\n%s\n' "$device" "$warnings" >&2
        exit 1
    fi
done
