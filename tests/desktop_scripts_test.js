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
assert.deepStrictEqual(types, ['s', 'u']);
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
    activated.emit({ resourceClass: 'krita', desktopFileName: 'org.kde.krita', pid: 77 });
    activated.emit(null);
    assert.deepStrictEqual(calls, [
        [...owner, 'steam_app_730', 4242],  // the window active as the script starts
        [...owner, 'org.kde.krita', 77],    // the app id before the class
        [...owner, '', 0],                  // no window has the focus
    ], `Plasma ${plasma}`);
}

// GNOME Shell 43 and 44.
const gnome = fs.readFileSync(path.join(root, 'resources/desktop/gnome/focus@kestrova.io/extension.js'), 'utf8');
const calls = [];
const display = { focus_window: null, handlers: {}, connect(name, handler) { this.handlers[name] = handler; return 7; },
                  disconnect(id) { assert.strictEqual(id, 7); delete this.handlers['notify::focus-window']; } };
const window = (gtk, wmClass, pid) => ({ get_gtk_application_id: () => gtk, get_wm_class: () => wmClass, get_pid: () => pid });
const context = {
    global: { display },
    imports: { gi: {
        GLib: { Variant: function (signature, values) { this.signature = signature; this.values = values; } },
        Gio: { DBusCallFlags: { NO_AUTO_START: 1 },
               DBus: { session: { call: (...args) => calls.push([...args.slice(0, 4), args[4].signature, ...args[4].values, args[6]]) } } },
    } },
};
vm.runInNewContext(gnome + '\nthis.extension = { init, enable, disable };', context);
context.extension.init();
context.extension.enable();
display.focus_window = window(null, 'steam_app_730', 4242);
display.handlers['notify::focus-window']();
display.focus_window = window('org.gnome.Terminal', 'gnome-terminal-server', -1);
display.handlers['notify::focus-window']();
context.extension.disable();
assert.strictEqual(display.handlers['notify::focus-window'], undefined);
assert.deepStrictEqual(calls, [
    [...owner, '(su)', '', 0, 1],                       // nothing focused as it is enabled
    [...owner, '(su)', 'steam_app_730', 4242, 1],
    [...owner, '(su)', 'org.gnome.Terminal', 0, 1],     // no process told: 0
]);
console.log('desktop scripts ok');
