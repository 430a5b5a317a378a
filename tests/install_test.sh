#!/usr/bin/env bash
# An install into a scratch prefix lays down the program, its manual page, its systemd unit
# and status folder entry, and the copyright and changelog, and nothing else: no tests, no
# examples, no library; and, where the build has the writer lcd-panel-cups, the same for it,
# as a component of its own that holds the writer's files and nothing of the panel's. Each
# file is checked for what it must hold.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR VERSION [WRITER_BUILT (TRUE|FALSE)]
set -euo pipefail
build=$1
source=$2
version=$3
writer=${4:-FALSE}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "$1" >&2; exit 1; }

panel_files='./bin/lcd-panel
./lib/systemd/system/lcd-panel@.service
./lib/tmpfiles.d/lcd-panel.conf
./share/doc/lcd-panel/changelog.gz
./share/doc/lcd-panel/copyright
./share/man/man1/lcd-panel.1.gz'
writer_files='./bin/lcd-panel-cups
./lib/systemd/system/lcd-panel-cups@.service
./lib/tmpfiles.d/lcd-panel-cups.conf
./share/doc/lcd-panel-cups/changelog.gz
./share/doc/lcd-panel-cups/copyright
./share/man/man1/lcd-panel-cups.1.gz'
programs=(lcd-panel)
expected=$panel_files
if [[ $writer == TRUE ]]; then
    programs+=(lcd-panel-cups)
    expected=$(sort <<<"$panel_files"$'\n'"$writer_files")
fi

cmake --install "$build" --prefix "$prefix" >/dev/null
actual=$(cd "$prefix" && find . ! -type d | sort)
[[ $actual == "$expected" ]] || fail $'installed:\n'"$actual"$'\nexpected:\n'"$expected"

# The writer's component is what its package is made of.
if [[ $writer == TRUE ]]; then
    cmake --install "$build" --prefix "$prefix/component" --component lcd-panel-cups >/dev/null
    actual=$(cd "$prefix/component" && find . ! -type d | sort)
    [[ $actual == "$writer_files" ]] ||
        fail $'the component lcd-panel-cups installed:\n'"$actual"$'\nexpected:\n'"$writer_files"
    rm -rf "$prefix/component"
fi

for program in "${programs[@]}"; do
    [[ -x $prefix/bin/$program ]] || fail "bin/$program is not executable"

    # Compressed as Debian compresses, gzip -9n: no file name and no time stamp in the
    # header, so that the same text always gives the same bytes.
    for gz in "share/man/man1/$program.1.gz" "share/doc/$program/changelog.gz"; do
        header=$(od -An -tx1 -N8 "$prefix/$gz" | tr -d ' \n')
        [[ $header == 1f8b080000000000 ]] ||
            fail "$gz: gzip header $header has a name or a time stamp"
    done
    zcat "$prefix/share/man/man1/$program.1.gz" | cmp - "$source/man/$program.1"

    # The copyright file's licence is LICENSE's text, word for word, in the machine-readable
    # format: one space before each line, " ." for an empty one.
    copyright=$prefix/share/doc/$program/copyright
    head -1 "$copyright" |
        grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
        fail "$program copyright: no Format line"
    notice=$(sed -n 's/^Copyright (c) //p' "$source/LICENSE")
    grep -qxF "Copyright: $notice" "$copyright" || fail "$program copyright: not '$notice'"
    text=$(sed -n '/^License: Expat$/,$p' "$copyright" | tail -n +2 | sed 's/^ \.$//; s/^ //')
    [[ $text == "$(sed -n '/^Permission/,$p' "$source/LICENSE")" ]] ||
        fail "$program copyright: the licence text differs from LICENSE"

    # The changelog is one the Debian tools read, of the one source, for this version.
    if command -v dpkg-parsechangelog >/dev/null; then
        changelog=$(mktemp)
        zcat "$prefix/share/doc/$program/changelog.gz" >"$changelog"
        logged=$(dpkg-parsechangelog -l "$changelog" -S Version)
        logged_source=$(dpkg-parsechangelog -l "$changelog" -S Source)
        rm -f "$changelog"
        [[ $logged == "$version" ]] || fail "$program changelog version $logged, project $version"
        [[ $logged_source == lcd-panel ]] || fail "$program changelog of $logged_source"
    fi
done

# Each unit starts the program this install laid down; the writer's is given the destination
# from the instance as one word after "--", whatever it holds.
grep -qx "ExecStart=$prefix/bin/lcd-panel" "$prefix/lib/systemd/system/lcd-panel@.service" ||
    fail "unit: $(grep ExecStart "$prefix/lib/systemd/system/lcd-panel@.service")"
if [[ $writer == TRUE ]]; then
    unit=$prefix/lib/systemd/system/lcd-panel-cups@.service
    # shellcheck disable=SC2016 # the unit's own ${...}, which systemd expands
    grep -qxF 'ExecStart='"$prefix"'/bin/lcd-panel-cups -- ${LCD_PANEL_CUPS_DESTINATION}' "$unit" ||
        fail "writer's unit: $(grep ExecStart "$unit")"
    grep -qxF 'Environment="LCD_PANEL_CUPS_DESTINATION=%I"' "$unit" ||
        fail "writer's unit: $(grep Environment "$unit")"

    # Both packages make the status folder, by the same line, so that it is there whichever
    # is installed: systemd-tmpfiles takes the two without a word, and makes the folder once,
    # writable by lp. (As root only: the folder is given to lp.)
    tmpfiles=$prefix/lib/tmpfiles.d
    cmp "$tmpfiles/lcd-panel.conf" "$tmpfiles/lcd-panel-cups.conf" ||
        fail "the two tmpfiles.d entries differ"
    if ((EUID == 0)) && command -v systemd-tmpfiles >/dev/null; then
        root=$prefix/root
        mkdir -p "$root/usr/lib/tmpfiles.d" "$root/etc" "$root/run"
        cp /etc/passwd /etc/group "$root/etc/"
        cp "$tmpfiles"/*.conf "$root/usr/lib/tmpfiles.d/"
        said=$(systemd-tmpfiles --root="$root" --create 2>&1) ||
            fail $'systemd-tmpfiles failed:\n'"$said"
        [[ -z $said ]] || fail $'systemd-tmpfiles said of the two entries:\n'"$said"
        made=$(stat -c '%a %U %G' "$root/run/lcd-panel")
        [[ $made == '775 root lp' ]] || fail "the status folder was made $made"
    fi
fi
