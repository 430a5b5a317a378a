#!/usr/bin/env bash
# The Debian package, built from the sources as a packager builds it and with user flags that
# turn every hardening option off: it holds exactly the program, its page, its unit, the
# status folder's tmpfiles.d entry and the Debian documents under /usr; its fields are
# complete and its description fits 80 columns; the program is hardened all the same. A
# package without a maintainer, or of a build that cannot be fortified, is refused.
# Usage: package_test.sh SOURCE_DIR VERSION CXX_COMPILER [TOOLCHAIN_FILE]
set -euo pipefail
source=$1
version=$2
compiler=$3
toolchain=${4:-}
for tool in dpkg-deb dpkg-shlibdeps file readelf; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 77; }
done
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { echo "$1" >&2; exit 1; }
run() { "$@" >"$out/log" 2>&1 || { cat "$out/log" >&2; fail "failed: $*"; }; }

maintainer='Jane Packager <jane@example.org>'
configure=(cmake -S "$source" -B "$out/build" -DCMAKE_CXX_COMPILER="$compiler"
    -DLCD_PANEL_TESTS=OFF -DLCD_PANEL_BENCH=OFF
    "-DCMAKE_CXX_FLAGS=-fno-stack-protector -fno-stack-clash-protection -U_FORTIFY_SOURCE -fno-PIE"
    "-DCMAKE_EXE_LINKER_FLAGS=-no-pie -Wl,-z,lazy -Wl,-z,norelro")
[[ -z $toolchain ]] || configure+=(-DCMAKE_TOOLCHAIN_FILE="$toolchain")
command -v ninja >/dev/null && configure+=(-G Ninja)

# Refused: no maintainer, then an unoptimised build.
run "${configure[@]}" -DCMAKE_BUILD_TYPE=Release -DCPACK_DEBIAN_PACKAGE_MAINTAINER=
run cmake --build "$out/build"
package() { (cd "$out/build" && cpack -G DEB -B "$out/deb"); }
package >"$out/log" 2>&1 && fail "packaged without a maintainer"
grep -q 'The package needs a maintainer' "$out/log" || { cat "$out/log" >&2; fail "no word why"; }
run "${configure[@]}" -DCMAKE_BUILD_TYPE=Debug "-DCPACK_DEBIAN_PACKAGE_MAINTAINER=$maintainer"
run cmake --build "$out/build"
package >"$out/log" 2>&1 && fail "packaged an unoptimised build"
grep -q 'Package an optimised build' "$out/log" || { cat "$out/log" >&2; fail "no word why"; }

run "${configure[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo
run cmake --build "$out/build"
run package
debs=("$out"/deb/*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "expected one package: ${debs[*]}"
deb=${debs[0]}

files=$(dpkg-deb -c "$deb" | awk '{ print $1, $6 }' | grep -v '/$' | sort -k2)
expected='-rwxr-xr-x ./usr/bin/lcd-panel
-rw-r--r-- ./usr/lib/systemd/system/lcd-panel@.service
-rw-r--r-- ./usr/lib/tmpfiles.d/lcd-panel.conf
-rw-r--r-- ./usr/share/doc/lcd-panel/changelog.gz
-rw-r--r-- ./usr/share/doc/lcd-panel/copyright
-rw-r--r-- ./usr/share/man/man1/lcd-panel.1.gz'
[[ $files == "$expected" ]] || fail $'package files:\n'"$files"
owners=$(dpkg-deb -c "$deb" | awk '{ print $2 }' | sort -u)
[[ $owners == root/root ]] || fail "owners: $owners"

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == lcd-panel ]] || fail "package name: $(field Package)"
[[ $(field Version) == "$version" ]] || fail "version: $(field Version)"
[[ $(field Section) == utils ]] || fail "section: $(field Section)"
[[ $(field Maintainer) == "$maintainer" ]] || fail "maintainer: $(field Maintainer)"
[[ $(field Depends) == *libc6* ]] || fail "depends: $(field Depends)"
# dpkg refuses an architecture qualifier (libc6:s390x) in a binary package's Depends.
[[ $(field Depends) != *:* ]] || fail "depends with an architecture: $(field Depends)"
description=$(field Description)
[[ $(wc -l <<<"$description") -ge 2 ]] || fail "no long description: $description"
# As the control file holds it, each line of the long description after one space.
wide=$(dpkg-deb -I "$deb" control | awk '/^Description:/ { on = 1 } on && length($0) > 80')
[[ -z $wide ]] || fail "description lines over 80 columns: $wide"

mkdir "$out/control"
dpkg-deb -e "$deb" "$out/control"
for script in postinst prerm postrm; do
    [[ -x $out/control/$script ]] || fail "no executable $script"
    sh -n "$out/control/$script" || fail "$script is not a shell script"
done

# Hardened whatever the flags said: a position-independent executable, relocations bound at
# start-up and then read-only, a stack protector, and every source of the program compiled
# with _FORTIFY_SOURCE=2 after anything that undefines it.
dpkg-deb -x "$deb" "$out/root"
program=$out/root/usr/bin/lcd-panel
readelf -h "$program" | grep -q 'Type:.*DYN' || fail "not a position-independent executable"
readelf -lW "$program" | grep -q GNU_RELRO || fail "no read-only relocations"
readelf -dW "$program" | grep -q 'FLAGS_1.*NOW' || fail "no immediate binding"
readelf -sW --dyn-syms "$program" | grep -q __stack_chk_fail || fail "no stack protector"
commands=$out/build/compile_commands.json
# The program's sources are those of src/ that this build compiles (the x86-64 scan only
# there); the package's build compiles nothing else of src/.
mapfile -t units < <(grep -F '"command"' "$commands" | grep -o "$source/src/[A-Za-z0-9_]*\.cpp" |
    sort -u)
[[ " ${units[*]} " == *" $source/src/main.cpp "* && ${#units[@]} -ge 5 ]] ||
    fail "the program's sources were not found: ${units[*]}"
for unit in "${units[@]}"; do
    command=$(grep -F '"command"' "$commands" | grep -F "$unit\"")
    [[ $command == *"-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2"* ]] || fail "$unit not fortified"
    [[ ${command##*-D_FORTIFY_SOURCE=2} != *_FORTIFY_SOURCE* ]] || fail "$unit: undone"
done

# The program's machine, as file(1) names it, against the package's Architecture field.
machine=$(file -b "$program")
architecture=$(field Architecture)
case $machine in
*x86-64*) expected=amd64 ;;
*aarch64*) expected=arm64 ;;
*"IBM S/390"*) expected=s390x ;;
*"ELF 32-bit LSB"*", ARM,"*) expected=armhf ;;
*"Intel 80386"*) expected=i386 ;;
*) fail "a machine this test does not know: $machine" ;;
esac
[[ $architecture == "$expected" ]] || fail "architecture $architecture for a program: $machine"
