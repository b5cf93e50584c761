#!/usr/bin/env bash
# Makes the screenshots of the main window in docs/: light, dark, and light at 200 %.
# Usage: scripts/make_screenshots.sh [BUILD_FOLDER]   (default: build)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
cmake --build "$build" --target window_screenshot
tool="$build/lumoshelf/ui/window_screenshot"

export QT_QPA_PLATFORM=offscreen
"$tool" "$root/docs/lumoshelf-main-window.png"
"$tool" --dark "$root/docs/lumoshelf-main-window-dark.png"
"$tool" --scale 2 "$root/docs/lumoshelf-main-window-200.png"
