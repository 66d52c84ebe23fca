#!/usr/bin/env python3
"""Runs the built program on a desktop (Xvfb with openbox) as a user would and checks what the user sees.

At 96 and at 120 pixels per inch it starts the program in a prepared directory, checks the
window's outer rectangle (frame included) and where its lists and drive selector are drawn,
selects files with the mouse and the keyboard (xdotool), ticks the save box, reads the
preview's pixels from screenshots, checks the saved icon file, and checks that a corrupt icon
file brings up an error report with the program's title as caption, after which the program
goes on.

On desktops that scale by 2 and by 1.5 (the X resource Xft.dpi at 192 and 144, as GNOME, KDE
and Xfce set it), it starts the program with an icon file on its command line and checks the
outer rectangle in device pixels, that the controls are where the 96-pixels-per-inch layout puts
them, scaled, none over another, that the program opened the file's folder with the file
selected, and the preview's pixels at device resolution.

Usage: end_to_end.py PROGRAM [SCREENSHOT_DIR]
"""

import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

PREVIEW_LEFT, PREVIEW_TOP, PREVIEW_SIZE = 24, 340, 70
WINDOW_TITLE = "Quillbeck Ver 1.0"
OUTER_BOUNDS = (323, 191, 574, 475)  # left, top, width, height, frame included
# Xft.dpi and the device pixel ratio Qt takes from it.
SCALED = {192: 2.0, 144: 1.5}
# Qt sizes a window in whole logical pixels and asks the window manager for steps of as many
# device pixels as one logical pixel covers, rounded: 2 at these ratios.
RESIZE_STEP = 2
RED = (255, 0, 0)
WHITE = (255, 255, 255)

# Where the controls are drawn (left, top, width, height in the client area). At 120 pixels per
# inch the window font measures 15, as designed, and nothing is rescaled. At 96 it measures 12
# and every place is rescaled by 12/15, the right and bottom edges rather than the sizes; the
# drive selector's height follows its font (16 pixels there, 20 as designed).
LAYOUTS = {
    120: {"DriveComboBox1": (24, 16, 145, 26), "DirectoryListBox1": (24, 56, 257, 273),
          "FileListBox1": (296, 56, 241, 273), "Label4": (152, 352), "Label5": (336, 355)},
    96: {"DriveComboBox1": (19, 13, 116, 22), "DirectoryListBox1": (19, 45, 206, 218),
         "FileListBox1": (237, 45, 193, 218), "Label4": (122, 282), "Label5": (269, 284)},
}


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
    """Xvfb; with `xft_dpi`, the resource desktops set for a scaled screen (-noreset keeps it when
    the last client leaves, as a desktop's X server keeps it)."""

    def __init__(self, screen="1280x1024x24", xft_dpi=None):
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen, "-nolisten", "tcp"]
            + (["-noreset"] if xft_dpi else []),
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
        if xft_dpi:
            subprocess.run(["xrdb", "-nocpp", "-merge"], input=b"Xft.dpi: %d\n" % xft_dpi, check=True,
                           env=dict(os.environ, DISPLAY=self.name), timeout=30)

    def start_window_manager(self):
        """openbox, running (its check window named on the root window) before this returns."""
        env = dict(os.environ, DISPLAY=self.name)
        self.manager = subprocess.Popen(["openbox"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 20
        while time.time() < deadline:
            result = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env,
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            if b"window id" in result.stdout:
                return
            time.sleep(0.1)
        raise AssertionError("openbox did not start")

    def close(self):
        if getattr(self, "manager", None):
            self.manager.terminate()
            self.manager.wait(timeout=10)
        self.server.terminate()
        self.server.wait(timeout=10)


class Session:
    """The program on the display; `label` names its screenshots. By default at `pixels_per_inch`
    without Qt's scaling; with `scaled`, as Qt scales for the display's Xft.dpi."""

    def __init__(self, program, directory, home, display, shots, pixels_per_inch, arguments=(), scaled=False):
        self.env = dict(os.environ, DISPLAY=display.name, HOME=home, QT_QPA_PLATFORM="xcb",
                        XDG_RUNTIME_DIR=tempfile.mkdtemp())
        for variable in ("QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_FONT_DPI", "QT_ENABLE_HIGHDPI_SCALING"):
            self.env.pop(variable, None)
        if not scaled:
            # Qt takes the resolution from QT_FONT_DPI only without its own high-DPI scaling.
            self.env.update(QT_ENABLE_HIGHDPI_SCALING="0", QT_FONT_DPI=str(pixels_per_inch))
        self.label = "xft%d" % pixels_per_inch if scaled else "%d" % pixels_per_inch
        self.shots = shots
        self.pixels_per_inch = pixels_per_inch
        self.process = subprocess.Popen([program, *arguments], cwd=directory, env=self.env)
        self.window = self.find_window(WINDOW_TITLE)
        self.frame = self.frame_extents()
        time.sleep(0.5)
        self.client = self.client_geometry()
        self.origin = self.client[:2]

    def frame_extents(self, timeout=10):
        """The window manager's frame around the window: left, right, top, bottom."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            told = self.xprop("-id", self.window, "-notype", "_NET_FRAME_EXTENTS")
            if "=" in told:
                return tuple(int(value) for value in told.split("=")[1].split(","))
            time.sleep(0.1)
        raise AssertionError("the window manager told no frame for the window")

    def client_geometry(self):
        """The client window's left, top, width and height on the screen."""
        info = run("xwininfo", "-id", self.window, env=self.env)
        fields = dict(line.strip().split(":", 1) for line in info.splitlines() if ":" in line)
        return tuple(int(fields[name]) for name in ("Absolute upper-left X", "Absolute upper-left Y",
                                                    "Width", "Height"))

    def outer_bounds(self):
        left, right, top, bottom = self.frame
        x, y, width, height = self.client_geometry()
        return (x - left, y - top, width + left + right, height + top + bottom)

    def xprop(self, *arguments):
        return run("xprop", *arguments, env=self.env).strip()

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

    def screenshot(self, name):
        """The whole screen, kept under `name`, and the window as the user sees it, frame included."""
        shot = os.path.join(self.shots, "%s-%s-screen.png" % (self.label, name))
        run("import", "-window", "root", shot, env=self.env)
        left, top, width, height = self.outer_bounds()
        run("convert", shot, "-crop", "%dx%d+%d+%d" % (width, height, left, top), "+repage",
            os.path.join(self.shots, "%s-%s.png" % (self.label, name)))
        return shot

    def client_pixels(self, shot, left, top, width, height):
        """Rows of (r, g, b) of a rectangle of the client area."""
        raw = subprocess.run(["convert", shot, "-crop", "%dx%d+%d+%d" % (width, height, self.origin[0] + left,
                                                                         self.origin[1] + top),
                              "+repage", "rgb:-"], check=True, stdout=subprocess.PIPE).stdout
        return [[tuple(raw[(y * width + x) * 3:(y * width + x) * 3 + 3]) for x in range(width)]
                for y in range(height)]

    def preview(self, name):
        """The 70 x 70 preview area as rows of (r, g, b), and the screenshot kept under `name`."""
        shot = self.screenshot(name)
        return self.client_pixels(shot, PREVIEW_LEFT, PREVIEW_TOP, PREVIEW_SIZE, PREVIEW_SIZE)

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
    for pixels_per_inch in sorted(LAYOUTS, reverse=True):
        print("# at %d pixels per inch" % pixels_per_inch)
        run_session(program, shots, pixels_per_inch)
    for xft_dpi in sorted(SCALED, reverse=True):
        print("# on a desktop at Xft.dpi %d (device pixel ratio %g), started with a file" % (xft_dpi, SCALED[xft_dpi]))
        run_scaled_session(program, shots, xft_dpi)
    print("end-to-end: %d passed, 0 failed" % (len(LAYOUTS) + len(SCALED)))


def run_session(program, shots, pixels_per_inch):
    def started(display, work, home):
        return Session(program, work, home, display, shots, pixels_per_inch)

    def checked(session, work, home):
        check_window(session)
        exercise(session, home)

    in_session(Display(), started, checked)


def in_session(display, started, checked):
    """Runs the program on `display` under a window manager, in fresh prepared folders, as
    `started(display, work, home)` starts it, has `checked(session, work, home)` check it, and
    closes it; whatever happens, nothing of it is left behind."""
    root, work, home = prepared_folders()
    session = None
    try:
        display.start_window_manager()
        session = started(display, work, home)
        checked(session, work, home)
        check(session.close() == 0, "closing the window ends the program with exit code 0")
        session = None
    finally:
        if session is not None:
            session.process.kill()
        display.close()
        shutil.rmtree(root, ignore_errors=True)


def prepared_folders():
    """A temporary root with the folder the program is started in, listed in this order: a.ico,
    b.exe, c.txt, d.ico; and a home folder of its own."""
    root = tempfile.mkdtemp(prefix="quillbeck-e2e-")
    work, home = os.path.join(root, "work"), os.path.join(root, "home")
    os.makedirs(work)
    os.makedirs(home)
    with open(os.path.join(work, "a.ico"), "wb") as out:
        out.write(icon_file(32, RED))
    shutil.copy(find_program_file(), os.path.join(work, "b.exe"))
    with open(os.path.join(work, "c.txt"), "w") as out:
        out.write("not an icon\n")
    with open(os.path.join(work, "d.ico"), "wb") as out:
        out.write(b"\x00\x00\x02\x00\x01\x00 a cursor file named as an icon")
    return root, work, home


def run_scaled_session(program, shots, xft_dpi):
    """Started from the home folder with work/a.ico on the command line, as a file manager starts it."""
    def started(display, work, home):
        return Session(program, home, home, display, shots, xft_dpi, [os.path.join(work, "a.ico")], scaled=True)

    def checked(session, work, home):
        check_scaled_window(session, SCALED[xft_dpi], work)

    # Large enough for the window at twice its size, as a 2x screen is.
    in_session(Display(screen="2560x1600x24", xft_dpi=xft_dpi), started, checked)


def device(value, ratio):
    """A logical coordinate in device pixels, rounded half up as Qt rounds it."""
    return math.floor(value * ratio + 0.5)


def device_rect(rect, ratio):
    left, top, width, height = rect
    return (device(left, ratio), device(top, ratio), device(left + width, ratio) - device(left, ratio),
            device(top + height, ratio) - device(top, ratio))


def edges(rect):
    left, top, width, height = rect
    return (left, top, left + width, top + height)


def overlap(a, b):
    return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]


def check_scaled_window(session, ratio, work):
    check(session.frame != (0, 0, 0, 0), "the window manager put a frame %s around the window" % (session.frame,))
    left, top, width, height = session.outer_bounds()
    designed = device_rect(OUTER_BOUNDS, ratio)
    check((left, top) == designed[:2] and abs(width - OUTER_BOUNDS[2] * ratio) < RESIZE_STEP
          and abs(height - OUTER_BOUNDS[3] * ratio) < RESIZE_STEP,
          "the outer rectangle, frame included, is %s x %g in device pixels, within a resize step "
          "(measured %s)" % (designed[:2], ratio, (left, top, width, height)))
    shot = session.screenshot("00-start")
    background = session.client_pixels(shot, 4, 4, 1, 1)[0][0]
    controls = {}
    for name in ("DriveComboBox1", "DirectoryListBox1", "FileListBox1"):
        expected = device_rect(LAYOUTS[96][name], ratio)
        drawn = drawn_bounds(session, shot, expected, background)
        # Each edge within the device pixel its logical edge falls in or the one beside it: at
        # 1.5 a one-pixel border lies across a pixel's boundary.
        check(all(abs(d - e) <= 1 for d, e in zip(edges(drawn), edges(expected))),
              "%s is drawn where the 96-pixels-per-inch layout puts it, scaled: %s (measured %s)"
              % (name, expected, drawn))
        controls[name] = drawn
    controls["Image1"] = device_rect((PREVIEW_LEFT, PREVIEW_TOP, PREVIEW_SIZE, PREVIEW_SIZE), ratio)
    overlapping = [(a, b) for a in controls for b in controls if a < b and overlap(controls[a], controls[b])]
    check(not overlapping, "no control lies over another (%s)" % (overlapping or "none"))

    cwd = os.readlink("/proc/%d/cwd" % session.process.pid)
    check(cwd == os.path.realpath(work), "the lists show the file's folder (the program's directory is %s)" % cwd)
    file_list = device_rect(LAYOUTS[96]["FileListBox1"], ratio)
    row_height = device(16, ratio)  # the 96-pixels-per-inch row: 20 as designed, scaled by 12/15
    first, second = (session.client_pixels(shot, file_list[0] + file_list[2] - 12, file_list[1] + row * row_height
                                           + row_height // 2, 1, 1)[0][0] for row in (0, 1))
    check(first != WHITE and second == WHITE, "the file's row, the first, is selected (%s, the next %s)"
          % (first, second))

    side = device(PREVIEW_SIZE, ratio)
    pixels = session.client_pixels(shot, device(PREVIEW_LEFT, ratio), device(PREVIEW_TOP, ratio), side, side)
    logical = expected_preview(32, RED)
    # Nearest-neighbour at device resolution: each device pixel is the logical pixel its corner
    # lies in, whole blocks of 2 x 2 at 2x, of 1 or 2 at 1.5x.
    wrong = [(x, y) for y in range(side) for x in range(side)
             if pixels[y][x] != logical[int(y / ratio)][int(x / ratio)]]
    colours = {pixel for row in pixels for pixel in row}
    check(not wrong and colours == {RED, WHITE},
          "the preview's %d x %d device pixels are the icon's, nearest-neighbour, no colour blended "
          "(%d differ, first %s; colours %s)" % (side, side, len(wrong), wrong[:1], sorted(colours)[:4]))


def check_window(session):
    layout = LAYOUTS[session.pixels_per_inch]
    check(session.frame != (0, 0, 0, 0), "the window manager put a frame %s around the window" % (session.frame,))
    bounds = session.outer_bounds()
    check(bounds == OUTER_BOUNDS, "the outer rectangle, frame included, is %s (measured %s)" % (OUTER_BOUNDS, bounds))
    shot = session.screenshot("00-start")
    background = session.client_pixels(shot, 4, 4, 1, 1)[0][0]
    for name in ("DriveComboBox1", "DirectoryListBox1", "FileListBox1"):
        drawn = drawn_bounds(session, shot, layout[name], background)
        check(drawn == layout[name], "%s is drawn at %s (measured %s)" % (name, layout[name], drawn))
    check_label_whole(session, shot, layout, background)


def drawn_bounds(session, shot, expected, background, margin=5):
    """The outer edges of what is drawn over the window's background on the lines through the
    middle of `expected`, looked for from `margin` pixels outside it (a control's inside may
    have pixels of the background's colour)."""
    left, top, width, height = expected
    row = session.client_pixels(shot, left - margin, top + height // 2, width + 2 * margin, 1)[0]
    column = [pixels[0] for pixels in session.client_pixels(shot, left + width // 2, top - margin, 1,
                                                             height + 2 * margin)]
    x0, x1 = outer_edges(row, background)
    y0, y1 = outer_edges(column, background)
    return (left - margin + x0, top - margin + y0, x1 - x0, y1 - y0)


def outer_edges(pixels, background):
    """The first drawn pixel and one past the last one of a line."""
    drawn = [i for i, pixel in enumerate(pixels) if pixel != background]
    return (drawn[0], drawn[-1] + 1) if drawn else (0, 0)


def check_label_whole(session, shot, layout, background):
    """"Windows Version" ends before the version number's label begins, with room between."""
    label4_left, label4_top = layout["Label4"]
    label5_left = layout["Label5"][0]
    band = session.client_pixels(shot, label4_left, label4_top, label5_left - label4_left, 20)
    inked = [x for x in range(len(band[0])) if any(row[x] != background for row in band)]
    check(bool(inked) and inked[-1] < len(band[0]) - 2,
          '"Windows Version" is whole: its text ends %d pixels before the next label' %
          (len(band[0]) - 1 - (inked[-1] if inked else 0)))


def find_program_file():
    for candidate in ("/usr/share/nsis/Stubs/zlib-x86-unicode", "/usr/share/nsis/Stubs/zlib-amd64-unicode"):
        if os.path.exists(candidate):
            return candidate
    raise AssertionError("no program file with an icon found (package nsis-common)")


def exercise(session, home):
    before = session.preview("01-start")
    check(all(pixel != RED for row in before for pixel in row), "the preview is hidden at start")

    # The file list's first row, clicked with the mouse, is a.ico.
    file_list_x, file_list_y = file_list_first_row(session)
    session.click(file_list_x, file_list_y)
    pixels = session.preview("02-icon-file")
    expected = expected_preview(32, RED)
    wrong = [(x, y) for y in range(PREVIEW_SIZE) for x in range(PREVIEW_SIZE) if pixels[y][x] != expected[y][x]]
    check(not wrong, "every pixel of the 70 x 70 preview is the icon's (%d differ, first %s)" %
          (len(wrong), wrong[:1]))

    # Tick the save box from the keyboard: Tab from the file list reaches the check box.
    session.key("Tab", "space", "shift+Tab")
    session.key("Down")  # b.exe
    program = session.preview("03-program-file")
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
    hidden = session.preview("04-other-file")
    check(all(pixel != program[30][30] or pixel == hidden[0][0] for row in hidden for pixel in row)
          and hidden[1][1] == hidden[68][68], "another file hides the preview")

    session.key("Down")  # d.ico, corrupt
    report = session.find_window("^quillbeck$", timeout=10)
    session.preview("05-error-report")
    check(bool(report), "a corrupt icon file brings up an error report captioned with the program's title")
    # Keys typed through XTEST go to the window holding the focus: the report.
    subprocess.run(["xdotool", "windowfocus", "--sync", report], env=session.env, check=True)
    subprocess.run(["xdotool", "key", "Return"], env=session.env, check=True)
    time.sleep(0.5)
    check(session.alive(), "the program goes on after the report is dismissed")

    session.key("Home")  # a.ico again
    again = session.preview("06-after-error")
    check(again[1][1] == RED, "selecting the icon file again shows it")


def file_list_first_row(session):
    """A point inside the file list's first row, in window coordinates."""
    left, top, _, _ = LAYOUTS[session.pixels_per_inch]["FileListBox1"]
    return left + 20, top + 10


def expected_preview(size, rgb):
    """The preview of a one-colour icon of `size`."""
    return expected_preview_of([[rgb] * size for _ in range(size)])


def expected_preview_of(icon):
    """The preview of an icon given as rows of (r, g, b) as drawn on white: the icon with a white
    column and row beyond it, stretched nearest-neighbour (centre sampling) into the square from
    (1, 1) to (70, 70), on white."""
    size = len(icon)
    source, target = size + 1, PREVIEW_SIZE - 1

    def sampled(d):
        return ((2 * d + 1) * source - 1) // (2 * target)

    def pixel(x, y):
        if x < 1 or y < 1:
            return WHITE
        sx, sy = sampled(x - 1), sampled(y - 1)
        return icon[sy][sx] if sx < size and sy < size else WHITE

    return [[pixel(x, y) for x in range(PREVIEW_SIZE)] for y in range(PREVIEW_SIZE)]


if __name__ == "__main__":
    try:
        main()
    except AssertionError as failure:
        print("not ok -", failure)
        print("end-to-end: 0 passed, 1 failed")
        sys.exit(1)
