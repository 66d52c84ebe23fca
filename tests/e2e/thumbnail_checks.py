"""What the thumbnail tests share: program files to thumbnail with the thumbnails expected of
them, the MIME type a file manager gives a file, pixel comparison, and the ok / not ok report.

Runs under Debian's /usr/bin/python3, which has GLib's introspection (python3-gi).
"""

import os
import shutil
import subprocess
import tempfile
import time

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf, Gio, GLib  # noqa: E402

REAL_INSTALLER = "/usr/share/nsis/Stubs/zlib-x86-unicode"  # a Windows program's stub from nsis-common
ENTRY = "share/thumbnailers/quillbeck.thumbnailer"  # under the install prefix

# Windows names a file manager's MIME database has no glob for on Debian 12, and gives another
# type on desktops with shared-mime-info 2.4: the thumbnailer must be reached either way.
COPIES = {"three-sizes.exe": "control panel.cpl", "sixteen-bit.exe": "screen saver.scr",
          "large-png.dll": "control.ocx"}
SHARED_MIME_INFO_2_4_TYPES = {".cpl": "application/x-msdownload", ".scr": "application/x-msdownload",
                              ".ocx": "application/vnd.microsoft.portable-executable"}


class Sample:
    """A program file and its expected thumbnail per size (none for a file without icons)."""

    def __init__(self, path, expected):
        self.path = path
        self.expected = expected  # {size: PNG path}

    @property
    def name(self):
        return os.path.basename(self.path)

    @property
    def uri(self):
        return Gio.File.new_for_path(self.path).get_uri()

    @property
    def has_icon(self):
        return bool(self.expected)


def make_samples(writer, folder, sizes):
    """The files the tests' writer makes, a real installer and copies under other Windows names."""
    subprocess.run([writer, folder, *map(str, sizes)], check=True)
    real = os.path.join(folder, "real installer.exe")
    shutil.copy(REAL_INSTALLER, real)
    write_real_expected(real, sizes)
    for original, copy in COPIES.items():
        shutil.copy(os.path.join(folder, original), os.path.join(folder, copy))
        for size in sizes:
            shutil.copy(expected_path(os.path.join(folder, original), size),
                        expected_path(os.path.join(folder, copy), size))
    samples = []
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if not name.endswith(".png"):
            expected = {size: expected_path(path, size) for size in sizes}
            samples.append(Sample(path, {s: p for s, p in expected.items() if os.path.exists(p)}))
    return samples


def expected_path(path, size):
    return "%s.expected-%d.png" % (path, size)


def write_real_expected(real, sizes):
    """The real installer's thumbnails, from icoutils: its largest image, enlarged by the largest
    whole factor that fits."""
    with tempfile.TemporaryDirectory() as images:
        icon = os.path.join(images, "real.ico")
        with open(icon, "wb") as out:
            subprocess.run(["wrestool", "-x", "-t14", real], check=True, stdout=out)
        subprocess.run(["icotool", "-x", "-o", images, icon], check=True)
        pngs = [os.path.join(images, name) for name in os.listdir(images) if name.endswith(".png")]
        largest = max(pngs, key=lambda png: GdkPixbuf.Pixbuf.get_file_info(png)[1])
        side = GdkPixbuf.Pixbuf.get_file_info(largest)[1]
        for size in sizes:
            subprocess.run(["convert", largest, "-sample", "%d%%" % (size // side * 100),
                            expected_path(real, size)], check=True)


def content_type(path):
    """The MIME type this machine's shared-mime-info gives the file, asked as a file manager asks."""
    info = Gio.File.new_for_path(path).query_info(Gio.FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                                  Gio.FileQueryInfoFlags.NONE, None)
    return info.get_content_type()


def entry_mime_types(entry):
    keys = GLib.KeyFile()
    keys.load_from_file(entry, GLib.KeyFileFlags.NONE)
    return keys.get_string_list("Thumbnailer Entry", "MimeType")


def rgba_rows(pixbuf):
    if not pixbuf.get_has_alpha():
        pixbuf = pixbuf.add_alpha(False, 0, 0, 0)
    pixels = pixbuf.read_pixel_bytes().get_data()
    stride, width = pixbuf.get_rowstride(), pixbuf.get_width() * 4
    return [pixels[y * stride:y * stride + width] for y in range(pixbuf.get_height())]


def differing_pixels(actual, expected):
    """How many pixels of the pixbuf differ from the expected pixbuf's (or PNG file's); a size that
    differs counts every pixel. A pixel transparent in both is the same whatever colour it holds."""
    if isinstance(expected, str):
        expected = GdkPixbuf.Pixbuf.new_from_file(expected)
    if (actual.get_width(), actual.get_height()) != (expected.get_width(), expected.get_height()):
        return max(actual.get_width() * actual.get_height(), expected.get_width() * expected.get_height())
    count = 0
    for ours, theirs in zip(rgba_rows(actual), rgba_rows(expected)):
        if ours != theirs:
            count += sum(1 for x in range(0, len(ours), 4)
                         if ours[x:x + 4] != theirs[x:x + 4] and (ours[x + 3] or theirs[x + 3]))
    return count


def describe(pixbuf):
    return "%dx%d" % (pixbuf.get_width(), pixbuf.get_height())


class Report:
    """Prints a line per check, and the summary: `name: N passed, M failed (T s)`."""

    def __init__(self, name):
        self.name = name
        self.passed = self.failed = 0
        self.started = time.monotonic()

    def ok(self, message):
        print("ok -", message, flush=True)
        self.passed += 1

    def not_ok(self, message):
        print("not ok -", message, flush=True)
        self.failed += 1

    def check(self, condition, message, failure):
        if condition:
            self.ok(message)
        else:
            self.not_ok(failure)

    def finish(self):
        print("%s: %d passed, %d failed (%.1f s)" % (self.name, self.passed, self.failed,
                                                      time.monotonic() - self.started))
        return 0 if self.failed == 0 else 1
