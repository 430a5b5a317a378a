#!/usr/bin/env bash
# The installed unit, as one instance: systemd-analyze verify finds nothing in it (its
# manual page included), and the offline security review rates its exposure at 0.5 or lower.
# Usage: service_test.sh BUILD_DIR
set -euo pipefail
build=$1
command -v systemd-analyze >/dev/null || { echo "systemd-analyze is not installed" >&2; exit 77; }
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "$1" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
unit=$prefix/lib/systemd/system/lcd-panel@tty2.service

# verify also runs man on Documentation=, so it reads the page this install laid down.
found=$(MANPATH=$prefix/share/man systemd-analyze verify "$unit" 2>&1) ||
    fail $'systemd-analyze verify failed:\n'"$found"
[[ -z $found ]] || fail $'systemd-analyze verify found:\n'"$found"

review=$(systemd-analyze security --offline=true --no-pager "$unit" 2>&1) ||
    fail $'systemd-analyze security failed:\n'"$review"
level=$(sed -n 's/.*Overall exposure level for lcd-panel@tty2.service: \([0-9.]*\).*/\1/p' \
    <<<"$review")
[[ -n $level ]] || fail $'no exposure level:\n'"$review"
awk -v level="$level" 'BEGIN { exit !(level <= 0.5) }' ||
    fail $'exposure '"$level"$' is over 0.5:\n'"$(grep '✗' <<<"$review")"
echo "exposure $level"
