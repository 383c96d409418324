#!/usr/bin/env bash
# The resident memory of kestrova-config --tray (the tray icon alone, a client of the
# service) beside a bare Qt tray icon, on Xvfb with a stand-in system tray, on a private
# session bus where the service owns the simulated dongle. Run under xvfb-run:
#   xvfb-run -a bash bench/tray_memory.sh BUILD_DIR
set -euo pipefail
build=${1:-build-bench}
work=$(mktemp -d)
bus_pid=
pids=()
trap 'kill "${pids[@]}" 2>/dev/null; [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORM=xcb
read -r DBUS_SESSION_BUS_ADDRESS bus_pid < <(dbus-daemon --session --fork --print-address=1 --print-pid=1 | tr '\n' ' '; echo)
export DBUS_SESSION_BUS_ADDRESS
"$build/bench/bare_tray" --hold-tray & pids+=($!)
"$build/service/kestrova-service" --simulate=dongle & pids+=($!)
sleep 1
rss() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }
"$build/bench/bare_tray" & bare=$!; pids+=($bare)
"$build/app/kestrova-config" --tray & tray=$!; pids+=($tray)
sleep 2
awk -v b="$(rss $bare)" -v t="$(rss $tray)" 'BEGIN {
  printf "resident memory: kestrova-config --tray %.1f MiB, a bare Qt tray icon %.1f MiB (%.2f x; target 1.2)\n",
         t / 1024, b / 1024, t / b }'
