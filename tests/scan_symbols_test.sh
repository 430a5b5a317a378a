#!/usr/bin/env bash
# A build of the scan compiled with instructions the baseline processor lacks must share no
# function with the rest of the program: were an inline function or a template instantiated
# both there and in a baseline source, the linker would keep one copy for every caller, and a
# processor without those instructions could run the build's copy. So every symbol its object
# file defines for the linker (global, weak or unique) must lie in the build's own namespace.
# Usage: scan_symbols_test.sh NM NAMESPACE OBJECT...
set -euo pipefail
nm=$1
namespace=$2
shift 2
# Itanium mangling: _ZN (or _ZZN, for what a function holds) then the namespace's length and
# name, optionally after qualifiers.
prefix="^_ZZ?N[KVL]*${#namespace}${namespace}"
status=0
for object in "$@"; do
    defined=$("$nm" --defined-only "$object" | awk '$2 ~ /^[A-TV-Zuvwi]$/ { print $2, $3 }')
    if [[ -z $defined ]]; then
        echo "$object defines no symbol: not the object file of the build" >&2
        status=1
    fi
    while read -r type name; do
        [[ -z $name ]] && continue
        if [[ ! $name =~ $prefix ]]; then
            echo "$object: $type $name ($(echo "$name" | c++filt)) lies outside $namespace" >&2
            status=1
        fi
    done <<<"$defined"
done
exit "$status"
