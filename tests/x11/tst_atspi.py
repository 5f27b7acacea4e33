#!/usr/bin/python3
"""A contest run as a screen reader runs it: over AT-SPI, the bus that Orca
and the other screen readers on Linux desktops read programs through.

    tst_atspi.py PROGRAM

Needs an X display (run it under run-under-xvfb, which gives it one of its
own). Starts everything else itself: a D-Bus session bus, the AT-SPI bus
launcher and registry, and a copy of the
program in a scratch folder (its settings are written beside it), with 120
competitors given on its command line. Stops them all at the end, also when
a check fails or the time runs out.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

PROGRAM = None
COMPETITORS = 120
WINNERS = 3

# Every wait is bounded, and the whole run is too, by times a machine busy
# with other work keeps: a wait ends as soon as what it waits for is there.
STEP_TIMEOUT = 60.0

# X keysyms and the Control modifier's mask.
KEY_HOME = 0xFF50
KEY_DOWN = 0xFF54
CONTROL_MASK = 1 << 2
RUN_TIMEOUT = 300


class Stack:
    """The processes and the folder of one run, ended in reverse order."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="tombolix-atspi-")
        self.processes = []
        self.env = dict(os.environ)
        self.env.update({
            "HOME": self.folder,
            "XDG_RUNTIME_DIR": self.folder,
            "XDG_CONFIG_HOME": os.path.join(self.folder, "config"),
            "GSETTINGS_BACKEND": "memory",
            "NO_AT_BRIDGE": "1",
        })
        self.env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        self.env.pop("AT_SPI_BUS_ADDRESS", None)

    def start(self, argv, **options):
        options.setdefault("env", self.env)
        process = subprocess.Popen(argv, start_new_session=True, **options)
        self.processes.append(process)
        return process

    def stop(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        for process in reversed(self.processes):
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                try:
                    os.killpg(process.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                process.wait()
        for process in self.processes:
            if process.stdout:
                process.stdout.close()
        self.processes.clear()
        shutil.rmtree(self.folder, ignore_errors=True)


def wait_for(what, probe, timeout=STEP_TIMEOUT, pump=None):
    """Polls `probe` until it returns something true; returns that."""
    deadline = time.monotonic() + timeout
    while True:
        if pump:
            pump()
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + (what() if callable(what) else what))
        time.sleep(0.02)


def ask_bus(argv, env):
    """dbus-send's reply, or None when there was none (yet)."""
    try:
        result = subprocess.run(["dbus-send"] + argv, env=env, capture_output=True, text=True,
                                timeout=STEP_TIMEOUT)
    except subprocess.TimeoutExpired:
        return None
    return result.stdout if result.returncode == 0 else None


def name_owned(bus_address, name, env):
    reply = ask_bus(["--bus=" + bus_address, "--print-reply", "--dest=org.freedesktop.DBus",
                     "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:" + name], env)
    return reply is not None and "boolean true" in reply


def a11y_bus_address(env):
    reply = ask_bus(["--session", "--print-reply=literal", "--dest=org.a11y.Bus", "/org/a11y/bus",
                     "org.a11y.Bus.GetAddress"], env)
    return reply.strip() if reply else ""


def start_buses(stack):
    session = stack.start(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                          stdout=subprocess.PIPE, text=True)
    address = session.stdout.readline().strip()
    if not address:
        raise RuntimeError("the session bus did not start")
    stack.env["DBUS_SESSION_BUS_ADDRESS"] = address
    # Asked for its address only once it is there: asking earlier would
    # have the session bus start a second launcher of its own.
    stack.start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
    wait_for("the AT-SPI bus launcher", lambda: name_owned(address, "org.a11y.Bus", stack.env))
    a11y = wait_for("the AT-SPI bus", lambda: a11y_bus_address(stack.env))
    # Started here and waited for by its name, rather than started by the
    # bus on the first call, which fails once the bus's start-up time is up.
    # Given the bus's address, it needs no X display to find it.
    stack.start(["/usr/libexec/at-spi2-registryd"], env=dict(stack.env, AT_SPI_BUS_ADDRESS=a11y))
    wait_for("the AT-SPI registry", lambda: name_owned(a11y, "org.a11y.atspi.Registry", stack.env))


class Screen:
    """What the test hears and finds, through pyatspi."""

    def __init__(self, pyatspi):
        from gi.repository import GLib
        self.pyatspi = pyatspi
        self.context = GLib.MainContext.default()
        self.shown = []
        pyatspi.Registry.registerEventListener(self._on_showing, "object:state-changed:showing")

    def pump(self):
        while self.context.iteration(False):
            pass

    def _on_showing(self, event):
        try:
            if event.detail1 and event.source.getRole() == self.pyatspi.ROLE_NOTIFICATION:
                self.shown.append(event.source.name)
        except Exception:  # an object gone by now
            pass

    def application(self, pid):
        def find():
            desktop = self.pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                app = desktop.getChildAtIndex(i)
                if app is not None and app.get_process_id() == pid and app.childCount > 0:
                    return app
            return None
        return wait_for("the program on the AT-SPI bus", find, pump=self.pump)

    @staticmethod
    def descendants(root, limit=5000):
        queue = [root]
        seen = 0
        while queue and seen < limit:
            node = queue.pop(0)
            seen += 1
            yield node
            try:
                queue.extend(c for c in node if c is not None)
            except Exception:
                pass

    def find(self, root, what, predicate):
        def look():
            for node in self.descendants(root):
                try:
                    if predicate(node):
                        return node
                except Exception:
                    continue
            return None
        return wait_for(what, look, pump=self.pump)

    def control(self, root, name, role=None, interface=None):
        """A control by its accessible name, and its role or an interface
        (a group box and the list inside it share their name)."""
        def match(node):
            return (node.name == name and (role is None or node.getRole() == role)
                    and (interface is None or interface in self.pyatspi.utils.listInterfaces(node)))
        return self.find(root, "%s (%s)" % (name, role or interface), match)

    def press(self, node, action="Press"):
        actions = node.queryAction()
        for i in range(actions.nActions):
            if actions.getName(i) == action:
                return actions.doAction(i)
        raise AssertionError("%s has no %s action" % (node.name, action))

    def keys(self, keysym, control=False):
        """Presses a key (an X keysym), with Control held down if asked."""
        from gi.repository import Atspi
        if control:
            Atspi.generate_keyboard_event(CONTROL_MASK, None, Atspi.KeySynthType.LOCKMODIFIERS)
        try:
            Atspi.generate_keyboard_event(keysym, None, Atspi.KeySynthType.SYM)
        finally:
            if control:
                Atspi.generate_keyboard_event(CONTROL_MASK, None, Atspi.KeySynthType.UNLOCKMODIFIERS)
        self.pump()

    def click(self, node):
        """A left click in the middle of the control, as the mouse gives it."""
        from gi.repository import Atspi
        box = node.queryComponent().getExtents(self.pyatspi.DESKTOP_COORDS)
        Atspi.generate_mouse_event(box.x + box.width // 2, box.y + box.height // 2, "b1c")
        self.pump()

    def caret_line(self, node):
        text = node.queryText()
        line, _, _ = text.getTextAtOffset(text.caretOffset, self.pyatspi.TEXT_BOUNDARY_LINE_START)
        return line.rstrip("\n")


class Run:
    stack = None
    screen = None
    app = None
    frame = None
    drawn = False


def setUpModule():
    Run.stack = Stack()
    try:
        start_buses(Run.stack)
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = Run.stack.env["DBUS_SESSION_BUS_ADDRESS"]
        import pyatspi  # reads the bus address when imported
        from gi.repository import Atspi
        # A call to the program gives up after 0.8 s by default, which a
        # busy machine can take to answer; the waits here bound it instead.
        Atspi.set_timeout(int(STEP_TIMEOUT * 1000), int(STEP_TIMEOUT * 1000))
        Run.screen = Screen(pyatspi)

        program = os.path.join(Run.stack.folder, "tombolix")
        shutil.copy2(PROGRAM, program)
        competitors = os.path.join(Run.stack.folder, "competitors.txt")
        with open(competitors, "w", encoding="ascii") as file:
            file.writelines("name%d\n" % i for i in range(COMPETITORS))
        env = dict(Run.stack.env, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb",
                   QT_ACCESSIBILITY="1")
        env.pop("NO_AT_BRIDGE", None)
        Run.stack.env = env
        process = Run.stack.start([program, competitors], cwd=Run.stack.folder)
        Run.app = Run.screen.application(process.pid)
        Run.frame = Run.screen.find(Run.app, "the main window",
                                    lambda n: n.name.startswith("Tombolix By Quarvel"))
        # With no window manager, a window is active, and takes the keys,
        # once clicked: here on a label, which does nothing.
        Run.screen.click(Run.screen.control(Run.frame, "Parse from :", Run.screen.pyatspi.ROLE_LABEL))
        wait_for("the main window to be active",
                 lambda: Run.frame.getState().contains(Run.screen.pyatspi.STATE_ACTIVE), pump=Run.screen.pump)
    except BaseException:
        Run.stack.stop()
        raise


def tearDownModule():
    if Run.stack:
        Run.stack.stop()


class TestScreenReader(unittest.TestCase):
    # Numbered, as they run in name order: the draw comes before the reading,
    # the clears after it, the About window, which is modal, last.
    def setUp(self):
        self.s = Run.screen
        self.pyatspi = Run.screen.pyatspi

    def draw(self):
        """Draws through the button's action, once for the whole run."""
        if Run.drawn:
            return
        spin = self.s.control(Run.frame, "How many winners", interface="Value")
        spin.queryValue().currentValue = WINNERS
        wait_for("the winners count", lambda: spin.queryValue().currentValue == WINNERS, pump=self.s.pump)
        button = self.s.control(Run.frame, "Make extractions", self.pyatspi.ROLE_PUSH_BUTTON)
        self.s.shown.clear()
        self.s.press(button)
        Run.drawn = True
        wait_for("the draw's announcement", lambda: "%d winners drawn" % WINNERS in self.s.shown, pump=self.s.pump)

    def list_box(self, name):
        """The competitor list or the winners box, by the name of its group."""
        return self.s.control(Run.frame, name, interface="Text")

    def test_1_main_window_is_a_frame_and_fields_have_their_names(self):
        self.assertEqual(Run.frame.getRole(), self.pyatspi.ROLE_FRAME)
        field = self.s.control(Run.frame, "Parse to", interface="EditableText")
        labels = [t for r in field.getRelationSet() if r.getRelationType() == self.pyatspi.RELATION_LABELLED_BY
                  for t in (r.getTarget(i) for i in range(r.getNTargets()))]
        # Read by its label, which no longer says only "to".
        self.assertEqual(field.name, "Parse to")
        self.assertEqual([label.name for label in labels if label.getRole() == self.pyatspi.ROLE_LABEL], ["Parse to"])

    def test_2_draw_through_the_button_action(self):
        self.draw()
        winners = self.list_box("Winners").queryText()
        lines = winners.getText(0, -1).rstrip("\n").split("\n")
        self.assertEqual(len(lines), 1 + WINNERS, lines)
        self.assertTrue(lines[0].startswith("Extraction : "), lines[0])
        for k, line in enumerate(lines[1:], start=1):
            self.assertRegex(line, r"^%d name\d+$" % k)

    def walk_lines(self, box, first, second):
        box.queryComponent().grabFocus()
        wait_for("the focus in " + box.name, lambda: box.getState().contains(self.pyatspi.STATE_FOCUSED),
                 pump=self.s.pump)
        self.s.keys(KEY_HOME, control=True)
        wait_for(lambda: "Ctrl+Home in %s (caret on %r)" % (box.name, self.s.caret_line(box)),
                 lambda: first(self.s.caret_line(box)), pump=self.s.pump)
        self.s.keys(KEY_DOWN)
        wait_for(lambda: "Down in %s (caret on %r)" % (box.name, self.s.caret_line(box)),
                 lambda: second(self.s.caret_line(box)), pump=self.s.pump)

    def test_3_winners_read_line_by_line(self):
        self.draw()
        box = self.list_box("Winners")
        self.walk_lines(box, lambda line: line.startswith("Extraction : "), lambda line: line.startswith("1 "))

    def test_4_competitors_read_line_by_line(self):
        box = self.list_box("Competitors")
        self.walk_lines(box, lambda line: line == "1 name0", lambda line: line == "2 name1")

    def test_5_attribute_runs_cover_their_offset(self):
        self.draw()
        for name in ("Competitors", "Winners"):
            text = self.list_box(name).queryText()
            for offset in (0, 3, text.characterCount - 1):
                _, start, end = text.getAttributeRun(offset, False)
                self.assertTrue(start <= offset < end, "%s: run %d..%d at %d" % (name, start, end, offset))

    def test_6_clears_are_announced(self):
        self.draw()
        for button, words in (("Clear all winners", "All winners cleared"),
                              ("Clear all competitors", "All competitors cleared")):
            self.s.shown.clear()
            self.s.press(self.s.control(Run.frame, button, self.pyatspi.ROLE_PUSH_BUTTON))
            wait_for("the announcement " + words, lambda: words in self.s.shown, pump=self.s.pump)

    def test_7_about_links_have_a_press_action(self):
        self.s.press(self.s.control(Run.frame, "Info", self.pyatspi.ROLE_PUSH_BUTTON))
        about = self.s.find(Run.app, "the About window",
                            lambda n: n.getRole() == self.pyatspi.ROLE_DIALOG and n.name == "About")
        links = wait_for("the links", lambda: [n for n in self.s.descendants(about)
                                                if n.getRole() == self.pyatspi.ROLE_LINK], pump=self.s.pump)
        names = sorted(link.name for link in links)
        self.assertEqual(len(links), 11, names)
        for expected in ("Quarvel home page", "Donate with Flattr", "Donate with PayPal", "GCC", "UPX", "7-Zip",
                         "NSIS"):
            self.assertIn(expected, names)
        for link in links:
            actions = link.queryAction()
            self.assertIn("Press", [actions.getName(i) for i in range(actions.nActions)], link.name)
            self.assertTrue(link.getState().contains(self.pyatspi.STATE_FOCUSABLE), link.name)
        # The blank spacer lines are not read out as white space.
        blanks = [n for n in self.s.descendants(about) if n.getRole() == self.pyatspi.ROLE_LABEL
                  and n.name and not n.name.strip()]
        self.assertEqual(blanks, [])


def main():
    global PROGRAM
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    PROGRAM = os.path.abspath(sys.argv.pop(1))

    def out_of_time(*_):
        raise TimeoutError("the run took longer than %d s" % RUN_TIMEOUT)

    signal.signal(signal.SIGALRM, out_of_time)
    signal.alarm(RUN_TIMEOUT)
    # pyatspi calls libatspi's older names, which warn on every call.
    unittest.main(verbosity=2, warnings="ignore")


if __name__ == "__main__":
    main()
