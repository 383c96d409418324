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

// GNOME Shell: 43 and 44 (the old form, imports), and 45 and later (a module), run on the
// same stand-ins; the module's imports become the stand-ins' names.
const window = (gtk, wmClass, pid) => ({ get_gtk_application_id: () => gtk, get_wm_class: () => wmClass, get_pid: () => pid });
function gnomeShell() {
    const calls = [];
    const display = { focus_window: null, handlers: {}, connect(name, handler) { this.handlers[name] = handler; return 7; },
                      disconnect(id) { assert.strictEqual(id, 7); delete this.handlers['notify::focus-window']; } };
    const GLib = { Variant: function (signature, values) { this.signature = signature; this.values = values; } };
    const Gio = { DBusCallFlags: { NO_AUTO_START: 1 },
                  DBus: { session: { call: (...args) => calls.push([...args.slice(0, 4), args[4].signature, ...args[4].values, args[6]]) } } };
    return { calls, display, context: { global: { display }, imports: { gi: { GLib, Gio } }, Gio, GLib, Extension: class {} } };
}
const gnomeVersions = {
    '43-44': (shell) => {
        const code = fs.readFileSync(path.join(root, 'resources/desktop/gnome/focus@kestrova.io/extension.js'), 'utf8');
        vm.runInNewContext(code + '\nthis.extension = { init, enable, disable };', shell.context);
        shell.context.extension.init();
        return shell.context.extension;
    },
    '45+': (shell) => {
        const code = fs.readFileSync(path.join(root, 'resources/desktop/gnome/switch-by-app@kestrova.io/extension.js'), 'utf8');
        assert.match(code, /^import Gio from 'gi:\/\/Gio';$/m);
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
    shell.display.focus_window = window(null, 'steam_app_730', 4242);
    shell.display.handlers['notify::focus-window']();
    shell.display.focus_window = null;
    shell.display.handlers['notify::focus-window']();
    shell.display.focus_window = window('org.gnome.Terminal', 'gnome-terminal-server', -1);
    shell.display.handlers['notify::focus-window']();
    extension.disable();
    assert.strictEqual(shell.display.handlers['notify::focus-window'], undefined, version);
    assert.deepStrictEqual(shell.calls, [
        [...owner, '(si)', 'steam_app_730', 4242, 1],    // nothing focused as it was enabled: nothing told
        [...owner, '(si)', 'org.gnome.Terminal', 0, 1],  // no process told: 0; no window between: nothing
    ], `GNOME ${version}`);
}
const versions = (name) => JSON.parse(fs.readFileSync(path.join(root, `resources/desktop/gnome/${name}/metadata.json`), 'utf8'))['shell-version'];
assert.deepStrictEqual(versions('focus@kestrova.io'), ['43', '44']);
assert.ok(versions('switch-by-app@kestrova.io').every((v) => Number(v) >= 45));
console.log('desktop scripts ok');
