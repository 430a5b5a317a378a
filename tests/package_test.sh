#!/usr/bin/env bash
# The Debian packages, built from the sources as a packager builds them and with user flags
# that turn every hardening option off: lcd-panel holds exactly the panel, its page, its
# unit, the status folder's tmpfiles.d entry and the Debian documents under /usr, and never
# depends on libcups; where the writer is built, lcd-panel-cups holds the same for the
# writer, depends on libcups2, recommends lcd-panel, and its maintainer scripts tend its own
# units; a build without the writer makes the panel's package alone, unchanged. Their fields
# are complete and their descriptions fit 80 columns; both programs are hardened all the
# same. A package without a maintainer, or of a build that cannot be fortified, is refused,
# with one message that says why, before anything is installed, and no other word but
# cpack's own that it stopped.
# Usage: package_test.sh SOURCE_DIR VERSION CXX_COMPILER WRITER_BUILT(TRUE|FALSE) [TOOLCHAIN_FILE]
set -euo pipefail
source=$1
version=$2
compiler=$3
writer=$4
toolchain=${5:-}
for tool in dpkg-deb dpkg-shlibdeps file readelf; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 77; }
done
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { echo "$1" >&2; exit 1; }
run() { "$@" >"$out/log" 2>&1 || { cat "$out/log" >&2; fail "failed: $*"; }; }

maintainer='Jane Packager <jane@example.org>'
# The writer is asked for where the project's own build has it, so that a build that should
# make it fails rather than leaving it out.
configure=(cmake -S "$source" -B "$out/build" -DCMAKE_CXX_COMPILER="$compiler"
    -DLCD_PANEL_TESTS=OFF -DLCD_PANEL_BENCH=OFF
    "-DLCD_PANEL_CUPS=$([[ $writer == TRUE ]] && echo ON || echo OFF)"
    "-DCMAKE_CXX_FLAGS=-fno-stack-protector -fno-stack-clash-protection -U_FORTIFY_SOURCE -fno-PIE"
    "-DCMAKE_EXE_LINKER_FLAGS=-no-pie -Wl,-z,lazy -Wl,-z,norelro")
[[ -z $toolchain ]] || configure+=(-DCMAKE_TOOLCHAIN_FILE="$toolchain")
command -v ninja >/dev/null && configure+=(-G Ninja)

# Refused: no maintainer, then an unoptimised build.
run "${configure[@]}" -DCMAKE_BUILD_TYPE=Release -DCPACK_DEBIAN_PACKAGE_MAINTAINER=
run cmake --build "$out/build"
package() { rm -rf "$out/deb" && (cd "$out/build" && cpack -G DEB -B "$out/deb"); }
# A refusal is its one message, and cpack stops there: before installing anything, and with
# no word from the generator after it (cpack's own line that the generator did not start
# is all that may follow). WHY is a piece of the message that says what to do.
refused() {
    local why=$1 message
    package >"$out/log" 2>&1 && fail "packaged: $why"
    message=$(sed '/^CPack Error: Cannot initialize the generator DEB$/d' "$out/log")
    # The message as CMake prints it: its heading, then its text, indented, and nothing else.
    if [[ ${message%%$'\n'*} != "CMake Error at "*"/CheckPackage.cmake:"*" (message):" ]] ||
        grep -qv -e '^$' -e '^  ' <<<"${message#*$'\n'}"; then
        cat "$out/log" >&2
        fail "not the one message alone for: $why"
    fi
    [[ $(tr -s ' \n' '  ' <<<"$message") == *"$why"* ]] ||
        { cat "$out/log" >&2; fail "no word why: $why"; }
    [[ ! -e $out/deb ]] || fail "something was made in the package folder: $why"
}
refused 'The package needs a maintainer: configure with -DCPACK_DEBIAN_PACKAGE_MAINTAINER="Name <address>"'
run "${configure[@]}" -DCMAKE_BUILD_TYPE=Debug "-DCPACK_DEBIAN_PACKAGE_MAINTAINER=$maintainer"
run cmake --build "$out/build"
refused 'Package an optimised build'

run "${configure[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo
run cmake --build "$out/build"
run package
names=$(cd "$out/deb" && printf '%s\n' *.deb | LC_ALL=C sort)
architecture=$(dpkg-deb -f "$out/deb/$(head -n 1 <<<"$names")" Architecture)
expected_names="lcd-panel_${version}_$architecture.deb"
[[ $writer == TRUE ]] &&
    expected_names="lcd-panel-cups_${version}_$architecture.deb"$'\n'"$expected_names"
[[ $names == "$expected_names" ]] || fail $'packages:\n'"$names"$'\nexpected:\n'"$expected_names"

# A field of the package check_package last checked.
field() { dpkg-deb -f "$deb" "$1"; }
# The checks both packages are held to: PACKAGE SECTION FILES (as dpkg-deb -c lists them).
check_package() {
    local name=$1 section=$2 expected=$3
    deb=$out/deb/${name}_${version}_$architecture.deb
    local files owners description wide
    files=$(dpkg-deb -c "$deb" | awk '{ print $1, $6 }' | grep -v '/$' | sort -k2)
    [[ $files == "$expected" ]] || fail $'package '"$name"$' files:\n'"$files"
    owners=$(dpkg-deb -c "$deb" | awk '{ print $2 }' | sort -u)
    [[ $owners == root/root ]] || fail "$name owners: $owners"

    [[ $(field Package) == "$name" ]] || fail "package name: $(field Package)"
    [[ $(field Version) == "$version" ]] || fail "$name version: $(field Version)"
    [[ $(field Section) == "$section" ]] || fail "$name section: $(field Section)"
    [[ $(field Maintainer) == "$maintainer" ]] || fail "$name maintainer: $(field Maintainer)"
    [[ $(field Depends) == *libc6* ]] || fail "$name depends: $(field Depends)"
    # dpkg refuses an architecture qualifier (libc6:s390x) in a binary package's Depends.
    [[ $(field Depends) != *:* ]] || fail "$name depends with an architecture: $(field Depends)"
    description=$(field Description)
    [[ $(wc -l <<<"$description") -ge 2 ]] || fail "$name has no long description: $description"
    # As the control file holds it, each line of the long description after one space.
    wide=$(dpkg-deb -I "$deb" control | awk '/^Description:/ { on = 1 } on && length($0) > 80')
    [[ -z $wide ]] || fail "$name description lines over 80 columns: $wide"

    rm -rf "$out/control"
    mkdir "$out/control"
    dpkg-deb -e "$deb" "$out/control"
    for script in postinst prerm postrm; do
        [[ -x $out/control/$script ]] || fail "$name: no executable $script"
        sh -n "$out/control/$script" || fail "$name: $script is not a shell script"
    done
    # Each package makes its own status folder entry and stops its own units, no other's.
    grep -qF "systemd-tmpfiles --create $name.conf" "$out/control/postinst" ||
        fail "$name postinst does not make its status folder"
    grep -qF "stop '$name@*.service'" "$out/control/prerm" ||
        fail "$name prerm does not stop its units"

    # Hardened whatever the flags said: a position-independent executable, relocations bound
    # at start-up and then read-only, and a stack protector. (grep reads all that readelf
    # says: one that stopped at the first match would fail the pipe with SIGPIPE.)
    rm -rf "$out/root"
    dpkg-deb -x "$deb" "$out/root"
    program=$out/root/usr/bin/$name
    readelf -h "$program" | grep 'Type:.*DYN' >/dev/null ||
        fail "$name: not a position-independent executable"
    readelf -lW "$program" | grep GNU_RELRO >/dev/null || fail "$name: no read-only relocations"
    readelf -dW "$program" | grep 'FLAGS_1.*NOW' >/dev/null || fail "$name: no immediate binding"
    readelf -sW --dyn-syms "$program" | grep __stack_chk_fail >/dev/null ||
        fail "$name: no stack protector"

    # The program's machine, as file(1) names it, against the package's Architecture field.
    local machine expected_architecture
    machine=$(file -b "$program")
    case $machine in
    *x86-64*) expected_architecture=amd64 ;;
    *aarch64*) expected_architecture=arm64 ;;
    *"IBM S/390"*) expected_architecture=s390x ;;
    *"ELF 32-bit LSB"*", ARM,"*) expected_architecture=armhf ;;
    *"Intel 80386"*) expected_architecture=i386 ;;
    *) fail "a machine this test does not know: $machine" ;;
    esac
    [[ $(field Architecture) == "$expected_architecture" ]] ||
        fail "architecture $(field Architecture) for a program: $machine"
}

# Every source of the programs (of src/, and of writer/ and cups/ for the writer) is compiled
# with _FORTIFY_SOURCE=2 after anything that undefines it; the x86-64 scan only on x86-64.
commands=$out/build/compile_commands.json
mapfile -t units < <(grep -F '"command"' "$commands" |
    grep -oE "$source/(src|writer|cups)/[A-Za-z0-9_]*\.cpp" | sort -u)
[[ " ${units[*]} " == *" $source/src/main.cpp "* && ${#units[@]} -ge 5 ]] ||
    fail "the program's sources were not found: ${units[*]}"
if [[ $writer == TRUE ]]; then
    [[ " ${units[*]} " == *" $source/cups/main.cpp "* ]] ||
        fail "the writer's sources were not found: ${units[*]}"
fi
for unit in "${units[@]}"; do
    command=$(grep -F '"command"' "$commands" | grep -F "$unit\"")
    [[ $command == *"-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2"* ]] || fail "$unit not fortified"
    [[ ${command##*-D_FORTIFY_SOURCE=2} != *_FORTIFY_SOURCE* ]] || fail "$unit: undone"
done

panel_files='-rwxr-xr-x ./usr/bin/lcd-panel
-rw-r--r-- ./usr/lib/systemd/system/lcd-panel@.service
-rw-r--r-- ./usr/lib/tmpfiles.d/lcd-panel.conf
-rw-r--r-- ./usr/share/doc/lcd-panel/changelog.gz
-rw-r--r-- ./usr/share/doc/lcd-panel/copyright
-rw-r--r-- ./usr/share/man/man1/lcd-panel.1.gz'
check_package lcd-panel utils "$panel_files"
# The panel's package never needs the printing system's library, whatever else is built.
[[ $(field Depends) != *libcups* ]] || fail "lcd-panel depends on libcups: $(field Depends)"

if [[ $writer == TRUE ]]; then
    check_package lcd-panel-cups net '-rwxr-xr-x ./usr/bin/lcd-panel-cups
-rw-r--r-- ./usr/lib/systemd/system/lcd-panel-cups@.service
-rw-r--r-- ./usr/lib/tmpfiles.d/lcd-panel-cups.conf
-rw-r--r-- ./usr/share/doc/lcd-panel-cups/changelog.gz
-rw-r--r-- ./usr/share/doc/lcd-panel-cups/copyright
-rw-r--r-- ./usr/share/man/man1/lcd-panel-cups.1.gz'
    [[ $(field Depends) == *"libcups2 (>="* ]] || fail "lcd-panel-cups depends: $(field Depends)"
    [[ $(field Recommends) == lcd-panel ]] || fail "lcd-panel-cups recommends: $(field Recommends)"
    [[ $(field Source) == lcd-panel ]] || fail "lcd-panel-cups source: $(field Source)"
    # shellcheck disable=SC2016 # the unit's own ${...}, which systemd expands
    grep -qxF 'ExecStart=/usr/bin/lcd-panel-cups -- ${LCD_PANEL_CUPS_DESTINATION}' \
        "$out/root/usr/lib/systemd/system/lcd-panel-cups@.service" ||
        fail "the writer's unit does not start /usr/bin/lcd-panel-cups"

    # Left out, the writer takes nothing of the panel's package with it.
    run "${configure[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLCD_PANEL_CUPS=OFF
    run cmake --build "$out/build"
    run package
    names=$(cd "$out/deb" && printf '%s\n' *.deb)
    [[ $names == "lcd-panel_${version}_$architecture.deb" ]] ||
        fail $'packages of a build without the writer:\n'"$names"
    check_package lcd-panel utils "$panel_files"
    [[ $(field Description) != *lcd-panel-cups* ]] ||
        fail "without the writer, the panel's description still names its package"
fi
