#!/usr/bin/python3
"""The installed thumbnailer as GNOME Files reaches it: through libgnome-desktop-4's thumbnail
factory, which Nautilus 43 uses, from Debian's introspection data (gir1.2-gnomedesktop-4.0).

The factory runs a thumbnailer inside bubblewrap with a seccomp filter: only /usr, the linker's
cache, the font cache and /etc/alternatives read-only, a private /tmp holding a copy of the input,
no network, no $HOME, and the caller's environment. So the package must be installed system-wide
(the launcher does that) and a display named in the environment is out of reach.

A PNG made by gdk-pixbuf's own thumbnailer is the control: it shows the sandbox works on this
machine. Then the factory must make thumbnails with the icon's pixels of the program files the
tests' writers make and of a real installer, and nothing for a file without icons: at every size
it offers with unreachable X11 and Wayland displays named, as in a desktop session, and at the
large size (256) with no display named, where copies of the files named .cpl, .scr and .ocx join
them. Each file is asked for with the MIME type this machine's shared-mime-info gives it. The
factory must take every MIME type the entry lists, and the copies asked for with the types
shared-mime-info 2.4 gives them.

Usage: gnome_thumbnail_factory.py MAKE_THUMBNAIL_SAMPLES
"""

import functools
import os
import sys
import tempfile

import gi

from thumbnail_checks import (COPIES, ENTRY, SHARED_MIME_INFO_2_4_TYPES, Report, content_type, describe,
                              differing_pixels, entry_mime_types, make_samples)

gi.require_version("GnomeDesktop", "4.0")
from gi.repository import GdkPixbuf, GLib, GnomeDesktop  # noqa: E402

INSTALLED_PROGRAM = "/usr/bin/quillbeck-thumbnailer"
INSTALLED_ENTRY = os.path.join("/usr", ENTRY)
# The factory's sizes in pixels; the newer two are missing from older versions of the library.
SIZES = [(name, pixels) for name, pixels in (("NORMAL", 128), ("LARGE", 256), ("XLARGE", 512), ("XXLARGE", 1024))
         if hasattr(GnomeDesktop.DesktopThumbnailSize, name)]
CONTROL_COLOR = 0x3366CCFF  # RGBA
CONTROL_WIDTH, CONTROL_HEIGHT = 64, 48


@functools.cache
def factory(size_name):
    return GnomeDesktop.DesktopThumbnailFactory.new(getattr(GnomeDesktop.DesktopThumbnailSize, size_name))


def generate(size_name, uri, mime_type):
    """The factory's thumbnail, or the error it gave."""
    try:
        return factory(size_name).generate_thumbnail(uri, mime_type, None), None
    except GLib.Error as error:
        return None, error.message


def unreachable_display():
    """An X11 display number no server on this machine has taken."""
    number = 99
    while os.path.exists("/tmp/.X11-unix/X%d" % number) or os.path.exists("/tmp/.X%d-lock" % number):
        number += 1
    return ":%d" % number


def check_control(report, work):
    """gdk-pixbuf's thumbnailer enlarges a small PNG to the size asked for, keeping its shape."""
    path = os.path.join(work, "control.png")
    image = GdkPixbuf.Pixbuf.new(GdkPixbuf.Colorspace.RGB, False, 8, CONTROL_WIDTH, CONTROL_HEIGHT)
    image.fill(CONTROL_COLOR)
    image.savev(path, "png", [], [])
    thumbnail, error = generate("LARGE", GLib.filename_to_uri(path), "image/png")
    expected = GdkPixbuf.Pixbuf.new(GdkPixbuf.Colorspace.RGB, False, 8, 256, 256 * CONTROL_HEIGHT // CONTROL_WIDTH)
    expected.fill(CONTROL_COLOR)
    if thumbnail is None:
        report.not_ok("control: no thumbnail of a PNG (%s): the factory's sandbox does not work on this "
                      "machine, so no thumbnailer can run" % error)
        return
    difference = differing_pixels(thumbnail, expected)
    report.check(difference == 0, "control: gdk-pixbuf-thumbnailer's %s thumbnail of a PNG" % describe(thumbnail),
                 "control: the PNG's %s thumbnail differs in %d pixels" % (describe(thumbnail), difference))


def check_samples(report, samples, sizes, display):
    """Every sample at every size, one line per size when all are right."""
    for size_name, pixels in sizes:
        made = []
        failures = []
        for sample in samples:
            failure, result = check_sample(size_name, pixels, sample, content_type(sample.path))
            (failures if failure else made).append(failure or result)
        for failure in failures:
            report.not_ok("%s (%d), %s: %s" % (size_name, pixels, display, failure))
        if not failures:
            report.ok("%s (%d), %s: %s" % (size_name, pixels, display, ", ".join(made)))


def check_sample(size_name, pixels, sample, mime_type):
    """(failure, None) or (None, what was made)."""
    label = "%s as %s" % (sample.name, mime_type)
    if not factory(size_name).can_thumbnail(sample.uri, mime_type, int(os.stat(sample.path).st_mtime)):
        return "%s: the factory has no thumbnailer for it" % label, None
    thumbnail, error = generate(size_name, sample.uri, mime_type)
    if not sample.has_icon:
        if thumbnail is not None:
            return "%s: a thumbnail for a file without icons" % label, None
        return None, "nothing for %s" % sample.name
    if thumbnail is None:
        return "%s: no thumbnail (%s)" % (label, error), None
    difference = differing_pixels(thumbnail, sample.expected[pixels])
    if difference:
        return "%s: the %s thumbnail differs from the icon in %d pixels" % (label, describe(thumbnail),
                                                                           difference), None
    return None, "%s %s" % (sample.name, describe(thumbnail))


def check_entry_types(report, samples):
    """The factory maps every type the entry lists to a thumbnailer, and the copies named .cpl, .scr
    and .ocx get their thumbnails when asked for with the types a newer shared-mime-info gives."""
    listed = entry_mime_types(INSTALLED_ENTRY)
    probe = next(s for s in samples if s.name == "three-sizes.exe")
    mtime = int(os.stat(probe.path).st_mtime)
    missing = [name for name in listed if not factory("NORMAL").can_thumbnail(probe.uri, name, mtime)]
    report.check(not missing, "the factory takes every type the entry lists: " + ", ".join(listed),
                 "the factory has no thumbnailer for " + ", ".join(missing))
    for sample in samples:
        newer = SHARED_MIME_INFO_2_4_TYPES.get(os.path.splitext(sample.name)[1])
        if newer:
            failure, made = check_sample("LARGE", 256, sample, newer)
            report.check(not failure, "LARGE (256), as shared-mime-info 2.4 names it: %s as %s" % (made, newer),
                         "LARGE (256), as shared-mime-info 2.4 names it: %s" % failure)


def main():
    report = Report("GNOME thumbnail factory")
    if not (os.path.exists(INSTALLED_PROGRAM) and os.path.exists(INSTALLED_ENTRY)):
        report.not_ok("the package is not installed: no %s or %s" % (INSTALLED_PROGRAM, INSTALLED_ENTRY))
        return report.finish()
    with tempfile.TemporaryDirectory() as work:
        # The factory keeps its own files under the user's cache; the user here is a throwaway one.
        os.environ.update(HOME=os.path.join(work, "home"), XDG_CACHE_HOME=os.path.join(work, "cache"))
        os.environ.pop("XDG_DATA_DIRS", None)  # only the system-wide thumbnailers, as a session has
        samples = make_samples(sys.argv[1], os.path.join(work, "program files"), [pixels for _, pixels in SIZES])
        check_control(report, work)
        # Each run costs the sandbox's start, so the sizes are all tried once, in the environment of a
        # desktop session, and the copies under other names only at one size.
        display = unreachable_display()
        os.environ.update(DISPLAY=display, WAYLAND_DISPLAY="wayland-unreachable")
        originals = [sample for sample in samples if sample.name not in COPIES.values()]
        check_samples(report, originals, SIZES, "DISPLAY=%s and WAYLAND_DISPLAY unreachable" % display)
        for name in ("DISPLAY", "WAYLAND_DISPLAY"):
            os.environ.pop(name)
        check_samples(report, samples, [("LARGE", 256)], "no display")
        check_entry_types(report, samples)
    return report.finish()


if __name__ == "__main__":
    sys.exit(main())
