#!/usr/bin/env python3
"""The installed desktop entry as file managers use it. GLib's `gio launch`, a client nobody here
wrote, starts /usr/share/applications/org.quillbeck.Quillbeck.desktop with a file, on a desktop
(Xvfb with openbox): a 16-bit program file from the tests' writers and a real icon file from
Debian's nsis-common. Each time the window must show the file's folder (the program's directory
follows its lists) and the file's icon in the preview, pixel for pixel; the icon's pixels come
from icoutils' wrestool and ImageMagick, which read the files independently of the program. It also
checks that GLib offers the entry for both names of an icon file and for none of a program file's
(tests/e2e/default_application.py checks who opens those), and that it does not become the
default viewer of icon files where another viewer is installed (ImageMagick's display, here).

Usage: desktop_entry.py MAKE_THUMBNAIL_SAMPLES [SCREENSHOT_DIR]
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

import end_to_end
from end_to_end import PREVIEW_LEFT, PREVIEW_SIZE, PREVIEW_TOP, WINDOW_TITLE, Display, expected_preview_of

PASSED = []


def check(condition, message):
    end_to_end.check(condition, message)
    PASSED.append(message)

ENTRY = "/usr/share/applications/org.quillbeck.Quillbeck.desktop"
DESKTOP_ID = os.path.basename(ENTRY)
REAL_ICON_FILE = "/usr/share/nsis/Contrib/Graphics/Icons/llama-blue.ico"
# The names an icon file goes by (Debian's and newer shared-mime-info's), and a program file's.
ICON_TYPES = ["image/vnd.microsoft.icon", "image/x-icon"]
PROGRAM_TYPES = ["application/x-ms-dos-executable", "application/x-msdownload",
                 "application/vnd.microsoft.portable-executable", "application/x-ms-ne-executable",
                 "application/x-dosexec"]


def handlers(desktop, mime_type):
    """The entries GLib offers for a type, and its default one (none: "")."""
    told = desktop.run("gio", "mime", mime_type)
    registered = told.split("Registered applications:")[-1].split("Recommended applications:")[0].split()
    first = told.splitlines()[0] if told else ""
    default = first.split(":", 1)[1].strip() if first.startswith("Default application") else ""
    return registered, default


def icon_rows(path):
    """The 32 x 32 image of an icon file as rows of (r, g, b, a), read by ImageMagick, which keeps
    the colour of the pixels its mask makes transparent."""
    raw = subprocess.run(["convert", path + "[0]", "-depth", "8", "rgba:-"], check=True,
                         stdout=subprocess.PIPE).stdout
    if len(raw) != 32 * 32 * 4:
        raise AssertionError("%s holds no 32 x 32 image first" % path)
    return [[tuple(raw[(y * 32 + x) * 4:(y * 32 + x) * 4 + 4]) for x in range(32)] for y in range(32)]


def drawn_on_white(rows):
    """An icon with a mask drawn onto the white work bitmap: where the mask keeps the background,
    the white is turned by the colour there (white where it is black), elsewhere the colour."""
    def pixel(r, g, b, a):
        if a not in (0, 255):
            raise AssertionError("an icon with alpha is no icon drawn through its mask")
        return (r, g, b) if a == 255 else (255 ^ r, 255 ^ g, 255 ^ b)
    return [[pixel(*p) for p in row] for row in rows]


def program_icon_file(program, folder):
    """The first icon group of a program file as an icon file, taken out by icoutils' wrestool."""
    data = subprocess.run(["wrestool", "-x", "-t14", program], check=True, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL).stdout
    path = os.path.join(folder, "wrestool.ico")
    with open(path, "wb") as out:
        out.write(data)
    return path


class Desktop:
    def __init__(self, shots):
        self.shots = shots
        self.display = Display()
        self.display.start_window_manager()
        self.home = tempfile.mkdtemp(prefix="quillbeck-entry-home-")
        # A fresh user: no associations of their own, the machine's entries and caches.
        self.env = {name: value for name, value in os.environ.items()
                    if not name.startswith(("XDG_", "QT_", "WAYLAND_"))}
        self.env.update(DISPLAY=self.display.name, HOME=self.home, XDG_RUNTIME_DIR=tempfile.mkdtemp(),
                        XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                        XDG_DATA_HOME=os.path.join(self.home, ".local/share"))

    def run(self, *command):
        return subprocess.run(command, env=self.env, check=True, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=60).stdout.decode()

    def launch(self, path, name, expected_icon):
        # The program inherits gio's standard output and error; a pipe would be held open by it.
        with open(os.path.join(self.shots, "gio-launch-%s.log" % name), "w") as log:
            subprocess.run(["gio", "launch", ENTRY, path], env=self.env, check=True, stdout=log, stderr=log,
                           timeout=60)
        window = self.run("xdotool", "search", "--sync", "--onlyvisible", "--name", "^%s$" % WINDOW_TITLE).split()[0]
        pid = int(self.run("xdotool", "getwindowpid", window))
        time.sleep(1)  # the selection runs once the window is shown; its preview is then drawn
        shot = os.path.join(self.shots, "gio-launch-%s.png" % name)
        self.run("import", "-window", "root", shot)
        info = self.run("xwininfo", "-id", window)
        fields = dict(line.strip().split(":", 1) for line in info.splitlines() if ":" in line)
        left, top = (int(fields[key]) for key in ("Absolute upper-left X", "Absolute upper-left Y"))
        raw = subprocess.run(["convert", shot, "-crop", "%dx%d+%d+%d" % (PREVIEW_SIZE, PREVIEW_SIZE, left + PREVIEW_LEFT,
                                                                          top + PREVIEW_TOP), "+repage", "rgb:-"],
                             check=True, stdout=subprocess.PIPE).stdout
        pixels = [[tuple(raw[(y * PREVIEW_SIZE + x) * 3:(y * PREVIEW_SIZE + x) * 3 + 3]) for x in range(PREVIEW_SIZE)]
                  for y in range(PREVIEW_SIZE)]
        expected = expected_preview_of(expected_icon)
        cwd = os.readlink("/proc/%d/cwd" % pid)
        check(cwd == os.path.dirname(os.path.realpath(path)),
              "gio launch %s: the window shows the file's folder (the program's directory is %s)" % (name, cwd))
        wrong = [(x, y) for y in range(PREVIEW_SIZE) for x in range(PREVIEW_SIZE) if pixels[y][x] != expected[y][x]]
        check(not wrong, "gio launch %s: the file is selected and its icon is in the preview, every pixel "
              "(%d differ, first %s)" % (name, len(wrong), wrong[:1]))
        self.run("wmctrl", "-i", "-c", window)
        deadline = time.time() + 10
        while os.path.exists("/proc/%d" % pid):
            if time.time() > deadline:
                os.kill(pid, 9)
                raise AssertionError("the program did not end when its window was closed")
            time.sleep(0.1)

    def close(self):
        self.display.close()
        shutil.rmtree(self.home, ignore_errors=True)
        shutil.rmtree(self.env["XDG_RUNTIME_DIR"], ignore_errors=True)


def main():
    make_samples = os.path.abspath(sys.argv[1])
    shots = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else tempfile.mkdtemp())
    os.makedirs(shots, exist_ok=True)
    samples = tempfile.mkdtemp(prefix="quillbeck-entry-")
    subprocess.run([make_samples, samples], check=True)
    # A 16-bit program's 32-pixel, 16-colour icon with a mask.
    program_file = os.path.join(samples, "sixteen-bit.exe")
    extracted = tempfile.mkdtemp(prefix="quillbeck-entry-icon-")
    program_icon = drawn_on_white(icon_rows(program_icon_file(program_file, extracted)))
    shutil.rmtree(extracted)
    real_icon = drawn_on_white(icon_rows(REAL_ICON_FILE))
    desktop = Desktop(shots)
    try:
        for mime_type in ICON_TYPES:
            registered, default = handlers(desktop, mime_type)
            check(DESKTOP_ID in registered, "GLib offers the entry for %s (default: %s)" % (mime_type, default))
        for mime_type in PROGRAM_TYPES:
            registered, default = handlers(desktop, mime_type)
            check(DESKTOP_ID not in registered, "GLib does not offer the entry for %s of itself" % mime_type)
        for mime_type in ICON_TYPES:
            registered, default = handlers(desktop, mime_type)
            others = [entry for entry in registered if entry != DESKTOP_ID]
            if others:
                check(default != DESKTOP_ID, "the entry does not become the default viewer of %s: %s stays it"
                      % (mime_type, default))
            else:
                print("skipped - no other viewer of %s is installed: the entry is its default" % mime_type)
        desktop.launch(program_file, "program-file", program_icon)
        desktop.launch(REAL_ICON_FILE, "icon-file", real_icon)
    finally:
        desktop.close()
        shutil.rmtree(samples, ignore_errors=True)
    print("desktop entry: %d passed, 0 failed" % len(PASSED))


if __name__ == "__main__":
    try:
        main()
    except AssertionError as failure:
        print("not ok -", failure)
        print("desktop entry: 0 passed, 1 failed")
        sys.exit(1)
