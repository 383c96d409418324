#!/usr/bin/env bash
# Retakes the README's pictures: the main window with each page shown, the menus and the tray icon, on the
# simulated dongle, drawn by the offscreen platform.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DKESTROVA_BUILD_TESTS=ON >/dev/null
cmake --build build --target page_screenshots >/dev/null
mkdir -p docs
# On a screen of 1920x1080, where the window needs no scrolling.
QT_QPA_PLATFORM="offscreen:configfile=$PWD/tests/app/screen-1920x1080.json" ./build/tests/page_screenshots docs
