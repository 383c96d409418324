#!/usr/bin/env bash
# Builds the benchmarks and prints their figures. Usage: bash bench/run.sh [rounds]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTROVA_BUILD_TESTS=OFF -DKESTROVA_BUILD_BENCH=ON \
  -DKESTROVA_SANITIZE=OFF >/dev/null
cmake --build build-bench --target status_read_bench window_finder_bench listener_bench stall_bench bus_bench service_bench bare_tray \
  ping_stall bare_window \
  kestrova-config kestrova-ctl kestrova-service >/dev/null
echo "Full status read on the simulated device, wall time / the waits the protocol asks for (target <= 1.02):"
./build-bench/bench/status_read_bench "${1:-5}"
echo
xvfb-run -a env QT_QPA_PLATFORM=xcb ./build-bench/bench/window_finder_bench 1000
echo
./build-bench/bench/listener_bench 60
echo
./build-bench/bench/stall_bench
echo
xvfb-run -a env QT_QPA_PLATFORM=xcb ./build-bench/bench/stall_bench
echo
echo "The window's longest stall per flow, seen from outside by _NET_WM_PING every 2 ms on Xvfb:"
bash bench/ping_stall.sh build-bench 3
echo
./build-bench/bench/bus_bench 20
echo
./build-bench/bench/service_bench 20 20
echo
bash bench/service_memory.sh build-bench
xvfb-run -a bash bench/tray_memory.sh build-bench
echo
bash bench/hostile_inputs.sh build-bench
