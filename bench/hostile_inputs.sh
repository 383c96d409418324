#!/usr/bin/env bash
# Whole-program figures for inputs that once froze or lost things, on the simulated
# devices in a folder of the run's own: a configuration with an endless button value,
# two programs adding rules at once, and a second's cable blip while 18 scripts' writes
# wait behind one another at the window. Usage: bash bench/hostile_inputs.sh BUILD_DIR
set -euo pipefail
build="$(cd "${1:?the build directory}" && pwd)"
ctl="$build/ctl/kestrova-ctl"
config="$build/app/kestrova-config"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config" DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus"
mkdir -m 700 "$XDG_RUNTIME_DIR"
ms() { date +%s%N | cut -c1-13; }

mkdir -p "$XDG_CONFIG_HOME/kestrova-config/profiles"
python3 -c "import sys; sys.stdout.write('{\"format\": \"kestrova-config settings\", \"version\": 2, \"settings\": {\"button.forward\": \"' + 'CTRL+' * 13000 + 'A\"}}')" \
  > "$XDG_CONFIG_HOME/kestrova-config/profiles/Heavy.json"
start=$(ms); "$ctl" profile list 2>/dev/null; end=$(ms)
echo "profile list beside a 65 kB configuration of 13,000 modifiers: $((end - start)) ms"

"$ctl" --simulate=wired --simulate-clock=virtual profile save Games >/dev/null
start=$(ms)
for round in $(seq 100); do
  "$ctl" rule add "first-$round" Games >/dev/null & "$ctl" rule add "second-$round" Games >/dev/null & wait
done
end=$(ms)
echo "100 rounds of two rule add at once: $("$ctl" rule list | grep -c -- '->') of 200 rules kept, $((end - start)) ms"

blip() {
  export DBUS_SESSION_BUS_ADDRESS="$1" QT_QPA_PLATFORM=offscreen
  printf '2000 unplug wired\n3000 plug wired\n' > "$work/events"
  "$config" --simulate=wired --simulate-events="$work/events" --hid-log="$work/hid.log" & window=$!
  sleep 1.5
  local keys=(cpi.1.x=450 cpi.1.y=500 cpi.2.x=550 cpi.2.y=600 cpi.3.x=650 cpi.3.y=700 cpi.4.x=750 cpi.4.y=800
              filter.left=3 filter.right=4 filter.middle=5 filter.forward=6 filter.back=7 power-saving=5
              deep-sleep=9 angle-snapping=on motion-sync=on ripple-control=on)
  local begun; begun=$(ms)
  for key in "${keys[@]}"; do ( "$ctl" set "$key" >/dev/null 2>&1; ms > "$work/answered.$key" ) & done
  wait $(jobs -p | grep -v "^$window\$")
  local last; last=$(cat "$work"/answered.* | sort -n | tail -1)
  sleep 2
  echo "18 writes waiting at the window while the cable is pulled for a second: all answered $((last - begun)) ms after they were asked"
  echo "the window reads the mouse again $(awk '$1 > 3000 && /reader_start/ {print $1 - 3000; exit}' "$work/hid.log") ms after it is plugged in again"
  kill "$window"; wait "$window" 2>/dev/null || true
}
export -f blip ms
export ctl config work
dbus-run-session -- bash -c 'blip "$DBUS_SESSION_BUS_ADDRESS"' 2>/dev/null
