#!/usr/bin/env python3
"""Walks the program's window as a screen reader does: through the AT-SPI bus that Qt serves.

It starts a session bus and the accessibility bus (at-spi-bus-launcher, as a desktop session
does), turns the screen reader on there as Orca does, and starts the program on Xvfb with
openbox in a prepared folder (a.ico, b.exe, c.txt, d.ico). From the tree it checks: the window
is a frame named by its caption; the drive selector, the directory list and the file list are
named for what they hold; hidden labels read out nothing; after selecting a.ico and then b.exe
the preview is an image that says the icon's size and the file; another file hides it; Tab and
Shift+Tab move the focus through the four controls in the definition's order, and a list that
takes the focus reports its selected row as the focused one. A second run starts the program
with a program file on its command line, as a file manager does. It prints each tree it checked.

Usage: accessibility.py PROGRAM
"""

import os
import shutil
import subprocess
import sys
import time

import end_to_end
from end_to_end import Display, Session, check, prepared_folders

BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
TAB_ORDER = ["Drives", "Folders", "Files", "ＳａｖｅＩｃｏｎ"]


class AccessibilityBus:
    """A session bus with the accessibility bus on it, its screen reader switch turned on."""

    def __init__(self, display):
        told = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"],
                              check=True, stdout=subprocess.PIPE, timeout=30).stdout.decode().split()
        self.address, self.bus_pid = told[0], int(told[1])
        # pyatspi, imported below, and every program started from here take the buses from these.
        os.environ.update(DBUS_SESSION_BUS_ADDRESS=self.address, DISPLAY=display.name)
        self.launcher = subprocess.Popen([BUS_LAUNCHER, "--launch-immediately"], stdout=subprocess.DEVNULL,
                                         stderr=subprocess.DEVNULL)
        deadline = time.time() + 20
        while time.time() < deadline:
            if self.call_bus("GetAddress").returncode == 0:
                break
            time.sleep(0.1)
        else:
            raise AssertionError("at-spi-bus-launcher did not come up")
        subprocess.run(["gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus",
                        "--method", "org.freedesktop.DBus.Properties.Set", "org.a11y.Status",
                        "ScreenReaderEnabled", "<true>"], check=True, stdout=subprocess.DEVNULL, timeout=30)

    def call_bus(self, method):
        return subprocess.run(["gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path",
                               "/org/a11y/bus", "--method", "org.a11y.Bus." + method],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)

    def close(self):
        self.launcher.terminate()
        try:
            self.launcher.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.launcher.kill()
        try:
            os.kill(self.bus_pid, 15)
        except ProcessLookupError:
            pass


class Tree:
    """The program's accessible objects, looked up afresh at each question."""

    def __init__(self, pid):
        import pyatspi  # after the buses are set in the environment
        self.pyatspi = pyatspi
        self.pid = pid
        # What a screen reader hears: the objects that told the bus they took the focus.
        self.events = []
        pyatspi.Registry.registerEventListener(self.heard, "object:state-changed:focused")

    def heard(self, event):
        if event.detail1 == 1:
            try:
                self.events.append((event.source.getRoleName(), event.source.name))
            except Exception:  # an object gone before it could be asked
                pass

    def heard_focus(self, timeout=3):
        """The last object heard taking the focus since the events were cleared."""
        from gi.repository import GLib
        context = GLib.MainContext.default()
        deadline = time.time() + timeout
        while time.time() < deadline:
            while context.pending():
                context.iteration(False)
            time.sleep(0.05)
            if self.events and time.time() > deadline - timeout + 0.5:
                break
        return self.events[-1] if self.events else None

    def application(self, timeout=20):
        deadline = time.time() + timeout
        while time.time() < deadline:
            desktop = self.pyatspi.Registry.getDesktop(0)
            for index in range(desktop.childCount):
                app = desktop.getChildAtIndex(index)
                try:
                    if app is not None and app.get_process_id() == self.pid and app.childCount > 0:
                        return app
                except Exception:  # an application that went away meanwhile
                    continue
            time.sleep(0.2)
        raise AssertionError("the program did not appear on the accessibility bus")

    def walk(self, node=None, depth=0):
        """(depth, node) for every object under the application, depth first."""
        node = node if node is not None else self.application()
        yield depth, node
        for index in range(node.childCount):
            child = node.getChildAtIndex(index)
            if child is not None:
                yield from self.walk(child, depth + 1)

    def states(self, node):
        state = node.getState()
        names = [("showing", self.pyatspi.STATE_SHOWING), ("focused", self.pyatspi.STATE_FOCUSED),
                 ("selected", self.pyatspi.STATE_SELECTED), ("checked", self.pyatspi.STATE_CHECKED)]
        return [name for name, value in names if state.contains(value)]

    def describe(self, node):
        text = "%s %r" % (node.getRoleName(), node.name)
        if node.description:
            text += " description=%r" % node.description
        states = self.states(node)
        return text + (" [%s]" % ", ".join(states) if states else "")

    def print(self, title, rows=3):
        """Prints the tree; of a list, only its first rows."""
        print("# accessibility tree, %s:" % title)
        shown_rows = {}
        for depth, node in self.walk():
            parent = node.parent
            if parent is not None and parent.getRole() in (self.pyatspi.ROLE_LIST, self.pyatspi.ROLE_TABLE):
                key = id(parent)
                shown_rows[key] = shown_rows.get(key, 0) + 1
                if shown_rows[key] > rows:
                    continue
            print("#   " + "  " * depth + self.describe(node))

    def find(self, role, name=None):
        found = [node for _, node in self.walk()
                 if node.getRoleName() == role and (name is None or node.name == name)]
        return found

    def one(self, role, name=None):
        found = self.find(role, name)
        if len(found) != 1:
            raise AssertionError("%d objects of role %r named %r" % (len(found), role, name))
        return found[0]

    def focused(self):
        """The deepest control that holds the focus (a list's rows say they are focused as long as
        they are the list's current row, focused or not)."""
        holding = [node for _, node in self.walk() if "focused" in self.states(node)
                   and node.getRoleName() not in ("list item", "table cell")]
        return holding[-1] if holding else None

    def await_value(self, read, expected, timeout=10):
        """`read()` once it gives `expected`, or its last value after `timeout` seconds."""
        deadline = time.time() + timeout
        value = read()
        while value != expected and time.time() < deadline:
            time.sleep(0.2)
            value = read()
        return value


def control_of(tree, node):
    """The focused control's name, and its focused row's, if it has one."""
    if node is None:
        return None, None
    rows = [node.getChildAtIndex(index) for index in range(node.childCount)]
    focused = [row.name for row in rows if row is not None and "focused" in tree.states(row)]
    return node.name, (focused[0] if focused else None)


def preview_description(tree):
    images = tree.find("image")
    return images[0].description if len(images) == 1 and "showing" in tree.states(images[0]) else None


def check_names(tree):
    frame = tree.application().getChildAtIndex(0)
    check(frame.getRoleName() == "frame" and frame.name == end_to_end.WINDOW_TITLE,
          "the window is a frame named by its caption (%s)" % tree.describe(frame))
    check(len(tree.find("combo box", "Drives")) == 1, "the drive selector is named for what it holds")
    check(len(tree.find("list", "Folders")) == 1, "the directory list is named for what it holds")
    check(len(tree.find("list", "Files")) == 1, "the file list is named for what it holds")
    check(len(tree.find("check box", "ＳａｖｅＩｃｏｎ")) == 1, "the check box is named by its caption")
    design_time = [tree.describe(node) for _, node in tree.walk() if node.name.startswith("Label")]
    check(not design_time, "no label reads out a design-time caption (%s)" % (design_time or "none"))
    silent = [tree.describe(node) for _, node in tree.walk()
              if node.getRoleName() == "label" and node.name and "showing" not in tree.states(node)]
    check(not silent, "no hidden label is read out (%s)" % (silent or "none"))


def check_tab_order(session, tree):
    """Tab round the window from the file list, with a.ico selected there, and Shift+Tab back;
    each control that takes the focus is heard as a focus event, a list's with its selected row."""
    start = control_of(tree, tree.focused())[0]
    check(start == "Files", "the file list holds the focus after a.ico was selected in it (%r)" % start)
    expected = TAB_ORDER[TAB_ORDER.index(start):] + TAB_ORDER[:TAB_ORDER.index(start) + 1]
    order, heard = [start], {}
    for _ in range(len(TAB_ORDER)):
        tree.events.clear()
        session.key("Tab")
        order.append(control_of(tree, tree.focused())[0])
        heard[order[-1]] = tree.heard_focus()
    check(order == expected, "Tab moves the focus %s" % " -> ".join(map(str, order)))
    check(heard.get("Files") == ("list item", "a.ico"),
          "the file list, taking the focus, is heard with its selected row a.ico (heard %s)" % (heard.get("Files"),))
    check(heard.get("Folders") == ("list item", "work"),
          "the directory list, taking the focus, is heard with its selected row work (heard %s)"
          % (heard.get("Folders"),))
    check(heard.get("Drives") == ("combo box", "Drives"),
          "the drive selector, taking the focus, is heard by its name (heard %s)" % (heard.get("Drives"),))
    backwards = [start]
    for _ in range(len(TAB_ORDER)):
        session.key("shift+Tab")
        backwards.append(control_of(tree, tree.focused())[0])
    check(backwards == expected[::-1], "Shift+Tab moves the focus back %s" % " -> ".join(map(str, backwards)))


def run_browsing(program, display, work, home):
    session = Session(program, work, home, display, display.shots, 96)
    tree = Tree(session.process.pid)
    try:
        tree.print("started, nothing selected")
        check_names(tree)
        check(not tree.find("image") or preview_description(tree) is None,
              "the preview is not shown at start, so nothing describes it")

        x, y = end_to_end.file_list_first_row(session)
        session.click(x, y)  # a.ico
        icon = "Icon Size 32 × 32, a.ico"
        check(tree.await_value(lambda: preview_description(tree), icon) == icon,
              "after a.ico is selected the preview is an image described %r" % icon)
        check(tree.one("image").name == "Icon", "the preview image is named %r" % "Icon")
        tree.print("a.ico selected")

        session.key("Down")  # b.exe
        program_icon = "Icon Size 32 × 32, b.exe"
        check(tree.await_value(lambda: preview_description(tree), program_icon) == program_icon,
              "after b.exe is selected the description says %r" % program_icon)
        tree.print("b.exe selected", rows=2)

        session.key("Down")  # c.txt
        check(tree.await_value(lambda: preview_description(tree), None) is None,
              "another file hides the preview, and nothing describes it any more")
        named_hidden = [tree.describe(node) for node in tree.find("label")
                        if node.name and "showing" not in tree.states(node)]
        check(not named_hidden, "the hidden size captions read out nothing (%s)" % (named_hidden or "none"))

        session.key("Home")  # a.ico again
        check_tab_order(session, tree)
        check(session.close() == 0, "closing the window ends the program with exit code 0")
        session = None
    finally:
        if session is not None:
            session.process.kill()


def run_with_program_file(program, display, work, home):
    session = Session(program, home, home, display, display.shots, 96, [os.path.join(work, "b.exe")])
    tree = Tree(session.process.pid)
    try:
        expected = "Icon Size 32 × 32, b.exe"
        check(tree.await_value(lambda: preview_description(tree), expected) == expected,
              "started with b.exe, the preview is an image described %r" % expected)
        tree.print("started with b.exe", rows=2)
        check(session.close() == 0, "closing the window ends the program with exit code 0")
        session = None
    finally:
        if session is not None:
            session.process.kill()


def main():
    program = os.path.abspath(sys.argv[1])
    # One display and one pair of buses for both runs: the accessibility library this script
    # asks through keeps the bus it first found for as long as it runs.
    root, work, home = prepared_folders()
    display = Display()
    display.shots = root
    bus = None
    try:
        display.start_window_manager()
        bus = AccessibilityBus(display)
        print("# the window through the accessibility bus, browsing an icon file and a program file")
        run_browsing(program, display, work, home)
        print("# the window through the accessibility bus, started with a program file")
        run_with_program_file(program, display, work, home)
    finally:
        if bus is not None:
            bus.close()
        display.close()
        shutil.rmtree(root, ignore_errors=True)
    print("accessibility: 2 passed, 0 failed")


if __name__ == "__main__":
    try:
        main()
    except AssertionError as failure:
        print("not ok -", failure)
        print("accessibility: 0 passed, 1 failed")
        sys.exit(1)
