// Tells kestrova-config (the owner of the mouse on the session bus) which application has
// the focus: its id (the Wayland app id, or WM_CLASS's class for an X11 window) and its
// process. For GNOME Shell 45 and later, whose extensions are modules; focus@kestrova.io is
// the same for 43 and 44. The focus on no window is no focus change: nothing is told.
// Nothing is started by a call: while no owner runs, it goes nowhere.
import Gio from 'gi://Gio';
import GLib from 'gi://GLib';
import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';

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

export default class SwitchByApplication extends Extension {
    enable() {
        this._focusHandler = global.display.connect('notify::focus-window', tell);
        tell();
    }

    disable() {
        if (this._focusHandler) {
            global.display.disconnect(this._focusHandler);
            this._focusHandler = null;
        }
    }
}
