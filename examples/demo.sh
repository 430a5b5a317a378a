#!/usr/bin/env bash
# Builds lcd-panel and shows it at work: the panel runs in a scratch folder beside a script
# that plays the printer's writer. Ctrl-C ends both.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cmake --preset default -S "$top" >/dev/null
cmake --build --preset default --target lcd-panel >/dev/null

scratch=$(mktemp -d)
cp "$top/examples/print2LCD.txt" "$scratch/"
sh "$top/examples/status-writer.sh" "$scratch" &
writer=$!
trap 'kill "$writer" 2>/dev/null; rm -rf "$scratch"' EXIT
trap 'exit 130' INT TERM

cd "$scratch"
echo "lcd-panel in $scratch; Ctrl-C to stop" >&2
"$top/build/lcd-panel"
