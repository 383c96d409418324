// The KWin script and the GNOME Shell extension, run with stand-ins of what their desktop
// gives them: each focus change must become the owner's FocusChanged call, with the
// arguments the bus interface declares.
'use strict';
const assert = require('assert');
const fs = require('fs');
const path = require('path');
const vm = require('vm');

const root = path.join(__dirname, '..');
const xml = fs.readFileSync(path.join(root, 'resources/dbus/io.kestrova.Config1.xml'), 'utf8');
const method = xml.match(/<method name="FocusChanged">([\s\S]*?)<\/method>/);
assert(method, 'the interface has FocusChanged');
const types = [...method[1].matchAll(/type="([^"]+)" direction="in"/g)].map((m) => m[1]);
assert.deepStrictEqual(types, ['s', 'i']);  // KWin sends every number as an int32
const owner = ['io.kestrova.Config1', '/io/kestrova/Config1', 'io.kestrova.Config1', 'FocusChanged'];

function signal() {
    const handlers = [];
    return { connect: (handler) => handlers.push(handler), emit: (...args) => handlers.forEach((h) => h(...args)) };
}

// KWin, Plasma 6 (windowActivated) and Plasma 5 (clientActivated).
const kwin = fs.readFileSync(path.join(root, 'resources/desktop/kwin/kestrova-config-focus/contents/code/main.js'), 'utf8');
for (const plasma of [6, 5]) {
    const calls = [];
    const activated = signal();
    const game = { resourceClass: 'steam_app_730', desktopFileName: '', pid: 4242 };
    const workspace = plasma === 6 ? { windowActivated: activated, activeWindow: game }
                                   : { clientActivated: activated, activeClient: game };
    vm.runInNewContext(kwin, { workspace, callDBus: (...args) => calls.push(args) });
    // KWin activates no window before each window it activates: that is told as nothing.
    activated.emit(null);
    activated.emit({ resourceClass: 'krita', desktopFileName: 'org.kde.krita', pid: 77 });
    activated.emit(null);
    activated.emit({ resourceClass: 'kestrova-config', desktopFileName: '', pid: 0 });
    assert.deepStrictEqual(calls, [
        [...owner, 'steam_app_730', 4242],   // the window active as the script starts
        [...owner, 'org.kde.krita', 77],     // the app id before the class
        [...owner, 'kestrova-config', 0],    // no process known: 0
    ], `Plasma ${plasma}`);
}

// GNOME Shell: 43 and 44 (the old form, imports), and 45 and later (a module), as the build
// makes them, run on the same stand-ins; the module's imports become the stand-ins' names.
const extensions = path.join(process.argv[2] || path.join(root, 'build'), 'gnome-shell/extensions');
const window = (gtk, wmClass, pid) => ({ get_gtk_application_id: () => gtk, get_wm_class: () => wmClass, get_pid: () => pid });
function gnomeShell() {
    const calls = [];
    const notices = [];
    const display = { focus_window: null, handlers: {}, connect(name, handler) { this.handlers[name] = handler; return 7; },
                      disconnect(id) { assert.strictEqual(id, 7); delete this.handlers['notify::focus-window']; } };
    class GLibError extends Error {}
    const GLib = { Variant: function (signature, values) { this.signature = signature; this.values = values; }, Error: GLibError };
    // The owner's proxy: its properties while an owner runs, and the signals it sends.
    const proxy = { g_name_owner: null, properties: {}, handlers: {}, next: 1,
                    get_cached_property(name) { return name in this.properties ? { deepUnpack: () => this.properties[name] } : null; },
                    connect(name, handler) { this.handlers[name] = handler; return this.next++; },
                    disconnect() {},
                    change(owner, properties) { this.g_name_owner = owner; this.properties = properties; this.handlers['g-properties-changed'](); } };
    let failing = null;  // the error the next call on the owner ends in
    const Gio = { DBusCallFlags: { NONE: 0, NO_AUTO_START: 1 }, BusType: { SESSION: 2 }, DBusProxyFlags: { DO_NOT_AUTO_START: 4 },
                  Cancellable: class { cancel() {} }, DBusError: { strip_remote_error: (e) => { e.message = e.message.replace(/^GDBus[^ ]* /, ''); } },
                  DBusNodeInfo: { new_for_xml: () => ({ interfaces: [{}] }) },
                  DBusProxy: { new_for_bus: (...args) => args[args.length - 1](null, 'made'), new_for_bus_finish: () => proxy },
                  DesktopAppInfo: { new: () => null },
                  DBus: { session: { call: (...args) => {
                      calls.push([...args.slice(0, 4), args[4].signature, ...args[4].values, args[6]]);
                      const done = args[args.length - 1];
                      if (done) {
                          const error = failing;
                          failing = null;
                          done({ call_finish: () => { if (error) throw error; } }, 'result');
                      }
                  } } } };
    class Actor {
        constructor(properties = {}) { Object.assign(this, properties); this.styles = new Set(); this.visible = true; }
        add_child() {}
        add_style_class_name(style) { this.styles.add(style); }
        remove_style_class_name(style) { this.styles.delete(style); }
        destroy() { this.destroyed = true; }
    }
    class Menu {
        constructor() { this.items = []; }
        addMenuItem(item) { this.items.push(item); }
        addAction(text, activate) { const item = new PopupMenuItem(text); item.activate = activate; this.items.push(item); }
        removeAll() { this.items = []; }
    }
    class PopupMenuItem extends Actor { constructor(text, properties) { super(properties); this.label = { text }; } }
    const PopupMenu = { PopupMenuItem, PopupSeparatorMenuItem: Actor,
        PopupSubMenuMenuItem: class extends PopupMenuItem { constructor(text) { super(text); this.menu = new Menu(); } },
        PopupSwitchMenuItem: class extends PopupMenuItem {
            constructor(text, on) { super(text); this.state = on; }
            connect(name, handler) { this.toggled = handler; }
            setToggleState(on) { this.state = on; }
            toggle() { this.state = !this.state; this.toggled(this, this.state); }
        } };
    const PanelMenu = { Button: class extends Actor { constructor(...args) { super(); this._init(...args); } _init() { this.menu = new Menu(); } } };
    const Main = { panel: { statusArea: {}, addToStatusArea(name, item) { this.statusArea[name] = item; } },
                   notifyError: (title, text) => notices.push(`${title}: ${text}`) };
    const gi = { GLib, Gio, St: { BoxLayout: Actor, Icon: Actor, Label: Actor }, Clutter: { ActorAlign: { CENTER: 2 } },
                 GObject: { registerClass: (...args) => args[args.length - 1] } };
    return { calls, notices, display, proxy, Main, fail: (message) => { failing = new GLibError(message); },
             context: { global: { display, create_app_launch_context: () => null }, console,
                        imports: { gi, ui: { main: Main, panelMenu: PanelMenu, popupMenu: PopupMenu } },
                        ...gi, Main, PanelMenu, PopupMenu, Extension: class {} } };
}
const gnomeVersions = {
    '43-44': (shell) => {
        const code = fs.readFileSync(path.join(extensions, 'focus@kestrova.io/extension.js'), 'utf8');
        vm.runInNewContext(code + '\nthis.extension = init();', shell.context);
        return shell.context.extension;
    },
    '45+': (shell) => {
        const code = fs.readFileSync(path.join(extensions, 'switch-by-app@kestrova.io/extension.js'), 'utf8');
        assert.match(code, /^import Gio from 'gi:\/\/Gio';$/m);
        assert.match(code, /^import \* as Main from 'resource:\/\/\/org\/gnome\/shell\/ui\/main.js';$/m);
        assert.match(code, /^import \{Extension\} from 'resource:\/\/\/org\/gnome\/shell\/extensions\/extension.js';$/m);
        const body = code.replace(/^import .*$/mg, '').replace('export default class', 'this.Loaded = class');
        vm.runInNewContext(body, shell.context);
        return new shell.context.Loaded();
    },
};
for (const [version, load] of Object.entries(gnomeVersions)) {
    const shell = gnomeShell();
    const extension = load(shell);
    extension.enable();
    const indicator = () => shell.Main.panel.statusArea['kestrova-config'];
    const shown = () => [indicator().visible, indicator()._label.text, indicator()._icon.icon_name, [...indicator().styles].join(),
                         indicator().accessible_name];
    assert.deepStrictEqual(shown(), [false, '', 'input-mouse-symbolic', '', 'No Kestrova mouse'], `GNOME ${version}`);

    // The owner's properties, as they change: the top bar and the menu follow.
    shell.proxy.change(':1.7', { Connection: 'wireless', MouseAnswers: true, BatteryLevel: 12, Charging: false,
                                 Configurations: ['Game', 'Work'], SwitchingPaused: true });
    assert.deepStrictEqual(shown(), [true, '12%', 'battery-level-10-symbolic', 'kestrova-low', 'Kestrova mouse battery 12%']);
    const [, submenu, switching] = indicator().menu.items;
    assert.deepStrictEqual(submenu.menu.items.map((item) => item.label.text), ['Game', 'Work']);
    assert.strictEqual(switching.state, false);  // paused
    submenu.menu.items[1].activate();
    switching.toggle();
    shell.fail('GDBus.Error:io.kestrova.Config1.Error.Usage no configuration is saved as "Game"');
    submenu.menu.items[0].activate();
    assert.deepStrictEqual(shell.notices, ['kestrova-config: no configuration is saved as "Game"']);
    shell.proxy.change(':1.7', { Connection: 'wired', MouseAnswers: true, BatteryLevel: 100, Charging: true, Configurations: [] });
    assert.deepStrictEqual(shown(), [true, '100%', 'battery-level-100-charged-symbolic', 'kestrova-charging',
                                     'Kestrova mouse battery 100%, charging']);
    assert.strictEqual(submenu.menu.items[0].label.text, 'No saved configurations');
    shell.proxy.change(':1.7', { Connection: 'wireless', MouseAnswers: false, BatteryLevel: -1, Charging: false });
    assert.deepStrictEqual(shown(), [true, 'asleep', 'battery-missing-symbolic', 'kestrova-asleep', 'Kestrova mouse asleep']);
    shell.proxy.change(null, {});  // the owner went
    assert.strictEqual(indicator().visible, false);

    // Switching: each focus on a window is told.
    shell.display.focus_window = window(null, 'steam_app_730', 4242);
    shell.display.handlers['notify::focus-window']();
    shell.display.focus_window = null;
    shell.display.handlers['notify::focus-window']();
    shell.display.focus_window = window('org.gnome.Terminal', 'gnome-terminal-server', -1);
    shell.display.handlers['notify::focus-window']();
    const shownIndicator = indicator();
    extension.disable();
    assert.strictEqual(shell.display.handlers['notify::focus-window'], undefined, version);
    assert.ok(shownIndicator.destroyed);
    assert.deepStrictEqual(shell.calls, [
        // Nothing focused as it was enabled: nothing told; the service is started once.
        ['org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus', 'StartServiceByName', '(su)', ...owner.slice(0, 1), 0, 0],
        [...owner.slice(0, 3), 'LoadConfiguration', '(s)', 'Work', 0],
        [...owner.slice(0, 3), 'PauseSwitching', '(b)', false, 0],  // the switch turned on: resumed
        [...owner.slice(0, 3), 'LoadConfiguration', '(s)', 'Game', 0],
        [...owner, '(si)', 'steam_app_730', 4242, 1],
        [...owner, '(si)', 'org.gnome.Terminal', 0, 1],  // no process told: 0; no window between: nothing
    ], `GNOME ${version}`);
}
const versions = (name) => JSON.parse(fs.readFileSync(path.join(root, `resources/desktop/gnome/${name}/metadata.json`), 'utf8'))['shell-version'];
assert.deepStrictEqual(versions('focus@kestrova.io'), ['43', '44']);
assert.ok(versions('switch-by-app@kestrova.io').every((v) => Number(v) >= 45));
console.log('desktop scripts ok');
