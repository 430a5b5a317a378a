#!/usr/bin/env bash
# Builds lcd-panel and shows it at work: the panel runs in a scratch folder beside a script
# that plays the printer's writer, examples/status-writer.sh, which goes through the states
# lcd-panel-cups writes (3 idle, 4 printing, 5 stopped, 0 unknown). Ctrl-C ends both. Works
# from any folder, and builds the program alone, in a build folder of its own (build-demo), so
# the presets' builds stay as they were.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build-demo
# The CUPS writer's demo shares the build folder and needs the writer; this one does not, so
# that it builds wherever the panel builds.
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DLCD_PANEL_TESTS=OFF \
    -DLCD_PANEL_BENCH=OFF -DLCD_PANEL_CUPS=AUTO >/dev/null
cmake --build "$build" --target lcd-panel >/dev/null

scratch=$(mktemp -d)
cp "$top/examples/print2LCD.txt" "$scratch/"
sh "$top/examples/status-writer.sh" "$scratch" &
writer=$!
trap 'kill "$writer" 2>/dev/null; rm -rf "$scratch"' EXIT
trap 'exit 130' INT TERM

cd "$scratch"
echo "lcd-panel in $scratch; Ctrl-C to stop" >&2
"$build/lcd-panel"
