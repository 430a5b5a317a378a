#!/usr/bin/env bash
# A static model, not a measurement: llvm-mca's estimate of the cycles the aarch64 build of the
# scan spends on one 64-byte block, on the scheduling models of Cortex-A53 and Cortex-A72 in
# llvm 14 (Cortex-A76 shares the A72's there), for a block of typical records and for one
# checked in full as in the mix; each with the bitmaps gathered by NEON's pairwise adds and,
# for comparison, by the portable multiply. Needs g++-aarch64-linux-gnu and llvm-14.
#   bench/mca_block.sh
set -euo pipefail
cd "$(dirname "$0")/.."
cxx=${CXX_AARCH64:-aarch64-linux-gnu-g++}
mca=${LLVM_MCA:-llvm-mca-14}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The instructions of one function of the kernel, as the compiler wrote them, without its
# directives, labels and return; a byte's immediate as llvm reads it (g++ writes 0x85 as
# 0xffffffffffffff85).
body() {
    awk -v name="$2" '
        $0 ~ "^" name ":" { inside = 1; next }
        inside && $1 == ".size" { exit }
        inside && $1 !~ /^\./ && $1 !~ /:$/ && $1 != "ret" { print }
    ' "$1" | sed 's/0xffffffffffffff\([0-9a-f][0-9a-f]\)\b/0x\1/g'
}

printf '%-28s %-10s %12s %12s\n' "block" "processor" "NEON" "multiply"
for function in typicalBlock checkedBlock; do
    symbol=_ZN9mcaKernel${#function}${function}EP10recordScan
    for cpu in cortex-a53 cortex-a72; do
        cycles=()
        for neon in 1 0; do
            "$cxx" -std=c++20 -O2 -Isrc -DLCD_PANEL_NEON_BITMAPS=$neon -S \
                -o "$scratch/kernel.s" bench/mca_block_kernel.cpp
            body "$scratch/kernel.s" "$symbol" >"$scratch/$function.s"
            cycles+=("$("$mca" -mtriple=aarch64-linux-gnu -mcpu="$cpu" -iterations=1000 \
                "$scratch/$function.s" | awk '/^Total Cycles:/ { printf "%.1f", $3 / 1000 }')")
        done
        printf '%-28s %-10s %12s %12s\n' "$function" "$cpu" "${cycles[0]}" "${cycles[1]}"
    done
done
echo "(cycles a block, llvm-mca's steady state over 1000 iterations of the block's code)"
