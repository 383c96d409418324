#!/bin/bash
# Switching by application on KDE Plasma's KWin, headless: KWin 5.27 with the focus script
# loaded as the package installs it, the service on the simulated dongle, and two
# applications (one on Wayland, one on X11 through Xwayland) whose windows KWin itself
# activates as they open. The mouse must hold each rule's configuration once the focus has
# settled, and keep it when the tool's own window takes the focus.
#   bash tests/desktops/kwin_focus_test.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# Folders of the test's own, and a session bus that starts nothing by itself.
export XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data HOME=$work/home
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME/kwin/scripts" "$HOME"
cat >"$work/bus.conf" <<CONF
<busconfig><type>session</type><listen>unix:dir=$work</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy></busconfig>
CONF
bus=$(dbus-daemon --config-file="$work/bus.conf" --fork --print-address=1 --print-pid=1)
export DBUS_SESSION_BUS_ADDRESS=$(head -1 <<<"$bus")
pids+=("$(tail -1 <<<"$bus")")

# The script where a user's own scripts go, enabled as the desktop's settings enable it.
cp -r "$root/resources/desktop/kwin/kestrova-config-focus" "$XDG_DATA_HOME/kwin/scripts/"
printf '[Plugins]\nkestrova-config-focusEnabled=true\n' >"$XDG_CONFIG_HOME/kwinrc"

ctl="$build/ctl/kestrova-ctl"
"$build/service/kestrova-service" --simulate=dongle --simulate-clock=virtual 2>"$work/service.err" &
pids+=($!)
for _ in $(seq 100); do "$ctl" status >/dev/null 2>&1 && break; sleep 0.1; done
"$ctl" set cpi.1=1600 >/dev/null && "$ctl" profile save Game >/dev/null
"$ctl" set cpi.1=800 >/dev/null && "$ctl" profile save Work >/dev/null
"$ctl" set cpi.1=400 >/dev/null && "$ctl" profile save Desk >/dev/null
"$ctl" rule add 'oxygen*' Game >/dev/null
"$ctl" rule add xcalc Work >/dev/null
# What the mouse holds for any other application, but not for the tool's own window.
"$ctl" rule default Desk >/dev/null

# What KWin's session runs: each step waits for the mouse to hold what it should.
cat >"$work/session.sh" <<'SESSION'
#!/bin/bash
set -u
exec 2>>"$RESULT.log"
holds() {  # waits up to 10 s for cpi.1 to be $1
  for _ in $(seq 100); do
    [ "$("$CTL" get cpi.1)" = "cpi.1 = $1" ] && return 0
    sleep 0.1
  done
  echo "the mouse holds $("$CTL" get cpi.1), not cpi.1 = $1 ($2)" >>"$RESULT.log"; return 1
}
QT_QPA_PLATFORM=wayland oxygen-demo5 >/dev/null 2>&1 &
holds 1600 "a Wayland window of oxygen-demo5 has the focus" || exit 1
xcalc >/dev/null 2>&1 &
holds 800 "an X11 window of xcalc has the focus" || exit 1
# The tool's own window (on X11: Qt's Wayland plugin is not installed), a client of the
# service, takes the focus: the mouse keeps what it holds.
QT_QPA_PLATFORM=xcb "$CONFIG" >/dev/null 2>&1 &
for _ in $(seq 100); do
  grep -q 'string "kestrova-config"' "$FOCUS_LOG" && break
  sleep 0.1
done
grep -q 'string "kestrova-config"' "$FOCUS_LOG" || { echo "the tool's window was never told as focused" >>"$RESULT.log"; exit 1; }
sleep 2.5  # past the settle time: a switch to Desk would have been written
holds 800 "the tool's own window has the focus" || exit 1
echo ok >"$RESULT"
SESSION
chmod +x "$work/session.sh"

# Every FocusChanged the owner is told, as the bus carries it.
dbus-monitor --session "interface='io.kestrova.Config1',member='FocusChanged'" >"$work/focus.log" 2>&1 &
pids+=($!)

# A copy of KWin without its file capability, which a container's bounding set refuses.
cp /usr/bin/kwin_wayland "$work/kwin_wayland"
CTL=$ctl CONFIG="$build/app/kestrova-config" RESULT="$work/result" FOCUS_LOG="$work/focus.log" \
  timeout 120 "$work/kwin_wayland" --virtual --no-lockscreen --xwayland --socket kestrova-kwin \
    --width 1024 --height 768 --exit-with-session "$work/session.sh" >"$work/kwin.log" 2>&1 || true
if [ "$(cat "$work/result" 2>/dev/null)" != ok ]; then
  echo "KWin: switching by application failed"; cat "$work/result.log" "$work/service.err" 2>/dev/null
  grep "js:" "$work/kwin.log"; grep -v "^OpenGL\|^GL\|^Mesa\|^Driver\|^GPU\|^Linux\|^Requires\|^Texture\|^Virtual" "$work/kwin.log" | tail -15; exit 1
fi
echo "KWin $(dpkg-query -W -f='${Version}' kwin-wayland 2>/dev/null): switching by application follows the focus"
