#!/usr/bin/env python3
"""The program on Wayland: weston's headless backend and Qt's Wayland platform, the program
started with an icon file on its command line as a file manager starts it. The compositor's own
screenshot (weston-screenshooter) must show the window with the file's icon, pixel for pixel, in
the preview; the program's directory must be the file's folder; and when the compositor ends,
the program must end by itself with exit status 0.

Usage: wayland.py PROGRAM [SCREENSHOT_DIR]
"""

import glob
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from end_to_end import PREVIEW_SIZE, RED, check, expected_preview, prepared_folders

SOCKET = "quillbeck-e2e"
SCREEN = (1280, 1024)


def wayland_env(runtime, **variables):
    env = {name: value for name, value in os.environ.items()
           if name not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE")}
    env.update(XDG_RUNTIME_DIR=runtime, WAYLAND_DISPLAY=SOCKET, **variables)
    return env


def start_weston(runtime, log):
    weston = subprocess.Popen(
        ["weston", "--backend=headless-backend.so", "--use-pixman", "--debug", "--socket=" + SOCKET,
         "--width=%d" % SCREEN[0], "--height=%d" % SCREEN[1], "--idle-time=0"],
        env=wayland_env(runtime), stdout=log, stderr=subprocess.STDOUT)
    deadline = time.time() + 20
    while not os.path.exists(os.path.join(runtime, SOCKET)):
        if weston.poll() is not None or time.time() > deadline:
            raise AssertionError("weston did not start (see %s)" % log.name)
        time.sleep(0.1)
    return weston


def screenshot(runtime, folder):
    """The compositor's picture of its whole output: (path, rows of bytes, 3 to a pixel)."""
    for old in glob.glob(os.path.join(folder, "wayland-screenshot-*.png")):
        os.remove(old)
    subprocess.run(["weston-screenshooter"], cwd=folder, env=wayland_env(runtime), check=True, timeout=30,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    path = glob.glob(os.path.join(folder, "wayland-screenshot-*.png"))[0]
    raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True, stdout=subprocess.PIPE).stdout
    row = SCREEN[0] * 3
    return path, [raw[y * row:(y + 1) * row] for y in range(SCREEN[1])]


def find_preview(rows):
    """The top-left corner of the preview (its white frame) around the icon's red square, if shown."""
    red_run = bytes(RED) * 32
    for y, row in enumerate(rows):
        at = row.find(red_run)
        while at >= 0 and at % 3:
            at = row.find(red_run, at + 1)
        if at >= 0:
            return at // 3 - 1, y - 1
    return None


def preview_pixels(rows, left, top):
    return [[tuple(rows[top + y][(left + x) * 3:(left + x) * 3 + 3]) for x in range(PREVIEW_SIZE)]
            for y in range(PREVIEW_SIZE)]


def main():
    program = os.path.abspath(sys.argv[1])
    shots = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else tempfile.mkdtemp())
    os.makedirs(shots, exist_ok=True)
    runtime = tempfile.mkdtemp(prefix="quillbeck-wayland-")
    os.chmod(runtime, 0o700)
    root, work, home = prepared_folders()
    log = open(os.path.join(shots, "wayland-weston.log"), "w")
    weston = start_weston(runtime, log)
    process = None
    try:
        process = subprocess.Popen([program, os.path.join(work, "a.ico")], cwd=home,
                                   env=wayland_env(runtime, QT_QPA_PLATFORM="wayland", HOME=home))
        deadline = time.time() + 30
        corner = None
        while corner is None:
            if process.poll() is not None:
                raise AssertionError("the program ended (status %d) before its window showed" % process.returncode)
            if time.time() > deadline:
                raise AssertionError("no window with the icon in its preview appeared")
            time.sleep(0.3)
            path, rows = screenshot(runtime, runtime)
            corner = find_preview(rows)
        time.sleep(0.5)  # the window's last frame drawn
        path, rows = screenshot(runtime, runtime)
        corner = find_preview(rows)
        shutil.copy(path, os.path.join(shots, "wayland-start.png"))
        pixels = preview_pixels(rows, *corner)
        expected = expected_preview(32, RED)
        wrong = [(x, y) for y in range(PREVIEW_SIZE) for x in range(PREVIEW_SIZE) if pixels[y][x] != expected[y][x]]
        check(not wrong, "on Wayland, the compositor's screenshot shows the icon in the 70 x 70 preview at %s, "
              "every pixel (%d differ, first %s)" % (corner, len(wrong), wrong[:1]))
        cwd = os.readlink("/proc/%d/cwd" % process.pid)
        check(cwd == os.path.realpath(work), "the lists show the file's folder (the program's directory is %s)" % cwd)

        weston.send_signal(signal.SIGTERM)
        weston.wait(timeout=20)
        try:
            status = process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            raise AssertionError("the program did not end when the compositor ended")
        check(status == 0, "when the compositor ends, the program ends by itself with exit status 0 (%d)" % status)
        process = None
    finally:
        if process is not None and process.poll() is None:
            process.kill()
        if weston.poll() is None:
            weston.terminate()
            weston.wait(timeout=20)
        log.close()
        shutil.rmtree(root, ignore_errors=True)
        shutil.rmtree(runtime, ignore_errors=True)
    print("wayland: 3 passed, 0 failed")


if __name__ == "__main__":
    try:
        main()
    except AssertionError as failure:
        print("not ok -", failure)
        print("wayland: 0 passed, 1 failed")
        sys.exit(1)
