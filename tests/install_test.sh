#!/usr/bin/env bash
# An install into a scratch prefix lays down the program, its manual page, its systemd unit
# and status folder entry, and the copyright and changelog, and nothing else: no tests, no
# examples, no library. Each is checked for what it must hold.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail
build=$1
source=$2
version=$3
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "$1" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
actual=$(cd "$prefix" && find . ! -type d | sort)
expected='./bin/lcd-panel
./lib/systemd/system/lcd-panel@.service
./lib/tmpfiles.d/lcd-panel.conf
./share/doc/lcd-panel/changelog.gz
./share/doc/lcd-panel/copyright
./share/man/man1/lcd-panel.1.gz'
[[ $actual == "$expected" ]] || fail $'installed:\n'"$actual"$'\nexpected:\n'"$expected"
[[ -x $prefix/bin/lcd-panel ]] || fail "bin/lcd-panel is not executable"

# Compressed as Debian compresses, gzip -9n: no file name and no time stamp in the header,
# so that the same text always gives the same bytes.
for gz in share/man/man1/lcd-panel.1.gz share/doc/lcd-panel/changelog.gz; do
    header=$(od -An -tx1 -N8 "$prefix/$gz" | tr -d ' \n')
    [[ $header == 1f8b080000000000 ]] ||
        fail "$gz: gzip header $header has a name or a time stamp"
done
zcat "$prefix/share/man/man1/lcd-panel.1.gz" | cmp - "$source/man/lcd-panel.1"

# The unit starts the program this install laid down.
grep -qx "ExecStart=$prefix/bin/lcd-panel" "$prefix/lib/systemd/system/lcd-panel@.service" ||
    fail "unit: $(grep ExecStart "$prefix/lib/systemd/system/lcd-panel@.service")"

# The copyright file's licence is LICENSE's text, word for word, in the machine-readable
# format: one space before each line, " ." for an empty one.
copyright=$prefix/share/doc/lcd-panel/copyright
head -1 "$copyright" |
    grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "copyright: no Format line"
notice=$(sed -n 's/^Copyright (c) //p' "$source/LICENSE")
grep -qxF "Copyright: $notice" "$copyright" || fail "copyright: not '$notice'"
text=$(sed -n '/^License: Expat$/,$p' "$copyright" | tail -n +2 | sed 's/^ \.$//; s/^ //')
[[ $text == "$(sed -n '/^Permission/,$p' "$source/LICENSE")" ]] ||
    fail "copyright: the licence text differs from LICENSE"

# The changelog is one the Debian tools read, for this version.
if command -v dpkg-parsechangelog >/dev/null; then
    changelog=$(mktemp)
    zcat "$prefix/share/doc/lcd-panel/changelog.gz" >"$changelog"
    logged=$(dpkg-parsechangelog -l "$changelog" -S Version)
    rm -f "$changelog"
    [[ $logged == "$version" ]] || fail "changelog version $logged, project $version"
fi
