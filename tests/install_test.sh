#!/usr/bin/env bash
# An install into a scratch prefix lays down the program and its manual page, and nothing
# else: no tests, no examples, no library.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
actual=$(cd "$prefix" && find . ! -type d | sort)
expected=$'./bin/lcd-panel\n./share/man/man1/lcd-panel.1'
if [[ $actual != "$expected" ]]; then
    printf 'installed:\n%s\nexpected:\n%s\n' "$actual" "$expected" >&2
    exit 1
fi
[[ -x $prefix/bin/lcd-panel ]] || { echo "bin/lcd-panel is not executable" >&2; exit 1; }
cmp "$source/man/lcd-panel.1" "$prefix/share/man/man1/lcd-panel.1"
