#!/usr/bin/env bash
# The resident memory of kestrova-service on the simulated dongle, beside the window's
# (offscreen) on the same devices, each alone on a private session bus once it answers.
# Usage: bash bench/service_memory.sh BUILD_DIR
set -euo pipefail
build=${1:-build-bench}
work=$(mktemp -d)
bus_pid=
trap '[ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORM=offscreen
rss() {  # the owner's resident memory in KiB, once kestrova-ctl status answers through it
  "$@" >/dev/null 2>&1 &
  owner_pid=$!
  for _ in $(seq 100); do
    "$build/ctl/kestrova-ctl" status >/dev/null 2>&1 && break
    sleep 0.05
  done
  sleep 0.5
  awk '/^VmRSS:/ {print $2}' "/proc/$owner_pid/status"
  kill "$owner_pid"; wait "$owner_pid" 2>/dev/null || true
  rm -rf "$XDG_RUNTIME_DIR"/* 2>/dev/null || true
}
read -r DBUS_SESSION_BUS_ADDRESS bus_pid < <(dbus-daemon --session --fork --print-address=1 --print-pid=1 | tr '\n' ' '; echo)
export DBUS_SESSION_BUS_ADDRESS
service=$(rss "$build/service/kestrova-service" --simulate=dongle)
window=$(rss "$build/app/kestrova-config" --simulate=dongle)
tray_window=$(rss "$build/app/kestrova-config" --simulate=dongle --tray)
awk -v s="$service" -v w="$window" -v t="$tray_window" 'BEGIN {
  printf "resident memory: kestrova-service %.1f MiB, the window %.1f MiB (%.2f x the service), --tray %.1f MiB\n",
         s / 1024, w / 1024, w / s, t / 1024 }'
