#!/usr/bin/env bash
# The Debian package holds exactly the program and its manual page under /usr, carries the
# project's version, depends on what the program links against, and is labelled with the
# architecture the program was built for (a cross-built one too).
# Usage: package_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
for tool in dpkg-deb dpkg-shlibdeps file; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 77; }
done
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 ||
    { cat "$out/cpack.log" >&2; exit 1; }
debs=("$out"/*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || { echo "expected one package: ${debs[*]}" >&2; exit 1; }
deb=${debs[0]}

fail() { echo "$1" >&2; exit 1; }
files=$(dpkg-deb -c "$deb" | awk '{ print $6 }' | grep -v '/$' | sort)
[[ $files == $'./usr/bin/lcd-panel\n./usr/share/man/man1/lcd-panel.1' ]] ||
    fail "package files: $files"
[[ $(dpkg-deb -f "$deb" Package) == lcd-panel ]] || fail "package name"
[[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || fail "version: $(dpkg-deb -f "$deb" Version)"
[[ -n $(dpkg-deb -f "$deb" Section) ]] || fail "no section"
[[ -n $(dpkg-deb -f "$deb" Maintainer) ]] || fail "no maintainer"
[[ $(dpkg-deb -f "$deb" Depends) == *libc6* ]] || fail "depends: $(dpkg-deb -f "$deb" Depends)"
description=$(dpkg-deb -f "$deb" Description)
[[ $(wc -l <<<"$description") -ge 2 ]] || fail "no long description: $description"

# The program's machine, as file(1) names it, against the package's Architecture field.
dpkg-deb -x "$deb" "$out/root"
machine=$(file -b "$out/root/usr/bin/lcd-panel")
architecture=$(dpkg-deb -f "$deb" Architecture)
case $machine in
*x86-64*) expected=amd64 ;;
*aarch64*) expected=arm64 ;;
*"IBM S/390"*) expected=s390x ;;
*"ELF 32-bit LSB"*", ARM,"*) expected=armhf ;;
*"Intel 80386"*) expected=i386 ;;
*) fail "a machine this test does not know: $machine" ;;
esac
[[ $architecture == "$expected" ]] || fail "architecture $architecture for a program: $machine"
