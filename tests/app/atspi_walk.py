#!/usr/bin/python3
"""The window as a screen reader and as the keyboard use it, on the real desktop stack.

Runs kestrova-config on the simulated dongle under openbox, on an X server, session bus
and accessibility bus of its own (at-spi2-core), twice:
- once operated only through AT-SPI, as a screen reader does: every page is opened by
  its tab's action; boxes are toggled, lists chosen through their entries, a slider set
  in CPI, an edit's text set, a button's action chosen from its menu, the settings saved
  through the Configurations menu and the dialog its entry opens, pairing begun and
  cancelled, and APPLY pressed;
- once making the same changes with the keyboard (the focus put on each control through
  AT-SPI, the keys typed through XTEST with xdotool).
Both HID logs must hold the same exchanges in the same order, and what the screen reader
heard (the band's announcements) must include the message of the APPLY that wrote.

Usage: atspi_walk.py BUILD_DIR (run under xvfb-run).
"""

import ctypes
import faulthandler
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

BUILD = os.path.abspath(sys.argv[1])
WINDOW = os.path.join(BUILD, "app", "kestrova-config")
WORK = tempfile.mkdtemp(prefix="kestrova-atspi-")
STARTED = []
# Whatever happens, the walk ends: a stack and exit 1 after three minutes.
faulthandler.dump_traceback_later(180, exit=True)


def end_with_me():
    """Run in each child: it ends when this script does, however that happens."""
    ctypes.CDLL("libc.so.6", use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


def fail(message):
    print("FAIL: " + message, flush=True)
    for name in sorted(os.listdir(WORK)):
        if name.endswith(".out"):
            with open(os.path.join(WORK, name)) as said:
                print("%s:\n%s" % (name, said.read()), flush=True)
    raise SystemExit(1)


def private_environment():
    env = {k: v for k, v in os.environ.items() if not k.startswith(("DBUS_", "AT_SPI", "XDG_", "QT_"))}
    for name in ("home", "run", "config", "data", "cache"):
        os.makedirs(os.path.join(WORK, name), mode=0o700)
    env.update(HOME=os.path.join(WORK, "home"), XDG_RUNTIME_DIR=os.path.join(WORK, "run"),
               XDG_CONFIG_HOME=os.path.join(WORK, "config"), XDG_DATA_HOME=os.path.join(WORK, "data"),
               XDG_CACHE_HOME=os.path.join(WORK, "cache"), LANG="en_GB.UTF-8", LC_ALL="en_GB.UTF-8",
               LANGUAGE="", NO_AT_BRIDGE="0")
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1",
                            "--address=unix:path=" + os.path.join(WORK, "run", "bus")],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, env=env,
                           preexec_fn=end_with_me)
    STARTED.append(bus)
    env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
    # The bus starts at-spi2-core's launcher on this call.
    deadline = time.monotonic() + 10
    while subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                          "org.a11y.Bus.GetAddress"], env=env, capture_output=True).returncode != 0:
        if time.monotonic() > deadline:
            fail("the accessibility bus did not start")
        time.sleep(0.05)
    STARTED.append(subprocess.Popen(["openbox", "--sm-disable"], env=env, preexec_fn=end_with_me,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    # A window mapped before the window manager's start-up is over may stay unframed and unmapped.
    if subprocess.run([os.path.join(BUILD, "tests", "window_manager_ready")], env=env).returncode != 0:
        fail("the window manager frames no window")
    return env


ENV = private_environment()
os.environ.clear()
os.environ.update(ENV)

import pyatspi  # noqa: E402  (it reads the buses from the environment as it loads)
from gi.repository import GLib  # noqa: E402

HEARD = []


def on_showing(event):
    if event.detail1 == 1 and event.source.getRole() == pyatspi.ROLE_NOTIFICATION:
        HEARD.append(event.source.name)


pyatspi.Registry.registerEventListener(on_showing, "object:state-changed:showing")


def pump():
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def wait_for(what, check, seconds=10):
    deadline = time.monotonic() + seconds
    while True:
        pump()
        found = check()
        if found:
            return found
        if time.monotonic() > deadline:
            fail("waited %d s for %s" % (seconds, what))
        time.sleep(0.02)


def nodes(root):
    return nodes_where(root, lambda node: True)


def nodes_where(root, descend):
    """The root and, depth first, the children `descend` lets in with what is under them."""
    stack = [root]
    while stack:
        node = stack.pop()
        if node is None:
            continue
        yield node
        try:
            count = node.childCount
        except Exception:
            continue
        if count < 400:
            stack.extend(child for child in (node[i] for i in reversed(range(count)))
                         if child is not None and descend(child))


def showing(node):
    try:
        return node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False  # gone, as a closed menu's entries go


def label_of(node):
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY and relation.getNTargets() > 0:
            return relation.getTarget(0).name
    return None


def find(root, name, role=None, by_label=False):
    """The showing control read as `name` (by its label for a list), waited for."""
    def look():
        # Nothing under a hidden page or a closed menu is asked for: that spares the bus
        # most of the window's controls.
        for node in nodes_where(root, showing):
            if role is not None and node.getRole() != role:
                continue
            read = label_of(node) if by_label else node.name
            if read is not None and read.strip() == name and showing(node):
                return node
        return None
    return wait_for('"%s"' % name, look)


def act(node, action):
    actions = node.queryAction()
    for i in range(actions.nActions):
        if actions.getName(i).lower() == action.lower():
            started = time.monotonic()
            actions.doAction(i)
            if time.monotonic() - started > 1:
                fail('"%s" of "%s" held the screen reader %.1f s' % (action, node.name, time.monotonic() - started))
            return
    fail('"%s" has no action "%s" (%s)' % (node.name, action,
                                          [actions.getName(i) for i in range(actions.nActions)]))


def text_of(node):
    text = node.queryText()
    return text.getText(0, text.characterCount)


class Window:
    def __init__(self, log):
        self.log = log
        env = dict(ENV, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
        self.output = open(log + ".out", "w")
        # The simulated devices answer at once: what is compared is what was sent, in order.
        self.process = subprocess.Popen([WINDOW, "--simulate=dongle", "--simulate-clock=virtual", "--hid-log=" + log],
                                        env=env, stdout=self.output, stderr=subprocess.STDOUT, preexec_fn=end_with_me)
        STARTED.append(self.process)
        self.app = wait_for("the window on the accessibility bus", self.application, seconds=20)
        self.apply = find(self.app, "APPLY", pyatspi.ROLE_PUSH_BUTTON)
        wait_for("the mouse read", lambda: not self.apply.getState().contains(pyatspi.STATE_ENABLED)
                 and find(self.app, "Angle Snapping", pyatspi.ROLE_CHECK_BOX).getState().contains(pyatspi.STATE_ENABLED))

    def application(self):
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop[i]
            try:
                if app is not None and app.get_process_id() == self.process.pid and app.childCount > 0:
                    return app
            except Exception:
                pass
        return None

    def page(self, name):
        tab = find(self.app, name, pyatspi.ROLE_PAGE_TAB)
        act(tab, "Press")
        # Qt marks the current tab as the focused one of its list.
        wait_for("the page " + name, lambda: tab.getState().contains(pyatspi.STATE_SELECTED)
                 or tab.getState().contains(pyatspi.STATE_FOCUSED))

    def end(self):
        self.process.terminate()
        self.process.wait(timeout=10)


XDOTOOL = []


def xdotool(command):
    """One xdotool command, through one xdotool that reads its commands as they come; it
    has carried the command out once it answers the question asked after it."""
    if not XDOTOOL:
        XDOTOOL.append(subprocess.Popen(["xdotool", "-"], env=ENV, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True, bufsize=1, preexec_fn=end_with_me))
        STARTED.append(XDOTOOL[0])
    tool = XDOTOOL[0]
    tool.stdin.write(command + "\ngetmouselocation\n")
    tool.stdin.flush()
    if not tool.stdout.readline():
        fail("xdotool ended at: " + command)


def key(*keys):
    xdotool("key --delay 20 " + " ".join(keys))


def typed(text):
    if not text.isalnum():
        fail("typed() takes letters and digits: %r" % text)
    xdotool("type --delay 20 " + text)


def focus(node):
    if not node.queryComponent().grabFocus():
        fail('"%s" took no focus' % node.name)
    wait_for('the focus on "%s"' % node.name, lambda: node.getState().contains(pyatspi.STATE_FOCUSED))


# Each change: the page, then how a screen reader makes it and how the keyboard does.
def box(name):
    """A box ticked or unticked: by its toggle action, or by Space with the focus on it."""
    def by_reader(w):
        act(find(w.app, name, pyatspi.ROLE_CHECK_BOX), "Toggle")

    def by_keys(w):
        focus(find(w.app, name, pyatspi.ROLE_CHECK_BOX))
        key("space")
    return by_reader, by_keys


def entries(combo):
    return [node for node in nodes(combo) if node.getRole() in (pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_TABLE_CELL)]


def lod_by_reader(w):
    combo = find(w.app, "LOD", pyatspi.ROLE_COMBO_BOX, by_label=True)
    act(next(e for e in entries(combo) if e.name == "2mm"), "Toggle")
    wait_for("LOD 2mm", lambda: combo.name == "2mm")


def lod_by_keys(w):
    combo = find(w.app, "LOD", pyatspi.ROLE_COMBO_BOX, by_label=True)
    names = [e.name for e in entries(combo)]
    steps = names.index("2mm") - names.index(combo.name)
    # Qt's face of a list takes no focus from a tool: the keyboard reaches it from the
    # box after it, as a user going back with Shift+Tab does.
    focus(find(w.app, "Angle Snapping", pyatspi.ROLE_CHECK_BOX))
    key("shift+Tab")
    wait_for("the focus on LOD", lambda: combo.getState().contains(pyatspi.STATE_FOCUSED))
    key(*(["Down"] * steps if steps > 0 else ["Up"] * -steps))
    wait_for("LOD 2mm", lambda: combo.name == "2mm")


def cpi_by_reader(w):
    slider = find(w.app, "CPI 1 X", pyatspi.ROLE_SLIDER)
    slider.queryValue().currentValue = 1250
    edit = find(w.app, "CPI 1 X", pyatspi.ROLE_TEXT)
    wait_for("CPI 1 X 1250", lambda: text_of(edit) == "1250")


def cpi_by_keys(w):
    focus(find(w.app, "CPI 1 X", pyatspi.ROLE_TEXT))
    key("ctrl+a")
    typed("1250")
    key("Tab")


def middle_by_reader(w):
    edit = find(w.app, "Middle Button Multiclick Filter", pyatspi.ROLE_TEXT)
    focus(edit)
    edit.queryEditableText().setTextContents("8")
    # The edit commits as the focus leaves it, as after typing.
    focus(find(w.app, "Forward Button Multiclick Filter", pyatspi.ROLE_TEXT))


def middle_by_keys(w):
    focus(find(w.app, "Middle Button Multiclick Filter", pyatspi.ROLE_TEXT))
    key("ctrl+a")
    typed("8")
    key("Tab")


def menu_entry(under, name):
    """The showing entry `name` of the menu open under `under` (a button, or an entry
    whose submenu is open)."""
    def look():
        for node in nodes(under):
            if node.getRole() == pyatspi.ROLE_MENU_ITEM and node.name == name and showing(node):
                return node
        return None
    return wait_for('the menu entry "%s"' % name, look)


def menu_items(entry):
    """The entries of the menu holding `entry` that the keyboard stops at."""
    menu = entry.parent
    return [menu[i] for i in range(menu.childCount) if menu[i].getRole() == pyatspi.ROLE_MENU_ITEM
            and menu[i].getState().contains(pyatspi.STATE_ENABLED)]


def steps_to(entry, first_active):
    names = [item.name for item in menu_items(entry)]
    return ["Down"] * (names.index(entry.name) + (0 if first_active else 1))


def mapping_by_reader(w):
    button = find(w.app, "Right Button: RIGHT CLICK", pyatspi.ROLE_PUSH_BUTTON)
    act(button, "Press")
    act(menu_entry(button, "MOUSE"), "ShowMenu")
    act(menu_entry(button, "MIDDLE CLICK"), "Press")
    find(w.app, "Right Button: MIDDLE CLICK", pyatspi.ROLE_PUSH_BUTTON)


def mapping_by_keys(w):
    button = find(w.app, "Right Button: RIGHT CLICK", pyatspi.ROLE_PUSH_BUTTON)
    focus(button)
    key("space")
    key(*steps_to(menu_entry(button, "MOUSE"), False), "Right")
    key(*steps_to(menu_entry(button, "MIDDLE CLICK"), True), "Return")
    find(w.app, "Right Button: MIDDLE CLICK", pyatspi.ROLE_PUSH_BUTTON)


SAVED = os.path.join(WORK, "config", "kestrova-config", "profiles", "Walk.json")


def saved_as(w):
    """The dialog of "Save As…" took the name: the configuration is saved. It goes again,
    so that the other run saves it anew."""
    wait_for("the configuration saved", lambda: os.path.exists(SAVED))
    os.remove(SAVED)


def save_as_by_reader(w):
    # The menu opens after the press is answered, under its button; the entry answers
    # before its dialog opens, which the reader then finds and fills in.
    button = find(w.app, "Configurations", pyatspi.ROLE_PUSH_BUTTON)
    act(button, "Press")
    act(menu_entry(button, "Save As\u2026"), "Press")
    dialog = find(w.app, "Save Configuration", pyatspi.ROLE_DIALOG)
    edit = wait_for("the name's edit", lambda: next((n for n in nodes(dialog) if n.getRole() == pyatspi.ROLE_TEXT
                                                      and showing(n)), None))
    edit.queryEditableText().setTextContents("Walk")
    act(find(dialog, "OK", pyatspi.ROLE_PUSH_BUTTON), "Press")
    saved_as(w)


def save_as_by_keys(w):
    button = find(w.app, "Configurations", pyatspi.ROLE_PUSH_BUTTON)
    focus(button)
    key("space")
    key(*steps_to(menu_entry(button, "Save As\u2026"), False), "Return")
    find(w.app, "Save Configuration", pyatspi.ROLE_DIALOG)
    typed("Walk")
    key("Return")
    saved_as(w)


def pairing_by_reader(w):
    act(find(w.app, "Pair Dongle", pyatspi.ROLE_PUSH_BUTTON), "Press")
    act(find(w.app, "Cancel", pyatspi.ROLE_PUSH_BUTTON), "Press")
    wait_for("the wait stopped", lambda: any("Stopped waiting" in (n.name or "") for n in nodes(w.app)))


def pairing_by_keys(w):
    focus(find(w.app, "Pair Dongle", pyatspi.ROLE_PUSH_BUTTON))
    key("space")
    focus(find(w.app, "Cancel", pyatspi.ROLE_PUSH_BUTTON))
    key("space")
    wait_for("the wait stopped", lambda: any("Stopped waiting" in (n.name or "") for n in nodes(w.app)))


def apply_by_reader(w):
    act(w.apply, "Press")


def apply_by_keys(w):
    key("ctrl+s")


WALK = [
    ("Basic Settings", *box("Angle Snapping")),
    ("Basic Settings", lod_by_reader, lod_by_keys),
    ("Basic Settings", cpi_by_reader, cpi_by_keys),
    ("Advanced Settings", middle_by_reader, middle_by_keys),
    ("Button Mapping", mapping_by_reader, mapping_by_keys),
    ("Power Settings", *box("Enable Deep Sleep")),
    ("Power Settings", save_as_by_reader, save_as_by_keys),
    ("Power Settings", apply_by_reader, apply_by_keys),
    ("Pairing", pairing_by_reader, pairing_by_keys),
]

WRITTEN = "The changes are written to the mouse."


def exchanges(log):
    """What the window sent and asked, in order, without times and process numbers. The
    mouse's own input reports are left out: they come when the mouse sends them, which
    falls between other exchanges by the clock, not by what the user did."""
    with open(log) as lines:
        said = [" ".join(line.split()[2:]) for line in lines if line.strip()]
    return [line for line in said if not line.startswith("input ")]


def run(by_reader):
    log = os.path.join(WORK, "reader.log" if by_reader else "keys.log")
    w = Window(log)
    for page, reader, keys in WALK:
        w.page(page)
        (reader if by_reader else keys)(w)
        if reader is apply_by_reader:
            wait_for("APPLY to write", lambda: not w.apply.getState().contains(pyatspi.STATE_ENABLED)
                     and any(n.name == WRITTEN for n in nodes(w.app)))
    w.end()
    return exchanges(log)


def main():
    try:
        by_reader = run(True)
        if WRITTEN not in HEARD:
            fail("the screen reader heard %s, not \"%s\"" % (HEARD, WRITTEN))
        by_keys = run(False)
        if by_reader != by_keys:
            import difflib
            print("\n".join(difflib.unified_diff(by_keys, by_reader, "by the keyboard", "through AT-SPI", lineterm="")))
            fail("the mouse got other bytes through AT-SPI than by the keyboard")
        if not any("send" in line or "set" in line or "write" in line for line in by_reader):
            print("\n".join(by_reader))
            fail("nothing was written")
        print("the same %d exchanges through AT-SPI and by the keyboard; heard: %s" % (len(by_reader), HEARD))
    finally:
        for process in reversed(STARTED):
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    process.kill()
        shutil.rmtree(WORK, ignore_errors=True)


main()
