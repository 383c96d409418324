#!/bin/bash
# The GNOME Shell extension in GNOME Shell 43, headless, enabled as a user enables it: the
# top bar shows the mouse's battery as the service reports it (its text, icon and low and
# critical states), its menu loads a saved configuration and pauses switching, and the
# mouse follows the focus as the shell itself moves it: to an application on Wayland and
# one on X11 through Xwayland, each with a rule, and to the tool's own window, which keeps
# what the mouse holds. The shell runs in mount and network namespaces of its own, with a
# system bus and displays no other program sees.
#   bash tests/desktops/gnome_shell_test.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
if [ -z "${KESTROVA_IN_NAMESPACE:-}" ]; then
  KESTROVA_IN_NAMESPACE=1 exec unshare --mount --net bash "$0" "$build"
fi
work=$(mktemp -d)
chmod 755 "$work"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  # What the shell started may still be writing there as it ends: once more after a moment,
  # and a folder left behind never turns a passed run into a failed one.
  rm -rf "$work" 2>/dev/null || { sleep 1; rm -rf "$work"; } || true
}
trap cleanup EXIT

# Folders the shell would share with the machine are its own here: the system bus's socket,
# the X11 sockets, and systemd's seats (without logind the shell takes no seat).
mount --make-rprivate /
for folder in /run/dbus /run/systemd /tmp/.X11-unix; do
  mkdir -p "$folder"
  mount -t tmpfs tmpfs "$folder"
done
chmod 1777 /tmp/.X11-unix
ip link set lo up
dbus-daemon --system --fork --nopidfile

export XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data HOME=$work/home
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME/gnome-shell/extensions" "$HOME"
ctl="$build/ctl/kestrova-ctl"

# The bus starts the service from a service file, as the package's does.
mkdir "$work/services"
cat >"$work/services/io.kestrova.Config1.service" <<CONF
[D-BUS Service]
Name=io.kestrova.Config1
Exec=$build/service/kestrova-service --simulate=dongle --simulate-events=$work/events
CONF
cat >"$work/bus.conf" <<CONF
<busconfig><type>session</type><listen>unix:dir=$work</listen><auth>EXTERNAL</auth><servicedir>$work/services</servicedir>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy></busconfig>
CONF
bus=$(dbus-daemon --config-file="$work/bus.conf" --fork --print-address=1 --print-pid=1)
export DBUS_SESSION_BUS_ADDRESS=$(head -1 <<<"$bus")
pids+=("$(tail -1 <<<"$bus")")
owner() { dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.GetConnectionUnixProcessID string:io.kestrova.Config1 2>/dev/null | awk '/uint32/ {print $2}'; }

# Three configurations, a rule for each of two applications and a default, made through a service the bus
# starts; that service then ends, so that the extension starts the next one.
: >"$work/events"
"$ctl" set cpi.1=1600 >/dev/null && "$ctl" profile save Game >/dev/null
"$ctl" set cpi.1=800 >/dev/null && "$ctl" profile save Work >/dev/null
"$ctl" set cpi.1=400 >/dev/null && "$ctl" profile save Desk >/dev/null
"$ctl" rule add org.example.Game Game >/dev/null
"$ctl" rule add xcalc Work >/dev/null
# What the mouse holds for any other application, but not for the tool's own window.
"$ctl" rule default Desk >/dev/null
kill "$(owner)"
for _ in $(seq 50); do [ -z "$(owner)" ] && break; sleep 0.1; done
# What the mouse reports after the extension has started the service.
printf '6000 battery 12\n12000 battery 4\n' >"$work/events"

# The extension where the user's go, enabled as GNOME's settings enable it.
cp -r "$build/gnome-shell/extensions/focus@kestrova.io" "$XDG_DATA_HOME/gnome-shell/extensions/"
export GSETTINGS_BACKEND=keyfile
mkdir -p "$XDG_CONFIG_HOME/glib-2.0/settings"
printf "[org/gnome/shell]\nenabled-extensions=['focus@kestrova.io']\ndisable-user-extensions=false\n" \
  >"$XDG_CONFIG_HOME/glib-2.0/settings/keyfile"

# Every FocusChanged the owner is told, as the bus carries it.
dbus-monitor --session "interface='io.kestrova.Config1',member='FocusChanged'" >"$work/focus.log" 2>&1 &
pids+=($!)
gnome-shell --headless --wayland --virtual-monitor 1024x768 --unsafe-mode >"$work/shell.log" 2>&1 &
pids+=($!)

fail() {
  echo "GNOME Shell: $1"
  grep -i "kestrova\|JS ERROR\|extension" "$work/shell.log" | tail -20 || true
  tail -20 "$work/apps.log" 2>/dev/null || true
  echo "focus: $(shell 'const w = global.display.focus_window; w ? [w.get_gtk_application_id(), w.get_wm_class(), w.get_pid()].join(" ") : "none"')"
  echo "windows: $(shell 'global.get_window_actors().map(a => a.meta_window.get_wm_class()).join(" ")')"
  grep -A2 FocusChanged "$work/focus.log" | tail -12 || true
  exit 1
}
# What the shell's own JavaScript says, through its Eval (open in its unsafe mode alone).
shell() {
  gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell --method org.gnome.Shell.Eval "$1" 2>/dev/null |
    sed -n "s/^(true, '\(.*\)')$/\1/p" || true
}
indicator='Main.panel.statusArea["kestrova-config"]'
shown() {
  local styles='["kestrova-low", "kestrova-critical", "kestrova-charging"].filter(s => i.has_style_class_name(s)).join(",")'
  shell "const i = $indicator; i ? [i.visible, i._label.text, i._icon.icon_name, $styles, i.accessible_name].join(\"|\") : \"none\""
}
waits_for() {  # waits up to 15 s for `$1` to print $2
  local seen=
  for _ in $(seq 150); do
    seen=$(eval "$1")
    [ "$seen" = "$2" ] && return 0
    sleep 0.1
  done
  fail "$3: \"$seen\", not \"$2\""
}
holds() { waits_for "\"$ctl\" get cpi.1" "cpi.1 = $1" "$2"; }

# The top bar: the battery the service reports, then low, then critical.
waits_for shown '"true|85%|battery-level-80-symbolic||Kestrova mouse battery 85%"' "the battery in the top bar"
waits_for shown '"true|12%|battery-level-10-symbolic|kestrova-low|Kestrova mouse battery 12%"' "a low battery"
waits_for shown '"true|4%|battery-level-0-symbolic|kestrova-critical|Kestrova mouse battery 4%"' "a critical battery"
# For the README: KESTROVA_SHOTS names a folder for the top bar and its menu.
shot() {
  gdbus call --session --dest org.gnome.Shell.Screenshot --object-path /org/gnome/Shell/Screenshot \
    --method org.gnome.Shell.Screenshot.ScreenshotArea "$@" >/dev/null
}
if [ -n "${KESTROVA_SHOTS:-}" ]; then
  shot 704 0 320 32 false "$KESTROVA_SHOTS/gnome-top-bar.png"
  shell "$indicator.menu.open(); $indicator._configurations.setSubmenuShown(true)" >/dev/null
  sleep 1
  shot 736 0 288 330 false "$KESTROVA_SHOTS/gnome-top-bar-menu.png"
  shell "$indicator.menu.close()" >/dev/null
fi

# The menu: a saved configuration loaded, switching paused and resumed.
item="$indicator._configurations.menu._getMenuItems().find(m => m.label.text === \"Work\")"
[ "$(shell "$item.activate(null); \"done\"")" = '"done"' ] || fail "no menu item for the configuration Work"
holds 800 "the menu loaded Work"
shell "$indicator._switching.toggle()" >/dev/null
waits_for "\"$ctl\" rule list | tail -1" "(switching is paused)" "the menu paused switching"
shell "$indicator._switching.toggle()" >/dev/null
waits_for "\"$ctl\" rule list | grep -c paused || true" "0" "the menu resumed switching"
"$ctl" set cpi.1=400 >/dev/null

# Switching: the shell gives each new window the focus, once its overview (where a session
# with no windows starts) is left, as the user leaves it.
shell 'Main.overview.hide()' >/dev/null
waits_for "shell 'Main.overview.visible'" "false" "the overview was left"
# A GTK 4 application on Wayland, with its app id.
cat >"$work/game.js" <<'GAME'
imports.gi.versions.Gtk = '4.0';
const {Gtk} = imports.gi;
const app = new Gtk.Application({application_id: 'org.example.Game'});
app.connect('activate', () => new Gtk.ApplicationWindow({application: app, title: 'Game'}).present());
app.run([]);
GAME
WAYLAND_DISPLAY=wayland-0 GDK_BACKEND=wayland GTK_A11Y=none gjs "$work/game.js" >>"$work/apps.log" 2>&1 &
pids+=($!)
holds 1600 "a Wayland window of org.example.Game has the focus"
# X11 clients are let in with the cookie the shell made for Xwayland.
export XAUTHORITY
XAUTHORITY=$(shell 'imports.gi.GLib.getenv("XAUTHORITY")' | tr -d '"')
DISPLAY=:0 xcalc >>"$work/apps.log" 2>&1 &
pids+=($!)
holds 800 "an X11 window of xcalc has the focus"
# The tool's own window, a client of the service, takes the focus: the mouse keeps what it holds.
DISPLAY=:0 QT_QPA_PLATFORM=xcb "$build/app/kestrova-config" >>"$work/apps.log" 2>&1 &
pids+=($!)
waits_for 'grep -c "string \"kestrova-config\"" "$work/focus.log" || true' 1 "the tool's window took the focus"
sleep 2.5  # past the settle time: a switch to Desk would have been written
holds 800 "the tool's own window has the focus"
echo "GNOME Shell $(gnome-shell --version | awk '{print $3}'): the battery in the top bar, its menu, and switching by application"
