#!/bin/bash
# The README's waybar module, one line of configuration, in a real waybar under sway with
# its headless backend: the module's text, read as a screen reader reads it (AT-SPI),
# follows the mouse's battery, says "absent" when the service is killed, and follows the
# service started again.
#   bash tests/desktops/waybar_test.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
work=$(mktemp -d)
chmod 755 "$work"
trap 'kill $(cat "$work/pids" 2>/dev/null) 2>/dev/null || true; rm -rf "$work"' EXIT

# sway refuses to run as root: as root, everything runs as nobody, in folders of its own.
as_user=()
if [ "$(id -u)" = 0 ]; then
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
fi

# The bus starts the service from a service file, as the package's: on the simulated dongle.
mkdir "$work/services"
cat >"$work/services/io.kestrova.Config1.service" <<CONF
[D-BUS Service]
Name=io.kestrova.Config1
Exec=/usr/bin/env XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/config $build/service/kestrova-service --simulate=dongle --simulate-clock=virtual --simulate-events=$work/events
CONF
cat >"$work/bus.conf" <<CONF
<busconfig><type>session</type><listen>unix:dir=$work</listen><auth>EXTERNAL</auth><servicedir>$work/services</servicedir>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy></busconfig>
CONF
cat >"$work/waybar.json" <<'CONF'
{
    "layer": "top",
    "modules-right": ["custom/kestrova"],
    "custom/kestrova": {
        "exec": "kestrova-ctl status --follow --format=waybar",
        "return-type": "json"
    }
}
CONF
# A bar's style, with the README's rule for a low battery.
cat >"$work/style.css" <<'CSS'
* { font-family: sans-serif; font-size: 14px; }
window#waybar { background: #262626; color: #ffffff; }
#custom-kestrova { padding: 0 10px; }
#custom-kestrova.low { color: orange; }
CSS
echo "exec waybar -c $work/waybar.json -s $work/style.css" >"$work/sway.conf"
# The module's text as AT-SPI shows it.
cat >"$work/module.py" <<'PY'
import pyatspi
for app in pyatspi.Registry.getDesktop(0):
    if app is not None and app.name == 'waybar':
        def labels(node):
            if node.getRoleName() == 'label':
                yield node.name
            for index in range(node.childCount):
                yield from labels(node.getChildAtIndex(index))
        print(' '.join(labels(app)))
PY
# Two seconds after the service starts, the mouse reports 12 %.
echo "2000 battery 12" >"$work/events"
cat >"$work/session.sh" <<'SESSION'
#!/bin/bash
set -u
work=$1 build=$2
export HOME=$work XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/config PATH=$build/ctl:/usr/bin:/bin
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
bus=$(dbus-daemon --config-file="$work/bus.conf" --fork --print-address=1 --print-pid=1)
export DBUS_SESSION_BUS_ADDRESS=$(head -1 <<<"$bus")
echo "$(tail -1 <<<"$bus")" >>"$work/pids"
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
echo $! >>"$work/pids"
owner() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.GetConnectionUnixProcessID \
    string:io.kestrova.Config1 2>/dev/null | awk '/uint32/ {print $2}'
}
WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman sway -c "$work/sway.conf" >"$work/sway.log" 2>&1 &
echo $! >>"$work/pids"
shows() {  # waits up to 15 s for the module to show $1
  local seen=""
  for _ in $(seq 75); do
    seen=$(/usr/bin/python3 "$work/module.py" 2>/dev/null || true)
    [ "$seen" = "$1" ] && return 0
    sleep 0.2
  done
  echo "waybar's module shows \"$seen\", not \"$1\" ($2)"; return 1
}
shows "85%" "the mouse answers with 85 %" || exit 1
shows "12%" "the mouse reported 12 %" || exit 1
# For the README: KESTROVA_SHOTS names a folder for the bar's right end.
if [ -n "${KESTROVA_SHOTS:-}" ]; then
  socket=$(cd "$XDG_RUNTIME_DIR" && ls wayland-* | grep -v lock | head -1)
  width=$(SWAYSOCK=$(ls "$XDG_RUNTIME_DIR"/sway-ipc.*.sock) swaymsg -r -t get_outputs |
    /usr/bin/python3 -c 'import json, sys; print(json.load(sys.stdin)[0]["rect"]["width"])')
  WAYLAND_DISPLAY=$socket grim -g "$((width - 240)),0 240x30" "$KESTROVA_SHOTS/waybar.png" || echo "no screenshot of the bar" >&2
fi
# The service is killed while the bus cannot start it: the module says so, and the
# follower keeps trying; once the bus can start it again, it follows the new one.
first=$(owner)
mv "$work/services/io.kestrova.Config1.service" "$work/service.off"
kill -9 "$first"
shows "absent" "the service was killed" || exit 1
: >"$work/events"
mv "$work/service.off" "$work/services/io.kestrova.Config1.service"
# Meanwhile the follower may have started the service from beside itself, on this machine's
# own devices (none): that one goes too, and the bus starts the one of the service file.
[ -n "$(owner)" ] && kill -9 "$(owner)"
shows "85%" "the service started again" || exit 1
[ -n "$(owner)" ] && [ "$(owner)" != "$first" ] || { echo "no new service owns the name"; exit 1; }
echo "$(owner)" >>"$work/pids"
echo ok
SESSION
chmod 755 "$work/session.sh" "$work/module.py"
[ "$(id -u)" = 0 ] && chown -R 65534:65534 "$work"
"${as_user[@]}" bash "$work/session.sh" "$work" "$build" >"$work/session.log" 2>&1 || true; result=$(tail -1 "$work/session.log")
if [ "$result" != ok ]; then
  echo "waybar: $result"; cat "$work/session.log" "$work/service.err" 2>/dev/null; exit 1
fi
echo "waybar $(dpkg-query -W -f='${Version}' waybar 2>/dev/null): the module follows the mouse"
