// kestrova-config in GNOME Shell: the mouse in the top bar, and switching by application.
//
// The indicator shows the battery of the mouse as the owner of the mouse (kestrova-service,
// or the window while it has the mouse) publishes it on the session bus, following its
// PropertiesChanged: no polling. Its menu loads a saved configuration, pauses switching by
// application and opens the window. It is there while a dongle or a mouse is plugged in.
//
// Switching: each change of the focus is told to the owner (FocusChanged): the application's
// id (the Wayland app id, or WM_CLASS's class for an X11 window) and its process. The focus
// on no window is no focus change: nothing is told.
//
// This part is the same for every GNOME Shell; each version's extension.js wraps it in the
// module form that version loads.

const kBusName = 'io.kestrova.Config1';
const kBusPath = '/io/kestrova/Config1';
const kOwnerXml = `<node><interface name="io.kestrova.Config1">
  <property name="Connection" type="s" access="read"/>
  <property name="MouseAnswers" type="b" access="read"/>
  <property name="BatteryLevel" type="i" access="read"/>
  <property name="Charging" type="b" access="read"/>
  <property name="Configurations" type="as" access="read"/>
  <property name="SwitchingPaused" type="b" access="read"/>
</interface></node>`;
const kLowPercent = 15;
const kCriticalPercent = 5;

// What the top bar shows of the owner's properties (null: no owner on the bus): whether the
// indicator is there, its icon, its text, its style, and the sentence a screen reader says.
function describeMouse(properties) {
    if (!properties || !properties.connection || properties.connection === 'none') {
        return {visible: false, icon: 'input-mouse-symbolic', text: '', style: '', spoken: 'No Kestrova mouse'};
    }
    if (!properties.mouseAnswers) {
        return {visible: true, icon: 'battery-missing-symbolic', text: 'asleep', style: 'kestrova-asleep',
            spoken: 'Kestrova mouse asleep'};
    }
    const level = properties.batteryLevel;
    if (typeof level !== 'number' || level < 0) {
        return {visible: true, icon: 'input-mouse-symbolic', text: '', style: '', spoken: 'Kestrova mouse'};
    }
    const percent = Math.min(100, level);
    const charging = Boolean(properties.charging);
    const step = Math.floor(percent / 10) * 10;
    const icon = charging ? (percent >= 100 ? 'battery-level-100-charged-symbolic' : `battery-level-${step}-charging-symbolic`)
        : `battery-level-${step}-symbolic`;
    let style = '';
    if (charging) {
        style = 'kestrova-charging';
    } else if (percent <= kCriticalPercent) {
        style = 'kestrova-critical';
    } else if (percent <= kLowPercent) {
        style = 'kestrova-low';
    }
    return {visible: true, icon, text: `${percent}%`, style,
        spoken: `Kestrova mouse battery ${percent}%${charging ? ', charging' : ''}`};
}

// The process and id of the focused window, told to the owner; nothing is started by it.
function tellFocus() {
    const window = global.display.focus_window;
    if (!window) {
        return;
    }
    const application = window.get_gtk_application_id() || window.get_wm_class() || '';
    const pid = Math.max(0, window.get_pid());
    Gio.DBus.session.call(kBusName, kBusPath, kBusName, 'FocusChanged',
        new GLib.Variant('(si)', [application, pid]), null, Gio.DBusCallFlags.NO_AUTO_START, -1, null, null);
}

// A call on the owner; a failure is shown as the owner words it.
function callOwner(method, parameters) {
    Gio.DBus.session.call(kBusName, kBusPath, kBusName, method, parameters, null, Gio.DBusCallFlags.NONE, -1, null,
        (connection, result) => {
            try {
                connection.call_finish(result);
            } catch (error) {
                if (error instanceof GLib.Error) {
                    Gio.DBusError.strip_remote_error(error);
                }
                Main.notifyError('kestrova-config', error.message);
            }
        });
}

function openWindow() {
    const info = Gio.DesktopAppInfo.new('kestrova-config.desktop');
    try {
        if (info) {
            info.launch([], global.create_app_launch_context(0, -1));
        } else {
            GLib.spawn_command_line_async('kestrova-config');
        }
    } catch (error) {
        Main.notifyError('kestrova-config', error.message);
    }
}

// Named apart: GObject's type names are one namespace for the whole shell.
const MouseIndicator = GObject.registerClass({GTypeName: 'KestrovaMouseIndicator'},
class MouseIndicator extends PanelMenu.Button {
    _init() {
        super._init(0.0, 'Kestrova mouse');
        const box = new St.BoxLayout({style_class: 'panel-status-indicators-box'});
        this._icon = new St.Icon({icon_name: 'input-mouse-symbolic', style_class: 'system-status-icon'});
        this._label = new St.Label({text: '', y_align: Clutter.ActorAlign.CENTER});
        box.add_child(this._icon);
        box.add_child(this._label);
        this.add_child(box);

        this._status = new PopupMenu.PopupMenuItem('', {reactive: false});
        this.menu.addMenuItem(this._status);
        this._configurations = new PopupMenu.PopupSubMenuMenuItem('Load a configuration');
        this.menu.addMenuItem(this._configurations);
        this._switching = new PopupMenu.PopupSwitchMenuItem('Switch by application', true);
        this._switching.connect('toggled', (item, on) => callOwner('PauseSwitching', new GLib.Variant('(b)', [!on])));
        this.menu.addMenuItem(this._switching);
        this.menu.addMenuItem(new PopupMenu.PopupSeparatorMenuItem());
        this.menu.addAction('Open kestrova-config', openWindow);
        this._shownNames = null;
        this.show(null);
    }

    // The owner's properties now (null: none runs).
    show(properties) {
        const seen = describeMouse(properties);
        this.visible = seen.visible;
        this._icon.icon_name = seen.icon;
        this._label.text = seen.text;
        this._label.visible = seen.text !== '';
        for (const style of ['kestrova-asleep', 'kestrova-charging', 'kestrova-low', 'kestrova-critical']) {
            if (style === seen.style) {
                this.add_style_class_name(style);
            } else {
                this.remove_style_class_name(style);
            }
        }
        this.accessible_name = seen.spoken;
        this._status.label.text = seen.spoken;
        if (!properties) {
            return;
        }
        this._switching.setToggleState(!properties.switchingPaused);
        const names = properties.configurations || [];
        if (this._shownNames !== null && names.join('\n') === this._shownNames.join('\n')) {
            return;
        }
        this._shownNames = names;
        this._configurations.menu.removeAll();
        for (const name of names) {
            this._configurations.menu.addAction(name,
                () => callOwner('LoadConfiguration', new GLib.Variant('(s)', [name])));
        }
        if (names.length === 0) {
            this._configurations.menu.addMenuItem(new PopupMenu.PopupMenuItem('No saved configurations', {reactive: false}));
        }
    }
});

class KestrovaExtension {
    enable() {
        this._focusHandler = global.display.connect('notify::focus-window', tellFocus);
        tellFocus();

        this._indicator = new MouseIndicator();
        Main.panel.addToStatusArea('kestrova-config', this._indicator);
        // The owner is started once, as any client of it does: the service then stays for
        // the session. While no owner runs the indicator is away, and comes back with one.
        Gio.DBus.session.call('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus',
            'StartServiceByName', new GLib.Variant('(su)', [kBusName, 0]), null, Gio.DBusCallFlags.NONE, -1, null,
            (connection, result) => {
                try {
                    connection.call_finish(result);
                } catch (error) {
                    console.warn(`kestrova-config: the service could not be started: ${error.message}`);
                }
            });
        const info = Gio.DBusNodeInfo.new_for_xml(kOwnerXml).interfaces[0];
        this._cancellable = new Gio.Cancellable();
        Gio.DBusProxy.new_for_bus(Gio.BusType.SESSION, Gio.DBusProxyFlags.DO_NOT_AUTO_START, info, kBusName, kBusPath,
            kBusName, this._cancellable, (source, result) => {
                try {
                    this._proxy = Gio.DBusProxy.new_for_bus_finish(result);
                } catch (error) {
                    if (!error.matches(Gio.IOErrorEnum, Gio.IOErrorEnum.CANCELLED)) {
                        console.warn(`kestrova-config: no session bus: ${error.message}`);
                    }
                    return;
                }
                this._proxySignals = [
                    this._proxy.connect('g-properties-changed', () => this._showOwner()),
                    this._proxy.connect('notify::g-name-owner', () => this._showOwner()),
                ];
                this._showOwner();
            });
    }

    _showOwner() {
        if (!this._indicator) {
            return;
        }
        const proxy = this._proxy;
        const value = (name, otherwise) => {
            const variant = proxy.get_cached_property(name);
            return variant ? variant.deepUnpack() : otherwise;
        };
        // The properties come with the owner: until they have, there is nothing to show.
        if (!proxy.g_name_owner || proxy.get_cached_property('Connection') === null) {
            this._indicator.show(null);
            return;
        }
        this._indicator.show({
            connection: value('Connection', 'none'),
            mouseAnswers: value('MouseAnswers', false),
            batteryLevel: value('BatteryLevel', -1),
            charging: value('Charging', false),
            configurations: value('Configurations', []),
            switchingPaused: value('SwitchingPaused', false),
        });
    }

    disable() {
        if (this._focusHandler) {
            global.display.disconnect(this._focusHandler);
            this._focusHandler = null;
        }
        if (this._cancellable) {
            this._cancellable.cancel();
            this._cancellable = null;
        }
        if (this._proxy) {
            for (const id of this._proxySignals) {
                this._proxy.disconnect(id);
            }
            this._proxy = null;
        }
        if (this._indicator) {
            this._indicator.destroy();
            this._indicator = null;
        }
    }
}
