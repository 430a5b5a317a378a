#!/usr/bin/env bash
# The Debian package holds exactly the program and its manual page under /usr, carries the
# project's version, and depends on what the program links against.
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
