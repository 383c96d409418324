// Tells kestrova-config (the owner of the mouse on the session bus) which application has
// the focus: its id (the Wayland app id, or WM_CLASS's class on X11) and its process.
// Plasma 6 names the signal windowActivated, Plasma 5 clientActivated. KWin reports an
// activation of no window before each activation of one: that is no focus change, and
// nothing is told of it. Every number a script sends is an int32, as the method takes it.
function tell(window) {
    if (!window) {
        return;
    }
    var application = String(window.desktopFileName || window.resourceClass || "");
    var pid = window.pid > 0 ? window.pid : 0;
    callDBus("io.kestrova.Config1", "/io/kestrova/Config1", "io.kestrova.Config1", "FocusChanged", application, pid);
}

if (workspace.windowActivated) {
    workspace.windowActivated.connect(tell);
    tell(workspace.activeWindow);
} else {
    workspace.clientActivated.connect(tell);
    tell(workspace.activeClient);
}
