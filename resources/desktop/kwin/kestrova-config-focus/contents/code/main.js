// Tells kestrova-config (the window or the tray that has the mouse, on the session bus)
// which application has the focus: its id (the Wayland app id, or WM_CLASS's class on
// X11) and its process. Plasma 6 names the signal windowActivated, Plasma 5
// clientActivated.
function tell(window) {
    var application = window ? String(window.desktopFileName || window.resourceClass || "") : "";
    var pid = window && window.pid > 0 ? window.pid : 0;
    callDBus("io.kestrova.Config1", "/io/kestrova/Config1", "io.kestrova.Config1", "FocusChanged", application, pid);
}

if (workspace.windowActivated) {
    workspace.windowActivated.connect(tell);
    tell(workspace.activeWindow);
} else {
    workspace.clientActivated.connect(tell);
    tell(workspace.activeClient);
}
