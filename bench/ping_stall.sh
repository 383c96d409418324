#!/bin/bash
# The window's longest stall in each flow, measured from outside by _NET_WM_PING every
# 2 ms on Xvfb (ping_stall), on the simulated dongle with its real waits: the start
# (the first paint included), a write (as APPLY), Factory Reset, pairing, the mouse
# dropping out and coming back, and the dongle unplugged and plugged again. The flows
# are asked through kestrova-ctl, which the window serves on a bus of its own. Beside it, by
# turns, a bare Qt window of the same size: its start, the same frame painted again, and the
# two windows' map times.
# Usage: bench/ping_stall.sh [BUILD_DIR] [RUNS]  (BUILD_DIR built with KESTROVA_BUILD_BENCH=ON)
set -euo pipefail
build=$(realpath "${1:-build}")
runs=${2:-3}
if [ -z "${BENCH_INSIDE:-}" ]; then
    exec env BENCH_INSIDE=1 xvfb-run -a -s "-screen 0 1366x768x24" bash "$0" "$build" "$runs"
fi

work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; [ -n "${KEEP:-}" ] && cat "$work/window.log" >&2; rm -rf "$work"' EXIT
mkdir -m 700 "$work/run" "$work/config" "$work/home"
export XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/config HOME=$work/home QT_QPA_PLATFORM=xcb
dbus-daemon --session --fork --print-address=3 --address="unix:path=$work/run/bus" 3>"$work/bus-address"
export DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus-address")

# The events of the dongle's mouse, in ms since the window started; the marks below
# fall a moment before each.
cat >"$work/events" <<'EOF'
16000 sleep
18000 wake
22000 unplug dongle
24000 plug dongle
EOF

# A flow asked of the window; one that failed is said, and its figure stands for nothing.
ctl() {
    if ! "$build/ctl/kestrova-ctl" --quiet "$@" >"$work/ctl.out" 2>&1; then
        echo "kestrova-ctl $*: $(tail -n 1 "$work/ctl.out")" >&2
    fi
}
# Sleeps until `ms` after the window's start.
until_ms() {
    local left=$(( $1 - ($(date +%s%3N) - began) ))
    if [ "$left" -gt 0 ]; then sleep "$(awk "BEGIN {print $left / 1000}")"; fi
}

declare -A worst
# Starts `$@`, pings its window from its map on, and leaves the pinger's marks open.
start_pinged() {
    began=$(date +%s%3N)
    "$@" >"$work/window.log" 2>&1 &
    window=$!
    rm -f "$work/marks" "$work/pings"
    mkfifo "$work/marks"
    "$build/bench/ping_stall" "$window" <"$work/marks" >"$work/pings" &
    pinger=$!
    exec {marks}>"$work/marks"
    until grep -q '^mapped' "$work/pings" 2>/dev/null; do sleep 0.01; done
    mapped=$(awk '/^mapped/ {print $2}' "$work/pings")
}
end_pinged() {
    echo "end" >&"$marks"
    exec {marks}>&-
    wait "$pinger"
    kill "$window" 2>/dev/null || true
    wait "$window" 2>/dev/null || true
}

# Keeps the longer of the figure of `flow` so far and `longest`.
keep_worst() {
    local flow=$1 longest=$2
    if [ -z "${worst[$flow]:-}" ] || awk "BEGIN {exit !($longest > ${worst[$flow]})}"; then
        worst[$flow]=$longest
    fi
}

# Each run starts the bare window, then the tool's, one after the other, so that a machine
# growing slower or faster through the runs weighs on both alike. The bare window paints its
# whole frame again half a second after it is shown: what is left of its start's wait then
# is the X server's first taking in a frame of that size.
bareMaps=()
windowMaps=()
for run in $(seq "$runs"); do
    start_pinged "$build/bench/bare_window"
    sleep 0.25
    echo "mark repaint" >&"$marks"
    sleep 0.75
    end_pinged
    bare=$(awk '$1 == "start" {print $2}' "$work/pings")
    repaint=$(awk '$1 == "repaint" {print $2}' "$work/pings")
    echo "run $run: a bare Qt window: mapped $mapped ms after the start; longest wait for an answer $bare ms, then $repaint ms while it paints itself whole again"
    keep_worst bare "$bare"
    keep_worst bare-repaint "$repaint"
    bareMaps+=("$mapped")

    start_pinged "$build/app/kestrova-config" --simulate=dongle --simulate-events="$work/events"
    windowMaps+=("$mapped")
    until_ms 4000  # the start-up exchange through the dongle is over
    echo "mark apply" >&"$marks"
    ctl set cpi.1=800
    sleep 0.5
    echo "mark reset" >&"$marks"
    ctl reset
    sleep 0.5
    echo "mark pairing" >&"$marks"
    # The dongle's mouse is paired already: the wait ends after its 2 s without a new one.
    "$build/ctl/kestrova-ctl" --quiet pair --timeout 2 >/dev/null 2>&1 || true
    sleep 0.5
    until_ms 15500
    echo "mark drop-out-and-return" >&"$marks"
    until_ms 21500
    echo "mark hotplug" >&"$marks"
    until_ms 27000
    end_pinged
    while read -r flow longest answered; do
        [ "$flow" = mapped ] && continue
        echo "run $run: $flow: longest wait for an answer $longest ms ($answered pings answered)"
        keep_worst "$flow" "$longest"
    done <"$work/pings"
    echo "run $run: mapped $mapped ms after the start"
done
median() { printf '%s\n' "$@" | sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
bareMap=$(median "${bareMaps[@]}")
windowMap=$(median "${windowMaps[@]}")
echo
echo "| flow | longest wait for a ping's answer, worst of $runs runs (ms) |"
echo "|---|---|"
echo "| a bare Qt window's start | ${worst[bare]} |"
echo "| the bare Qt window painting itself whole again | ${worst[bare-repaint]} |"
for flow in start apply reset pairing drop-out-and-return hotplug; do
    echo "| $flow | ${worst[$flow]:-none} |"
done
echo
echo "Mapped after the start, median of $runs runs: the bare Qt window $bareMap ms, the tool's window $windowMap ms ($(awk "BEGIN {printf \"%.2f\", $windowMap / $bareMap}") times)."
