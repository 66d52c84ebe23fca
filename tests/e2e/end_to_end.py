#!/usr/bin/env python3
"""Runs the built program under Xvfb as a user would and checks what the user sees.

It starts the program in a prepared directory, selects files with the mouse and the keyboard
(xdotool), ticks the save box, reads the preview's pixels from screenshots, checks the saved
icon file, and checks that a corrupt icon file brings up an error report with the program's
title as caption, after which the program goes on.

Usage: end_to_end.py PROGRAM [SCREENSHOT_DIR]
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

PREVIEW_LEFT, PREVIEW_TOP, PREVIEW_SIZE = 24, 340, 70
WINDOW_TITLE = "Quillbeck Ver 1.0"
RED = (255, 0, 0)
WHITE = (255, 255, 255)


def run(*command, check=True, capture=True, env=None):
    result = subprocess.run(command, check=check, env=env,
                            stdout=subprocess.PIPE if capture else None,
                            stderr=subprocess.PIPE if capture else None, timeout=60)
    return result.stdout.decode() if capture else ""


def icon_file(size, rgb):
    """A one-image, 32-bit icon file, opaque, of one colour."""
    red, green, blue = rgb
    header = struct.pack("<HHH", 0, 1, 1)
    mask_row = 4 * ((size + 31) // 32)
    image_size = 40 + size * size * 4 + mask_row * size
    entry = struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, image_size, 22)
    info = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = bytes([blue, green, red, 255]) * (size * size)
    return header + entry + info + pixels + bytes(mask_row * size)


class Display:
    def __init__(self):
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        # Read up to the newline: closing the pipe before Xvfb has written it would end Xvfb.
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        number = number.decode().strip()
        self.name = ":" + number

    def start_window_manager(self):
        # A window manager, so that the window can be closed as a user closes it.
        self.manager = subprocess.Popen(["openbox"], env=dict(os.environ, DISPLAY=self.name),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(0.5)

    def close(self):
        if getattr(self, "manager", None):
            self.manager.terminate()
            self.manager.wait(timeout=10)
        self.server.terminate()
        self.server.wait(timeout=10)


class Session:
    def __init__(self, program, directory, home, display, shots):
        self.env = dict(os.environ, DISPLAY=display.name, HOME=home, QT_QPA_PLATFORM="xcb",
                        XDG_RUNTIME_DIR=tempfile.mkdtemp())
        self.shots = shots
        self.process = subprocess.Popen([program], cwd=directory, env=self.env)
        self.window = self.find_window(WINDOW_TITLE)
        geometry = self.xdotool("getwindowgeometry", "--shell", self.window)
        values = dict(line.split("=") for line in geometry.split())
        self.origin = (int(values["X"]), int(values["Y"]))
        time.sleep(0.5)

    def xdotool(self, *arguments):
        return run("xdotool", *arguments, env=self.env).strip()

    def find_window(self, title, timeout=20):
        deadline = time.time() + timeout
        while time.time() < deadline:
            result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", title],
                                    env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            found = result.stdout.decode().split()
            if found:
                return found[0]
            if self.process.poll() is not None:
                raise AssertionError("the program ended before a window titled %r appeared" % title)
            time.sleep(0.1)
        raise AssertionError("no window titled %r appeared" % title)

    def key(self, *keys):
        self.xdotool("key", "--window", self.window, *keys)
        time.sleep(0.4)

    def click(self, x, y):
        self.xdotool("mousemove", "--window", self.window, str(x), str(y), "click", "1")
        time.sleep(0.4)

    def preview(self, name):
        """The 70 x 70 preview area as rows of (r, g, b), and the screenshot kept under `name`."""
        shot = os.path.join(self.shots, name + ".png")
        run("import", "-window", "root", shot, env=self.env)
        left, top = self.origin[0] + PREVIEW_LEFT, self.origin[1] + PREVIEW_TOP
        raw = subprocess.run(["convert", shot, "-crop", "%dx%d+%d+%d" % (PREVIEW_SIZE, PREVIEW_SIZE, left, top),
                              "+repage", "rgb:-"], check=True, stdout=subprocess.PIPE).stdout
        return [[tuple(raw[(y * PREVIEW_SIZE + x) * 3:(y * PREVIEW_SIZE + x) * 3 + 3])
                 for x in range(PREVIEW_SIZE)] for y in range(PREVIEW_SIZE)]

    def alive(self):
        return self.process.poll() is None

    def close(self):
        subprocess.run(["wmctrl", "-i", "-c", self.window], env=self.env, check=True)
        try:
            code = self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            raise AssertionError("the program did not end when its window was closed")
        return code


def check(condition, message):
    if not condition:
        raise AssertionError(message)
    print("ok -", message)


def main():
    program = os.path.abspath(sys.argv[1])
    shots = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else tempfile.mkdtemp())
    os.makedirs(shots, exist_ok=True)
    root = tempfile.mkdtemp(prefix="quillbeck-e2e-")
    work, home = os.path.join(root, "work"), os.path.join(root, "home")
    os.makedirs(work)
    os.makedirs(home)
    # Listed in this order: a.ico, b.exe, c.txt, d.ico.
    with open(os.path.join(work, "a.ico"), "wb") as out:
        out.write(icon_file(32, RED))
    shutil.copy(find_program_file(), os.path.join(work, "b.exe"))
    with open(os.path.join(work, "c.txt"), "w") as out:
        out.write("not an icon\n")
    with open(os.path.join(work, "d.ico"), "wb") as out:
        out.write(b"\x00\x00\x02\x00\x01\x00 a cursor file named as an icon")

    display = Display()
    session = None
    try:
        session = Session(program, work, home, display, shots)
        exercise(session, home)
        display.start_window_manager()
        check(session.close() == 0, "closing the window ends the program with exit code 0")
        session = None
    finally:
        if session is not None:
            session.process.kill()
        display.close()
        shutil.rmtree(root, ignore_errors=True)
    print("end-to-end: 1 passed, 0 failed")


def find_program_file():
    for candidate in ("/usr/share/nsis/Stubs/zlib-x86-unicode", "/usr/share/nsis/Stubs/zlib-amd64-unicode"):
        if os.path.exists(candidate):
            return candidate
    raise AssertionError("no program file with an icon found (package nsis-common)")


def exercise(session, home):
    before = session.preview("00-start")
    check(all(pixel != RED for row in before for pixel in row), "the preview is hidden at start")

    # The file list's first row, clicked with the mouse, is a.ico.
    file_list_x, file_list_y = file_list_first_row(session)
    session.click(file_list_x, file_list_y)
    pixels = session.preview("01-icon-file")
    check(pixels[0][0] == WHITE and pixels[35][0] == WHITE and pixels[0][35] == WHITE,
          "column 0 and row 0 of the preview are white")
    check(pixels[1][1] == RED and pixels[60][60] == RED, "the red icon fills the preview")
    check(pixels[69][69] == WHITE and pixels[30][69] == WHITE, "the white band at the right and bottom")

    # Tick the save box from the keyboard: Tab from the file list reaches the check box.
    session.key("Tab", "space", "shift+Tab")
    session.key("Down")  # b.exe
    program = session.preview("02-program-file")
    check(any(pixel != WHITE for row in program for pixel in row) and program[1][1] != RED,
          "the program file's icon replaces the icon file's")
    saved = os.path.join(home, "tmp.ico")
    check(os.path.exists(saved), "the program file's icon was saved to tmp.ico in the home directory")
    with open(saved, "rb") as saved_file:
        data = saved_file.read()
    check(len(data) == 766 and data[:8] == bytes([0, 0, 1, 0, 1, 0, 32, 32]),
          "the saved file is a 32 x 32 16-colour icon file of 766 bytes")
    listing = run("icotool", "-l", saved)
    check("--bit-depth=4" in listing and listing.count("\n") == 1, "icotool lists one 4-bit image")

    session.key("Down")  # c.txt
    hidden = session.preview("03-other-file")
    check(all(pixel != program[30][30] or pixel == hidden[0][0] for row in hidden for pixel in row)
          and hidden[1][1] == hidden[68][68], "another file hides the preview")

    session.key("Down")  # d.ico, corrupt
    report = session.find_window("^quillbeck$", timeout=10)
    session.preview("04-error-report")
    check(bool(report), "a corrupt icon file brings up an error report captioned with the program's title")
    # Without a window manager, keys typed through XTEST go to the window holding the focus.
    subprocess.run(["xdotool", "windowfocus", "--sync", report], env=session.env, check=True)
    subprocess.run(["xdotool", "key", "Return"], env=session.env, check=True)
    time.sleep(0.5)
    check(session.alive(), "the program goes on after the report is dismissed")

    session.key("Home")  # a.ico again
    again = session.preview("05-after-error")
    check(again[1][1] == RED, "selecting the icon file again shows it")


def file_list_first_row(session):
    """A point inside the file list's first row, in window coordinates, wherever the list is."""
    # Designed at 120 pixels per inch with a 15-pixel font, the window's controls are rescaled
    # by the measured height of its font: 13 pixels at the 96 pixels per inch of Xvfb.
    scale = 13 / 15
    return int((296 + 20) * scale), int((56 + 10) * scale)


if __name__ == "__main__":
    try:
        main()
    except AssertionError as failure:
        print("not ok -", failure)
        print("end-to-end: 0 passed, 1 failed")
        sys.exit(1)
