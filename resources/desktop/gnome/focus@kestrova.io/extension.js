// Tells kestrova-config (the window or the tray that has the mouse, on the session bus)
// which application has the focus: its id (the Wayland app id, or WM_CLASS's class for an
// X11 window) and its process. Nothing starts kestrova-config: when it does not run, the
// call goes nowhere.
const { Gio, GLib } = imports.gi;

let focusHandler = null;

// The focus on no window (between two, or on the desktop) is no focus change: nothing is told.
function tell() {
    const window = global.display.focus_window;
    if (!window) {
        return;
    }
    const application = window.get_gtk_application_id() || window.get_wm_class() || '';
    const pid = Math.max(0, window.get_pid());
    Gio.DBus.session.call('io.kestrova.Config1', '/io/kestrova/Config1', 'io.kestrova.Config1', 'FocusChanged',
        new GLib.Variant('(si)', [application, pid]), null, Gio.DBusCallFlags.NO_AUTO_START, -1, null, null);
}

function init() {
}

function enable() {
    focusHandler = global.display.connect('notify::focus-window', tell);
    tell();
}

function disable() {
    if (focusHandler !== null) {
        global.display.disconnect(focusHandler);
        focusHandler = null;
    }
}
